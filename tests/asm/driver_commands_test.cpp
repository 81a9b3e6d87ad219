// The driver's table: every command is found again by the token a song text
// writes for it, and by the controller it comes from, so a reader of the text
// and the writer cannot disagree about a name.
#include <gtest/gtest.h>

#include <string>

#include "asm/driver_commands.h"
#include "asm/song_writer.h"
#include "asm/text_out.h"
#include "peltrix/io.h"

namespace peltrix {
namespace {

TEST(DriverCommands, EachFoundByItsNameAndController) {
  for (size_t i = 0; i < kDriverCommandCount; ++i) {
    const DriverCommand& d = kDriverCommands[i];
    SCOPED_TRACE(std::string(d.name));
    EXPECT_EQ(static_cast<size_t>(d.id), i);  // the table is indexed by the command
    EXPECT_EQ(d.name.size(), 6u);
    const std::string token = d.numbered ? std::string(mnemonic(d)) + "07" : std::string(mnemonic(d));
    int clocks = -1;
    EXPECT_EQ(find_command(token, clocks), &d);
    EXPECT_EQ(clocks, d.numbered ? 7 : 0);
    if (d.controller >= 0) {
      EXPECT_EQ(command_of_controller(d.controller), &d);
    }
  }
}

TEST(DriverCommands, TokensThatNameNoCommand) {
  // Note names and parameters stand where a running-status line leaves the
  // command out; a length needs its two digits.
  for (const char* t : {"Dn3", "CnM2", "v100", "N", "N1", "N1x", "W123", "TIES", "vol", "xATTA", "MEMACCX"}) {
    int clocks = 0;
    EXPECT_EQ(find_command(t, clocks), nullptr) << t;
  }
  EXPECT_EQ(command_of_controller(0), nullptr);
  EXPECT_EQ(command_of_controller(-1), nullptr);
}

TEST(DriverCommands, EveryKeyNameReadsBackAsItsKey) {
  for (int key = 0; key < 128; ++key) {
    StringSink sink;
    TextOut out(&sink);
    key_name(out, key);
    out.flush();
    ASSERT_EQ(sink.text.size(), 4u) << key;
    std::string name = sink.text;
    if (name.back() == ' ') name.pop_back();
    EXPECT_EQ(key_of_name(name), key) << name;
  }
  // Sharps the driver does not write, octaves past the keys, and no octave.
  for (const char* t : {"Es3", "Bs3", "Gs8", "Cn9", "CnM3", "CnM0", "Cn", "cn3", "Hn3", "Cn3 "}) {
    EXPECT_EQ(key_of_name(t), -1) << t;
  }
}

}  // namespace
}  // namespace peltrix
