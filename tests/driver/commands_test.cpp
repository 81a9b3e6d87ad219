// The driver's table: every command is found again by the token a song text
// writes for it, so a reader of the text and the writer cannot disagree about
// a name.
#include <gtest/gtest.h>

#include <string>

#include "driver/commands.h"

namespace peltrix {
namespace {

TEST(DriverCommands, EachFoundByItsName) {
  for (size_t i = 0; i < kDriverCommandCount; ++i) {
    const DriverCommand& d = kDriverCommands[i];
    SCOPED_TRACE(std::string(d.name));
    EXPECT_EQ(static_cast<size_t>(d.id), i);  // the table is indexed by the command
    EXPECT_EQ(d.name.size(), 6u);
    const std::string token = d.numbered ? std::string(mnemonic(d)) + "07" : std::string(mnemonic(d));
    int clocks = -1;
    EXPECT_EQ(find_command(token, clocks), &d);
    EXPECT_EQ(clocks, d.numbered ? 7 : 0);
  }
}

TEST(DriverCommands, TokensThatNameNoCommand) {
  // Note names and parameters stand where a running-status line leaves the
  // command out; a length needs its two digits.
  for (const char* t : {"Dn3", "CnM2", "v100", "N", "N1", "N1x", "W123", "TIES", "vol", "xATTA", "MEMACCX"}) {
    int clocks = 0;
    EXPECT_EQ(find_command(t, clocks), nullptr) << t;
  }
}

}  // namespace
}  // namespace peltrix
