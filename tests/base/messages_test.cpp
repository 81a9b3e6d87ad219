// The console texts byte for byte, written out here independently of the
// message table, so that a typo in a message or in the banner shows up.
// The Japanese messages are Shift-JIS (code page 932).
#include <gtest/gtest.h>

#include <string>

#include "base/messages.h"
#include "base/option_table.h"

namespace peltrix {
namespace {

TEST(Messages, BannerLines) {
  const std::string frame = "/------------------------------------------------------/\n";
  const std::string title = "| PELTRIX 1.06a                   Standard MIDI -> VQX |\n";
  const std::string notice = "| (c) 2026 The PELTRIX developers. All rights reserved.|\n";
  EXPECT_EQ(std::string(kBanner), frame + title + notice + frame);
  // Every banner line is 56 characters: a frame character, 54, a frame character.
  for (const std::string& line : {frame, title, notice}) {
    EXPECT_EQ(line.size(), 57u) << line;
  }
}

TEST(Messages, UsageAndCompletion) {
  EXPECT_EQ(usage_text(),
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
            "            -N  No compression.\n");
  EXPECT_EQ(std::string(kCompleted), "PELTRIX - Completed, No problem.\n");
}

TEST(Messages, ShiftJisBytes) {
  struct Row {
    Msg msg;
    const char* bytes;
  };
  const Row rows[] = {
      // '%s' が開けません。
      {Msg::kOpen, "'%s' \x82\xAA\x8A" "J\x82\xAF\x82\xDC\x82\xB9\x82\xF1\x81" "B"},
      // '%s' が閉じられません。
      {Msg::kClose, "'%s' \x82\xAA\x95\xC2\x82\xB6\x82\xE7\x82\xEA\x82\xDC\x82\xB9\x82\xF1\x81" "B"},
      // '%s' がシークできません。
      {Msg::kSeek, "'%s' \x82\xAA\x83V\x81[\x83N\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x81" "B"},
      // '%s' が読み込めません。
      {Msg::kRead, "'%s' \x82\xAA\x93\xC7\x82\xDD\x8D\x9E\x82\xDF\x82\xDC\x82\xB9\x82\xF1\x81" "B"},
      // '%s' が書き込めません。
      {Msg::kWrite, "'%s' \x82\xAA\x8F\x91\x82\xAB\x8D\x9E\x82\xDF\x82\xDC\x82\xB9\x82\xF1\x81" "B"},
      // '%s' が不正です。
      {Msg::kInvalid, "'%s' \x82\xAA\x95s\x90\xB3\x82\xC5\x82\xB7\x81" "B"},
      // '%s' の領域が確保できません。
      {Msg::kAlloc, "'%s' \x82\xCC\x97\xCC\x88\xE6\x82\xAA\x8A" "m\x95\xDB\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x81" "B"},
      // 'format_2' は扱えません。
      {Msg::kFormat2, "'format_2' \x82\xCD\x88\xB5\x82\xA6\x82\xDC\x82\xB9\x82\xF1\x81" "B"},
      // MIDIイベントが多すぎます。
      {Msg::kTooMany, "MIDI\x83" "C\x83x\x83\x93\x83g\x82\xAA\x91\xBD\x82\xB7\x82\xAC\x82\xDC\x82\xB7\x81" "B"},
      // KEYOFFイベントが足りません。
      {Msg::kKeyOff, "KEYOFF\x83" "C\x83x\x83\x93\x83g\x82\xAA\x91\xAB\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81" "B"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(std::string(message_format(row.msg)), row.bytes) << "message " << static_cast<int>(row.msg);
  }
}

// The argument is substituted into the message, never read as a format.
TEST(Messages, FatalTextAndStatus) {
  struct Row {
    Msg msg;
    const char* arg;
    std::string text;
  };
  const Row rows[] = {
      {Msg::kInvalid, "a%s%n%d.mid", "\nERROR : 'a%s%n%d.mid' \x82\xAA\x95s\x90\xB3\x82\xC5\x82\xB7\x81" "B\n\n"},
      {Msg::kFormat2, nullptr, "\nERROR : 'format_2' \x82\xCD\x88\xB5\x82\xA6\x82\xDC\x82\xB9\x82\xF1\x81" "B\n\n"},
  };
  for (const Row& row : rows) {
    try {
      fatal(row.msg, row.arg);
      ADD_FAILURE() << "fatal returned";
    } catch (const Error& e) {
      EXPECT_EQ(e.status, 2);
      EXPECT_EQ(console_text(e, Charset::kShiftJis), row.text);
    }
  }
}

}  // namespace
}  // namespace peltrix
