// What each control change means to the driver, stated once and read both
// ways: from a controller to the command the converter writes for it, and
// from a written command back to the controller and value that produce it.
// The writer, the label check, the pattern search, the performance options
// and the renderer all ask here; adding a controller is one row of
// kControllers plus its behaviour where it is written.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "driver/commands.h"
#include "driver/labels.h"

namespace peltrix {

// MIDI's own controller numbers that the converter or the player reads or
// writes beyond the driver's table.
namespace cc {
inline constexpr int kModulation = 1;
inline constexpr int kDataEntry = 6;
inline constexpr int kVolume = 7;
inline constexpr int kPan = 10;
inline constexpr int kExpression = 11;
inline constexpr int kDataEntryFine = 38;
inline constexpr int kPedal = 64;
inline constexpr int kDataIncrement = 96;
inline constexpr int kDataDecrement = 97;
inline constexpr int kNrpnFine = 98;
inline constexpr int kNrpnCoarse = 99;
inline constexpr int kRpnFine = 100;
inline constexpr int kRpnCoarse = 101;
}  // namespace cc

// A controller value at or above this holds the pedal down; a centred
// value (pan, tuning, bend) is written as its distance from it.
inline constexpr int kPedalDown = 64;
inline constexpr int kCentre = 64;
// The registered parameters (101 at 0, 100 at these) that set the bend
// range, the fine tuning and the coarse tuning.
inline constexpr int kRpnBendRange = 0;
inline constexpr int kRpnFineTuning = 1;
inline constexpr int kRpnCoarseTuning = 2;

// Controllers kFoldFirst to kFoldLast act as the ones kFoldBy below them
// (42 acts as 12, 63 as 33).
inline constexpr int kFoldFirst = 42;
inline constexpr int kFoldLast = 63;
inline constexpr int kFoldBy = 30;
constexpr int fold_controller(int number) {
  return number >= kFoldFirst && number <= kFoldLast ? number - kFoldBy : number;
}

enum class CtrlRole : uint8_t {
  kNone,          // writes only its wait
  kCommand,       // one driver command with the value as its operand
  kMemAccess,     // a MEMACC line or branch, by the operation, address and data set before it
  kMemOperation,  // keeps the operation code of the memory accesses that follow
  kMemAddress,    // keeps their address
  kMemData,       // keeps their data, also the number of the label a branch jumps to
  kLabel,         // writes the label L<value> of its track
  kXcmd,          // an extended command, by the type the last controller 30 set
  kXcmdType,      // sets that type; types kLoopStart and kLoopJump write the loop label and the jump to it
};

// What the controllers that only set state leave for the lines after them:
// the memory-access operation, address and data, and the extended
// command's type, each 0 where a track starts. The writer keeps it, the
// label check follows it, and the editable export puts it back where a
// line needs another value.
struct HiddenState {
  int32_t mem_op = 0;
  int32_t mem_adr = 0;
  int32_t mem_dat = 0;
  int32_t xcmd_type = 0;

  // The piece of the state a controller of `role` sets; null for a role
  // that sets none.
  constexpr int32_t* piece(CtrlRole role) {
    switch (role) {
      case CtrlRole::kMemOperation: return &mem_op;
      case CtrlRole::kMemAddress: return &mem_adr;
      case CtrlRole::kMemData: return &mem_dat;
      case CtrlRole::kXcmdType: return &xcmd_type;
      default: return nullptr;
    }
  }
};

struct ControllerMeaning {
  uint8_t number;  // as the driver reads it, after folding
  CtrlRole role;
  DriverCmd command;  // what kCommand writes; what kMemAccess and kXcmd write at best
};

// Every controller the driver acts on, in number order; the first row of a
// command is the controller the command is read back to.
inline constexpr ControllerMeaning kControllers[] = {
    {1, CtrlRole::kCommand, DriverCmd::kMod},
    {7, CtrlRole::kCommand, DriverCmd::kVol},
    {10, CtrlRole::kCommand, DriverCmd::kPan},
    {12, CtrlRole::kMemAccess, DriverCmd::kMemacc},
    {13, CtrlRole::kMemOperation, DriverCmd::kMemacc},
    {14, CtrlRole::kMemAddress, DriverCmd::kMemacc},
    {15, CtrlRole::kMemData, DriverCmd::kMemacc},
    {16, CtrlRole::kMemAccess, DriverCmd::kMemacc},
    {17, CtrlRole::kLabel, DriverCmd::kWait},
    {20, CtrlRole::kCommand, DriverCmd::kBendr},
    {21, CtrlRole::kCommand, DriverCmd::kLfos},
    {22, CtrlRole::kCommand, DriverCmd::kModt},
    {24, CtrlRole::kCommand, DriverCmd::kTune},
    {26, CtrlRole::kCommand, DriverCmd::kLfodl},
    {29, CtrlRole::kXcmd, DriverCmd::kXcmd},
    {30, CtrlRole::kXcmdType, DriverCmd::kGoto},
    {31, CtrlRole::kXcmd, DriverCmd::kXcmd},
    {33, CtrlRole::kCommand, DriverCmd::kPrio},
    {39, CtrlRole::kCommand, DriverCmd::kPrio},  // a second controller for the priority
};

namespace detail {
constexpr std::array<ControllerMeaning, 128> by_number() {
  std::array<ControllerMeaning, 128> t{};
  for (int n = 0; n < 128; ++n) t[static_cast<size_t>(n)] = {static_cast<uint8_t>(n), CtrlRole::kNone, DriverCmd::kWait};
  for (const ControllerMeaning& m : kControllers) t[m.number] = m;
  return t;
}
inline constexpr std::array<ControllerMeaning, 128> kByNumber = by_number();
}  // namespace detail

// The meaning of a controller number as read (0 to 127; 42 to 63 folded
// here). A number the driver ignores has the role kNone.
constexpr ControllerMeaning controller_meaning(int number) {
  const int n = fold_controller(number);
  if (n < 0 || n > 127) return {0, CtrlRole::kNone, DriverCmd::kWait};
  return detail::kByNumber[static_cast<size_t>(n)];
}
constexpr CtrlRole controller_role(int number) { return controller_meaning(number).role; }

// Controllers that the driver, General MIDI and the converter's own options
// all leave alone: the editable export writes one where the text needs an
// event that only waits.
inline constexpr int kSpareControllers[] = {3,   9,   85,  86,  87,  88,  89,  90,  102, 103, 104, 105, 106,
                                            107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 118, 119};
// Controllers the converter's options read besides the driver's own: the
// pedal, expression, and the parameter numbers and their data.
inline constexpr int kReadByOptions[] = {cc::kDataEntry,     cc::kExpression,    cc::kDataEntryFine, cc::kPedal,
                                         cc::kDataIncrement, cc::kDataDecrement, cc::kNrpnFine,      cc::kNrpnCoarse,
                                         cc::kRpnFine,       cc::kRpnCoarse};
// Whether the driver or one of the converter's options reads the controller.
constexpr bool read_by_converter(int number) {
  if (controller_role(number) != CtrlRole::kNone) return true;
  for (int read : kReadByOptions)
    if (number == read) return true;
  return false;
}
namespace detail {
constexpr bool spare_controllers_only_wait() {
  for (int n : kSpareControllers)
    if (read_by_converter(n)) return false;
  return true;
}
}  // namespace detail
static_assert(detail::spare_controllers_only_wait(), "a spare controller is one the driver or the converter reads");
// The first controller of a role, as messages name it (17 for kLabel).
constexpr int controller_with_role(CtrlRole r) {
  for (const ControllerMeaning& m : kControllers)
    if (m.role == r) return m.number;
  return -1;
}

// The other direction: the controller whose value the converter writes as
// `c` with its operand (VOL from 7, BENDR from 20, PRIO from 33); -1 when
// no controller stands for it alone.
constexpr int controller_of(DriverCmd c) {
  for (const ControllerMeaning& m : kControllers)
    if (m.role == CtrlRole::kCommand && m.command == c) return m.number;
  return -1;
}

// Whether a pattern may hold the controller: a pattern's body is written
// once and called, so a controller whose text depends on the writer's state
// where it stands (memory access, extended commands) or that writes a label
// (17, the loop) must be written where it is.
constexpr bool may_be_called(CtrlRole r) {
  return r != CtrlRole::kMemAccess && r != CtrlRole::kLabel && r != CtrlRole::kXcmd && r != CtrlRole::kXcmdType;
}

// Whether a controller selects a parameter (registered: 101, 100; non-
// registered: 99, 98) or sets the one selected (data entry 6 and its fine
// byte 38, the steps 96 and 97).
constexpr bool is_parameter_controller(int number) {
  return number == cc::kRpnCoarse || number == cc::kRpnFine || number == cc::kNrpnCoarse ||
         number == cc::kNrpnFine || number == cc::kDataEntry || number == cc::kDataEntryFine ||
         number == cc::kDataIncrement || number == cc::kDataDecrement;
}

// Whether a controller is a setting of its MIDI channel, which reaches every
// note on that channel whatever track chunk holds it: every controller but
// those that write labels, loops and jumps, memory access and extended
// commands (12 to 17 and 29 to 31, and 42 to 47 and 59 to 61), whose text
// belongs to the track they stand in.
constexpr bool follows_channel(int number) { return may_be_called(controller_role(number)) &&
                                                    controller_role(number) != CtrlRole::kMemOperation &&
                                                    controller_role(number) != CtrlRole::kMemAddress &&
                                                    controller_role(number) != CtrlRole::kMemData; }

// The controllers that are not channel settings, as a message lists them:
// "12 to 17, 29 to 31, 42 to 47 and 59 to 61".
std::string track_controller_ranges();

// What a channel setting is called in a message: "volume (controller 7)".
std::string setting_words(int number);
// What MIDI calls a controller ("bank select" for 0), as sequencers show it;
// empty for a number MIDI leaves undefined.
const char* midi_controller_name(int number);
// "controller 0 (bank select)", or "controller 3" where MIDI has no name.
std::string controller_words(int number);

// Controller 30's values that write the loop label and the jump back to it.
inline constexpr int32_t kLoopStart = 100;
inline constexpr int32_t kLoopJump = 101;

// What a memory-access operation code (controller 13) writes: a plain
// MEMACC line (target kTrack), or a branch to a label of controller 17
// (kLabel) or to a block label (kBlock). `op` is null for a code that
// writes nothing.
struct MemAccess {
  const MemOperation* op = nullptr;
  LabelKind target = LabelKind::kTrack;
};
MemAccess mem_access(int32_t code);
// The code that writes `op` with the target `target`; -1 when none does.
int32_t mem_access_code(const MemOperation& op, LabelKind target);

}  // namespace peltrix
