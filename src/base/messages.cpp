// Console texts and the fatal-error path. The messages are byte strings in
// Shift-JIS (code page 932) and in UTF-8; the Japanese text stands beside
// each one.
#include "base/messages.h"

#include <cstring>

#include "base/option_table.h"
#include "peltrix/version.h"

namespace peltrix {

namespace {

// In the order of the seven one-argument messages, then the three others.
const char* const kShiftJis[] = {
    // '%s' が開けません。
    "'%s' \x82\xAA\x8A" "J\x82\xAF\x82\xDC\x82\xB9\x82\xF1\x81" "B",
    // '%s' が閉じられません。
    "'%s' \x82\xAA\x95\xC2\x82\xB6\x82\xE7\x82\xEA\x82\xDC\x82\xB9\x82\xF1\x81" "B",
    // '%s' がシークできません。
    "'%s' \x82\xAA\x83V\x81[\x83N\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x81" "B",
    // '%s' が読み込めません。
    "'%s' \x82\xAA\x93\xC7\x82\xDD\x8D\x9E\x82\xDF\x82\xDC\x82\xB9\x82\xF1\x81" "B",
    // '%s' が書き込めません。
    "'%s' \x82\xAA\x8F\x91\x82\xAB\x8D\x9E\x82\xDF\x82\xDC\x82\xB9\x82\xF1\x81" "B",
    // '%s' が不正です。
    "'%s' \x82\xAA\x95s\x90\xB3\x82\xC5\x82\xB7\x81" "B",
    // '%s' の領域が確保できません。
    "'%s' \x82\xCC\x97\xCC\x88\xE6\x82\xAA\x8A" "m\x95\xDB\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x81" "B",
    // 'format_2' は扱えません。
    "'format_2' \x82\xCD\x88\xB5\x82\xA6\x82\xDC\x82\xB9\x82\xF1\x81" "B",
    // MIDIイベントが多すぎます。
    "MIDI\x83" "C\x83x\x83\x93\x83g\x82\xAA\x91\xBD\x82\xB7\x82\xAC\x82\xDC\x82\xB7\x81" "B",
    // KEYOFFイベントが足りません。
    "KEYOFF\x83" "C\x83x\x83\x93\x83g\x82\xAA\x91\xAB\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81" "B",
};

// The same texts in UTF-8, in the same order.
const char* const kUtf8[] = {
    // '%s' が開けません。
    "'%s' \xE3\x81\x8C\xE9\x96\x8B\xE3\x81\x91\xE3\x81\xBE\xE3\x81\x9B\xE3\x82\x93\xE3\x80\x82",
    // '%s' が閉じられません。
    "'%s' \xE3\x81\x8C\xE9\x96\x89\xE3\x81\x98\xE3\x82\x89\xE3\x82\x8C\xE3\x81\xBE\xE3\x81\x9B\xE3\x82\x93\xE3\x80\x82",
    // '%s' がシークできません。
    "'%s' \xE3\x81\x8C\xE3\x82\xB7\xE3\x83\xBC\xE3\x82\xAF\xE3\x81\xA7\xE3\x81\x8D\xE3\x81\xBE\xE3\x81\x9B\xE3\x82\x93\xE3\x80\x82",
    // '%s' が読み込めません。
    "'%s' \xE3\x81\x8C\xE8\xAA\xAD\xE3\x81\xBF\xE8\xBE\xBC\xE3\x82\x81\xE3\x81\xBE\xE3\x81\x9B\xE3\x82\x93\xE3\x80\x82",
    // '%s' が書き込めません。
    "'%s' \xE3\x81\x8C\xE6\x9B\xB8\xE3\x81\x8D\xE8\xBE\xBC\xE3\x82\x81\xE3\x81\xBE\xE3\x81\x9B\xE3\x82\x93\xE3\x80\x82",
    // '%s' が不正です。
    "'%s' \xE3\x81\x8C\xE4\xB8\x8D\xE6\xAD\xA3\xE3\x81\xA7\xE3\x81\x99\xE3\x80\x82",
    // '%s' の領域が確保できません。
    "'%s' \xE3\x81\xAE\xE9\xA0\x98\xE5\x9F\x9F\xE3\x81\x8C\xE7\xA2\xBA\xE4\xBF\x9D\xE3\x81\xA7\xE3\x81\x8D\xE3\x81\xBE\xE3\x81\x9B\xE3\x82\x93\xE3\x80\x82",
    // 'format_2' は扱えません。
    "'format_2' \xE3\x81\xAF\xE6\x89\xB1\xE3\x81\x88\xE3\x81\xBE\xE3\x81\x9B\xE3\x82\x93\xE3\x80\x82",
    // MIDIイベントが多すぎます。
    "MIDI\xE3\x82\xA4\xE3\x83\x99\xE3\x83\xB3\xE3\x83\x88\xE3\x81\x8C\xE5\xA4\x9A\xE3\x81\x99\xE3\x81\x8E\xE3\x81\xBE\xE3\x81\x99\xE3\x80\x82",
    // KEYOFFイベントが足りません。
    "KEYOFF\xE3\x82\xA4\xE3\x83\x99\xE3\x83\xB3\xE3\x83\x88\xE3\x81\x8C\xE8\xB6\xB3\xE3\x82\x8A\xE3\x81\xBE\xE3\x81\x9B\xE3\x82\x93\xE3\x80\x82",
};

}  // namespace

const char kBanner[] =
    "/------------------------------------------------------/\n"
    "| PELTRIX 1.06a                   Standard MIDI -> VQX |\n"
    "| (c) 2026 The PELTRIX developers. All rights reserved.|\n"
    "/------------------------------------------------------/\n";

const char kCompleted[] = "PELTRIX - Completed, No problem.\n";

const char kVersion[] = "peltrix " PELTRIX_VERSION " (" PELTRIX_FORMAT ")\n";

const char* message_format(Msg m, Charset cs) {
  return (cs == Charset::kUtf8 ? kUtf8 : kShiftJis)[static_cast<int>(m)];
}

std::string error_message(Msg m, const char* arg, Charset cs) {
  // The argument is substituted, never used as a format: a '%' in a file
  // name is printed as it stands.
  const char* f = message_format(m, cs);
  const char* s = std::strstr(f, "%s");
  if (!s || !arg) return f;
  return std::string(f, static_cast<size_t>(s - f)) + arg + (s + 2);
}

std::string error_text(Msg m, const char* arg, Charset cs) {
  return "\nERROR : " + error_message(m, arg, cs) + "\n\n";
}

void fatal(Msg m, const char* arg) { fatal(m, arg, std::string()); }

namespace {

// What the message says, in English, when the raising site added nothing.
std::string plain_words(const Error& e) {
  switch (e.msg) {
    case Msg::kOpen: return "cannot be opened";
    case Msg::kClose: return "cannot be closed";
    case Msg::kSeek: return "cannot be positioned";
    case Msg::kRead: return "a read failed; the file cannot be read";
    case Msg::kWrite: return "a write failed (is the disk full?); the output cannot be written";
    case Msg::kInvalid: return "the file is damaged or not a Standard MIDI File";
    case Msg::kAlloc: return "out of memory for the buffer '" + e.arg + "'";
    case Msg::kFormat2: return "format 2 MIDI files cannot be converted";
    case Msg::kTooMany: return "too many MIDI events for a list";
    case Msg::kKeyOff: return "a note is never released";
  }
  return "";
}

}  // namespace

std::string error_words(const Error& e) {
  std::string words;
  if (!e.where.empty()) words += e.where + ": ";
  words += e.what.empty() ? plain_words(e) : e.what;
  if (e.offset >= 0) words += " (at byte offset " + std::to_string(e.offset) + ")";
  if (e.damaged && e.arg != "time sign") words += "; the file may be damaged: save it again from its editor";
  return words;
}

std::string console_text(const Error& e, Charset cs) {
  if (e.status == 1) {
    std::string text = "\n";
    text += usage_text();
    return text;
  }
  return error_text(e.msg, e.arg.c_str(), cs);
}

void fatal(Msg m, const char* arg, std::string detail, int64_t offset) {
  Error e;
  e.status = 2;
  e.msg = m;
  if (arg) e.arg = arg;
  e.what = std::move(detail);
  e.offset = offset;
  // A file that reads as no MIDI file may only be damaged.
  e.damaged = m == Msg::kInvalid || m == Msg::kSeek;
  throw e;
}

void usage(std::string why) {
  Error e;
  e.status = 1;
  e.what = std::move(why);
  throw e;
}

}  // namespace peltrix
