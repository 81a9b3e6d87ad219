// The settings a song text records, read back to the command-line words
// that give them: the symbol block (label, voice group, priority, reverb,
// master volume, clock rate, gate times, compression) and the song header's
// block count.
#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <variant>

#include "base/option_table.h"
#include "driver/labels.h"
#include "edit/model.h"
#include "text/expressions.h"
#include "text/lexing.h"

namespace peltrix::render::edit {

SongSettings read_settings(const Song& song) {
  SongSettings s;
  s.label = std::string(song.name);
  if (s.label.empty()) fail(0, "the song has no .global label");
  auto unsettable = [&](int32_t line, std::string what) { s.unsettable.push_back(Warning{line, std::move(what), "", 0}); };
  // The expression of "<label><suffix>", or null when the block lacks it.
  auto symbol = [&](std::string_view suffix) -> const Symbol* {
    const auto it = song.symbols.find(s.label + std::string(suffix));
    if (it == song.symbols.end()) {
      unsettable(0, "the symbol " + s.label + std::string(suffix) + " is not defined; the converter defines it");
      return nullptr;
    }
    return &it->second;
  };
  auto number = [&](std::string_view suffix, int32_t& field) {
    const Symbol* sym = symbol(suffix);
    if (!sym) return;
    try {
      field = static_cast<int32_t>(static_cast<uint32_t>(evaluate(song, sym->expr, sym->line)));
    } catch (const Error& e) {
      unsettable(sym->line, e.what);
    }
  };
  Options& o = s.options;
  if (const Symbol* g = symbol(kGroupSymbol)) {
    const std::string_view e = g->expr;
    const std::string_view digits = e.substr(std::min(e.size(), kVoiceGroupName.size()));
    if (starts_with(e, kVoiceGroupName) && all_digits(digits) && digits.size() <= 10) {
      const uint64_t n = std::stoull(std::string(digits));
      if (n <= UINT32_MAX) o.grp = static_cast<int32_t>(static_cast<uint32_t>(n));
      else unsettable(g->line, "the voice group " + std::string(e) + " is beyond what -G gives");
    } else {
      unsettable(g->line, "the voice group " + quoted(e) + " is not " + std::string(kVoiceGroupName) + " and a number, which -G gives");
    }
  }
  number(kPrioritySymbol, o.pri);
  if (const Symbol* r = symbol(kReverbSymbol)) {
    const std::string_view e = r->expr;
    if (e == "0") {
      o.rev = -1;
    } else if (const std::string base = std::string(kReverbName) + "+";
               starts_with(e, base) && all_digits(e.substr(base.size())) && e.size() - base.size() <= 10 &&
               std::stoull(std::string(e.substr(base.size()))) <= INT32_MAX) {
      o.rev = static_cast<int32_t>(std::stoull(std::string(e.substr(base.size()))));
    } else {
      unsettable(r->line, "the reverb " + quoted(e) + " is neither 0 nor " + std::string(kReverbName) + "+ a number, which -R gives");
    }
  }
  number(kVolumeSymbol, o.mvl);
  int32_t key = 0;
  number(kKeySymbol, key);
  if (key != 0)
    unsettable(song.symbols.at(s.label + std::string(kKeySymbol)).line,
               "the symbol " + s.label + std::string(kKeySymbol) + " is " + std::to_string(key) +
                   ": no command line sets it (the converter writes 0)");
  number(kClockSymbol, o.tbs);
  number(kGateSymbol, o.exg);
  number(kCompressSymbol, o.cmp);
  // Only a text made with note ends kept defines the symbol.
  int32_t ends = 0;
  if (song.symbols.count(s.label + std::string(kEndsSymbol)) != 0) number(kEndsSymbol, ends);
  if (ends != 0 && ends != 1) {
    unsettable(0, "the symbol " + s.label + std::string(kEndsSymbol) + " is " + std::to_string(ends) +
                      ", which no command line gives");
  }
  for (auto [suffix, field, lo, hi] : {std::tuple{kClockSymbol, &o.tbs, 1, 2}, std::tuple{kGateSymbol, &o.exg, 0, 1},
                                       std::tuple{kCompressSymbol, &o.cmp, 0, 1}}) {
    if (*field < lo || *field > hi) {
      unsettable(0, "the symbol " + s.label + std::string(suffix) + " is " + std::to_string(*field) +
                        ", which no command line gives");
      *field = lo == 1 ? 1 : (suffix == kCompressSymbol ? 1 : 0);
    }
  }
  // The song header's block count: the byte after its track count.
  if (const auto it = song.label_ids.find(song.name); it != song.label_ids.end()) {
    const int32_t at = song.labels[static_cast<size_t>(it->second)].at + 1;
    if (song.holds(at) && song.command(at).cmd == Cmd::kData) {
      const int32_t line = song.written[static_cast<size_t>(at - song.first)].line;
      try {
        // The header holds the byte the assembler stores.
        s.blocks = static_cast<uint8_t>(evaluate(song, song.exprs[static_cast<size_t>(song.command(at).value)], line));
      } catch (const Error& e) {
        unsettable(line, e.what);
      }
    }
  }
  o.blk = s.blocks > 0 ? 1 : 0;

  // The words that give each setting the text records, through the option
  // table: a number where it is not the default, a switch where it is on;
  // in the order the command has always printed them.
  std::vector<std::string>& w = s.words;
  w.push_back(option_flag(OptionId::kLabel));
  w.push_back(s.label);
  Extensions ext;
  Args args;
  const std::vector<Option> rows = converter_options(o, ext, args);
  const std::vector<Option>& defaults = converter_table();
  for (OptionId id : {OptionId::kGroup, OptionId::kPriority, OptionId::kReverb, OptionId::kVolume, OptionId::kClocks48,
                      OptionId::kExactGate, OptionId::kNoCompression, OptionId::kBlocks}) {
    const Option& row = row_of(rows, static_cast<uint8_t>(id));
    const int32_t v = *std::get<int32_t*>(row.target);
    if (row.arg == OptionArg::kNone) {
      if (v == row.sets) w.push_back(option_flag(id));
    } else if (v != *std::get<int32_t*>(row_of(defaults, static_cast<uint8_t>(id)).target)) {
      w.push_back(option_flag(id));
      w.push_back(std::to_string(v));
    }
  }
  if (ends == 1) w.push_back(option_flag(OptionId::kKeepEnds));
  return s;
}

}  // namespace peltrix::render::edit
