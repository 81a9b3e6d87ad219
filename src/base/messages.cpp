// Console texts and the fatal-error path. The messages are Shift-JIS byte
// strings (code page 932); the Japanese text stands beside each one.
#include "base/messages.h"

#include <cstring>

namespace peltrix {

namespace {

// In the order of the seven one-argument messages, then the three others.
const char* const kFormats[] = {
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

}  // namespace

const char kBanner[] =
    "/------------------------------------------------------/\n"
    "| PELTRIX 1.06a                   Standard MIDI -> VQX |\n"
    "| (c) 2026 The PELTRIX developers. All rights reserved.|\n"
    "/------------------------------------------------------/\n";

const char kUsage[] =
    "Usage: PELTRIX input_file [output_file] [options]\n"
    "\n"
    "    input_file  Filename(.MID) of Standard MIDI file.\n"
    "   output_file  Filename(.s) for VQX file.(default:input_file)\n"
    "\n"
    "options  -L???  Label for assembler.(default:output_file)\n"
    "         -V???  master Volume.(default:127)\n"
    "         -G???  voiceGroup number.(default:0)\n"
    "         -P???  Priority.(default:0)\n"
    "         -R???  Reverb.(default:off)\n"
    "            -X  48 clock/beet.(default:24 c/b)\n"
    "            -E  Exact gate-time.\n"
    "            -N  No compression.\n";

const char kCompleted[] = "PELTRIX - Completed, No problem.\n";

const char* message_format(Msg m) { return kFormats[static_cast<int>(m)]; }

void fatal(Msg m, const char* arg) {
  // The argument is substituted, never used as a format: a '%' in a file
  // name is printed as it stands.
  std::string text = "\nERROR : ";
  const char* f = message_format(m);
  const char* s = std::strstr(f, "%s");
  if (s && arg) {
    text.append(f, static_cast<size_t>(s - f));
    text += arg;
    text += s + 2;
  } else {
    text += f;
  }
  text += "\n\n";
  throw RunError{2, std::move(text)};
}

void usage() { throw RunError{1, std::string("\n") + kUsage}; }

}  // namespace peltrix
