// The controllers' meanings read both ways: every command a controller
// writes leads back to a controller that writes it, every memory-access code
// to the same code, and the controllers a pattern cannot hold are the ones
// whose text depends on where they stand.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "driver/controllers.h"
#include "driver/labels.h"

namespace peltrix {
namespace {

// Any controller of the command role must lead back to some controller with the same command, not
// necessarily itself: 63 and 33 both give kPrio, and controller_of(kPrio) is 33.
TEST(Controllers, EachCommandReadsBackToAControllerThatWritesIt) {
  for (int n = 0; n < 128; ++n) {
    const ControllerMeaning m = controller_meaning(n);
    if (m.role != CtrlRole::kCommand) continue;
    const int back = controller_of(m.command);
    ASSERT_GE(back, 0) << n;
    EXPECT_EQ(controller_meaning(back).command, m.command) << n;
  }
  EXPECT_EQ(controller_of(DriverCmd::kVol), 7);
  EXPECT_EQ(controller_of(DriverCmd::kBendr), 20);
  EXPECT_EQ(controller_of(DriverCmd::kPrio), 33);
  EXPECT_EQ(controller_of(DriverCmd::kVoice), -1);  // a program change, not a controller
}

TEST(Controllers, FoldedRangeActsAsTheOneBelow) {
  const struct {
    int number;
    CtrlRole role;
  } rows[] = {{42, CtrlRole::kMemAccess}, {43, CtrlRole::kMemOperation}, {47, CtrlRole::kLabel},
              {60, CtrlRole::kXcmdType},  {63, CtrlRole::kCommand},      {39, CtrlRole::kCommand},
              {41, CtrlRole::kNone},      {64, CtrlRole::kNone},         {7, CtrlRole::kCommand},
              {37, CtrlRole::kNone}};
  // Numbers on either side of the ranges, such as 37, 41 and 64, are checked to carry no role.
  for (const auto& row : rows) EXPECT_EQ(controller_meaning(row.number).role, row.role) << row.number;
  EXPECT_EQ(controller_meaning(63).command, DriverCmd::kPrio);
}

TEST(Controllers, PatternsHoldNoLabelJumpOrStatefulCommand) {
  std::set<int> refused;
  // A controller is refused when may_be_called says its role cannot stand inside a pattern; the
  // set must match exactly, so adding or losing one fails.
  for (int n = 0; n < 128; ++n)
    if (!may_be_called(controller_role(n))) refused.insert(n);
  EXPECT_EQ(refused, (std::set<int>{12, 16, 17, 29, 30, 31, 42, 46, 47, 59, 60, 61}));
}

TEST(MemAccess, CodesReadBackToThemselves) {
  int plain = 0, to_label = 0, to_block = 0;
  // Starting at -1 also checks that a negative code gives no operation; codes without one are
  // skipped.
  for (int32_t code = -1; code < 128; ++code) {
    const MemAccess m = mem_access(code);
    if (!m.op) continue;
    // Writing the operation and target back must give the same code, so no two codes share a
    // meaning.
    EXPECT_EQ(mem_access_code(*m.op, m.target), code);
    (m.target == LabelKind::kTrack ? plain : m.target == LabelKind::kLabel ? to_label : to_block)++;
  }
  // The three counts add up to 30 codes that have an operation.
  EXPECT_EQ(plain, 6);
  EXPECT_EQ(to_label, 12);
  EXPECT_EQ(to_block, 12);
  EXPECT_EQ(mem_access(70).op->name, "mem_beq");
  EXPECT_EQ(mem_access(81).op->name, "mem_mem_blo");
  // 18 and 82 lie outside the coded ranges and give no operation.
  EXPECT_EQ(mem_access(18).op, nullptr);
  EXPECT_EQ(mem_access(82).op, nullptr);
}

TEST(Labels, Spellings) {
  EXPECT_EQ(label("song", 1, LabelKind::kTrack), "song_1");
  EXPECT_EQ(label("song", 2, LabelKind::kBlock, 3), "song_2_B3");
  EXPECT_EQ(label("song", 2, LabelKind::kLabel, 0), "song_2_L0");
  EXPECT_EQ(label("song", 12, LabelKind::kLoop), "song_12_LOOP");
  EXPECT_EQ(label("song", 1, LabelKind::kPattern, 7), "song_1_007");
  // Pattern numbers are padded to three digits; wider ones are written in full.
  EXPECT_EQ(label("song", 1, LabelKind::kPattern, 1234), "song_1_1234");
  EXPECT_EQ(label_in_track(LabelKind::kLabel, 5), "L5");
}

}  // namespace
}  // namespace peltrix
