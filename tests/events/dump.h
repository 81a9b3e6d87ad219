// Event lists as compact text, for tables of pass inputs and expected results.
// One event is "time:NAME/param/value"; trailing zero fields are left out
// ("0:BAR", "0:VOICE/5", "96:N60/100/24", "0:N60/100/-1" for a tie). A bar
// line whose value has bit 31 set (called as a pattern) reads "BAR*", followed
// by its bar number. `parse_list` reads the same text back, so a table row can
// give both the input and the expected list in one notation.
#pragma once

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/messages.h"
#include "events/event.h"

namespace peltrix::test {

namespace dump_detail {

struct KindName {
  uint8_t kind;
  const char* name;
};

inline constexpr KindName kKindNames[] = {
    {EV_EOT, "EOT"},       {EV_MARK_LABEL, "MLABEL"}, {EV_MARK_END, "MEND"}, {EV_MARK_REPEAT, "MREPEAT"},
    {EV_MARK_START, "MSTART"}, {EV_METER, "METER"},   {EV_BAR, "BAR"},       {EV_PATT, "PATT"},
    {EV_TIMESIG, "TSIG"},  {EV_TEMPO, "TEMPO"},       {EV_VOICE, "VOICE"},   {EV_CTRL, "CTRL"},
    {EV_BEND, "BEND"},     {EV_KEYSH, "KEYSH"},       {EV_WAIT, "WAIT"},     {EV_END, "END"},
};

}  // namespace dump_detail

inline std::string dump_event(const Event& e) {
  std::string name;
  int32_t value = e.value;
  if (is_note(e)) {
    name = "N" + std::to_string(e.kind - EV_NOTE);
  } else {
    for (const auto& k : dump_detail::kKindNames) {
      if (k.kind == e.kind) name = k.name;
    }
    if (name.empty()) name = "K" + std::to_string(e.kind);
    if (e.kind == EV_BAR && (static_cast<uint32_t>(value) & 0x80000000u) != 0) {
      name += "*";
      value = static_cast<int32_t>(static_cast<uint32_t>(value) & 0x7FFFFFFFu);
    }
  }
  std::string out = std::to_string(e.time) + ":" + name;
  if (value != 0) {
    out += "/" + std::to_string(e.param) + "/" + std::to_string(value);
  } else if (e.param != 0) {
    out += "/" + std::to_string(e.param);
  }
  return out;
}

// The list from slot 0 up to and including its first EV_END. Stops after
// `limit` events, so a list that lost its end shows as such instead of
// reading on.
inline std::string dump(const Event* list, int limit = 20000) {
  std::string out;
  for (int i = 0; i < limit; ++i) {
    if (i != 0) out += ' ';
    out += dump_event(list[i]);
    if (is_end(list[i])) return out;
  }
  return out + " <no END>";
}

inline Event parse_event(const std::string& token) {
  const size_t colon = token.find(':');
  if (colon == std::string::npos) throw std::invalid_argument("no time in event '" + token + "'");
  Event e{static_cast<int32_t>(std::stol(token.substr(0, colon))), 0, 0, 0};
  std::string rest = token.substr(colon + 1);
  std::vector<std::string> fields;
  for (size_t start = 0;;) {
    const size_t slash = rest.find('/', start);
    fields.push_back(rest.substr(start, slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  std::string name = fields[0];
  bool called = false;
  if (name == "BAR*") {
    name = "BAR";
    called = true;
  }
  bool known = false;
  if (name.size() > 1 && name[0] == 'N' && std::isdigit(static_cast<unsigned char>(name[1]))) {
    e.kind = static_cast<uint8_t>(EV_NOTE + std::stoi(name.substr(1)));
    known = true;
  } else if (name.size() > 1 && name[0] == 'K' && std::isdigit(static_cast<unsigned char>(name[1]))) {
    e.kind = static_cast<uint8_t>(std::stoi(name.substr(1)));
    known = true;
  } else {
    for (const auto& k : dump_detail::kKindNames) {
      if (name == k.name) {
        e.kind = k.kind;
        known = true;
      }
    }
  }
  if (!known) throw std::invalid_argument("unknown event kind in '" + token + "'");
  if (fields.size() > 1) e.param = static_cast<uint8_t>(std::stoi(fields[1]));
  if (fields.size() > 2) e.value = static_cast<int32_t>(std::stoll(fields[2]));
  if (called) e.value = static_cast<int32_t>(static_cast<uint32_t>(e.value) | 0x80000000u);
  return e;
}

// What a pass finds in slots it must not read or that it has not written yet:
// never an EV_END, so a pass that reads past its list or loses the end shows.
inline constexpr Event kJunk{-7, 200, 0xAA, 0x5A5A5A};

// The events of `text`, followed by junk slots up to `capacity` (at least the
// events themselves).
inline std::vector<Event> parse_list(const std::string& text, size_t capacity = 0) {
  std::vector<Event> list;
  std::istringstream in(text);
  for (std::string token; in >> token;) list.push_back(parse_event(token));
  while (list.size() < capacity) list.push_back(kJunk);
  list.push_back(kJunk);
  return list;
}

// `text` in the form `dump` writes it, trailing zero fields left out.
inline std::string canonical(const std::string& text) { return dump(parse_list(text).data()); }

inline std::vector<Event> junk_list(size_t capacity) { return std::vector<Event>(capacity + 1, kJunk); }

// The first or last `n` characters of a long dump.
inline std::string head_of(const std::string& s, size_t n) { return s.substr(0, n); }
inline std::string tail_of(const std::string& s, size_t n) { return s.size() <= n ? s : s.substr(s.size() - n); }

// The console text of a fatal error.
inline std::string error_text(Msg m, const std::string& arg = "") {
  std::string f = message_format(m);
  const size_t s = f.find("%s");
  if (s != std::string::npos) f.replace(s, 2, arg);
  return "\nERROR : " + f + "\n\n";
}

// Runs `f`; gives the text of the error it ends the run with, or "" when it
// returns.
template <class F>
std::string error_of(F&& f) {
  try {
    f();
  } catch (const Error& e) {
    return console_text(e, Charset::kShiftJis);
  }
  return "";
}

}  // namespace peltrix::test
