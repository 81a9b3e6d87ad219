/*
 * Turns controller numbers and MEMACC codes into words and back. setting_words and
 * controller_words name a controller for messages, through midi_controller_name's table and, for
 * settings, the roles that driver/controllers.h gives. track_controller_ranges lists the
 * controllers that do not follow the channel as a phrase of ranges. mem_access and mem_access_code
 * map a MEMACC code to an entry of kMemOperations and its kind of label, and back again.
 */
#include "driver/controllers.h"

#include <vector>

namespace peltrix {
namespace {

// With eighteen entries, codes 0 to 17 each name the operation at that index.
constexpr int32_t kOperationCount = static_cast<int32_t>(sizeof kMemOperations / sizeof kMemOperations[0]);
// Codes from kMemBlockBranches on branch as the codes from kFirstBranch on
// do, to a block label instead of a label of controller 17.
constexpr int32_t kFirstBranch = 6;
constexpr int32_t kMemBlockBranches = 70;

}  // namespace

// Checks the named controllers before the parameter controllers and the command roles, so a number
// in the switch never reaches those tests.
std::string setting_words(int number) {
  const std::string n = "controller " + std::to_string(number);
  switch (number) {
    case cc::kModulation: return "modulation (" + n + ")";
    case cc::kVolume: return "volume (" + n + ")";
    case cc::kPan: return "pan (" + n + ")";
    case cc::kExpression: return "expression (" + n + ")";
    case cc::kPedal: return "the sustain pedal (" + n + ")";
    // Either byte of the pair gives the same words, naming both controllers.
    case cc::kNrpnCoarse:
    case cc::kNrpnFine:
      return "non-registered parameters (controllers " + std::to_string(cc::kNrpnCoarse) + " and " +
             std::to_string(cc::kNrpnFine) + ")";
    default: break;
  }
  if (is_parameter_controller(number)) {
    return "registered parameters (controllers " + std::to_string(cc::kRpnCoarse) + ", " +
           std::to_string(cc::kRpnFine) + " and " + std::to_string(cc::kDataEntry) + ")";
  }
  const ControllerMeaning m = controller_meaning(number);
  // A controller that stands for a command takes that command's mnemonic, such as "VOICE
  // (controller n)"; any other number is only "controller n".
  if (m.role == CtrlRole::kCommand) return std::string(mnemonic(driver_command(m.command))) + " (" + n + ")";
  return n;
}

// Empty when every controller follows the channel.
std::string track_controller_ranges() {
  std::vector<std::string> ranges;
  for (int n = 0; n < 128; ++n) {
    if (follows_channel(n)) continue;
    int last = n;
    while (last + 1 < 128 && !follows_channel(last + 1)) ++last;
    // A run ends at the first controller that follows the channel or at 127; n then skips past the
    // run, so each run is listed once.
    ranges.push_back(last == n ? std::to_string(n) : std::to_string(n) + " to " + std::to_string(last));
    n = last;
  }
  std::string out;
  for (size_t i = 0; i < ranges.size(); ++i) {
    // Three ranges are joined as "a, b and c"; a single range has no joiner.
    if (i > 0) out += i + 1 == ranges.size() ? " and " : ", ";
    out += ranges[i];
  }
  return out;
}

// Unassigned numbers give "" rather than null, so callers test the first character.
const char* midi_controller_name(int number) {
  switch (number) {
    case 0: return "bank select";
    case 1: return "modulation";
    case 2: return "breath controller";
    case 4: return "foot controller";
    case 5: return "portamento time";
    case 6: return "data entry";
    case 7: return "volume";
    case 8: return "balance";
    case 10: return "pan";
    case 11: return "expression";
    case 12: return "effect control 1";
    case 13: return "effect control 2";
    case 16: return "general purpose 1";
    case 17: return "general purpose 2";
    case 18: return "general purpose 3";
    case 19: return "general purpose 4";
    case 32: return "bank select, fine";
    case 38: return "data entry, fine";
    case 64: return "sustain pedal";
    case 65: return "portamento";
    case 66: return "sostenuto pedal";
    case 67: return "soft pedal";
    case 68: return "legato footswitch";
    case 69: return "hold 2";
    case 70: return "sound variation";
    case 71: return "resonance";
    case 72: return "release time";
    case 73: return "attack time";
    case 74: return "brightness";
    case 75: return "decay time";
    case 76: return "vibrato rate";
    case 77: return "vibrato depth";
    case 78: return "vibrato delay";
    case 79: return "sound controller 10";
    case 80: return "general purpose 5";
    case 81: return "general purpose 6";
    case 82: return "general purpose 7";
    case 83: return "general purpose 8";
    case 84: return "portamento control";
    case 91: return "reverb send";
    case 92: return "tremolo depth";
    case 93: return "chorus send";
    case 94: return "detune depth";
    case 95: return "phaser depth";
    case 96: return "data increment";
    case 97: return "data decrement";
    case 98: return "non-registered parameter, fine";
    case 99: return "non-registered parameter";
    case 100: return "registered parameter, fine";
    case 101: return "registered parameter";
    case 120: return "all sound off";
    case 121: return "reset all controllers";
    case 122: return "local control";
    case 123: return "all notes off";
    case 124: return "omni off";
    case 125: return "omni on";
    case 126: return "mono on";
    case 127: return "poly on";
    default: break;
  }
  return "";
}

std::string controller_words(int number) {
  const std::string w = "controller " + std::to_string(number);
  const char* name = midi_controller_name(number);
  // 33 to 63 are the fine bytes of 1 to 31.
  if (*name == '\0' && number > 32 && number < 64) {
    const char* coarse = midi_controller_name(number - 32);
    // For example, 39 has no name of its own, so it becomes "controller 39 (volume, fine)" through
    // 7, while 35 stays "controller 35" because 3 has no name either.
    return *coarse == '\0' ? w : w + " (" + coarse + ", fine)";
  }
  return *name == '\0' ? w : w + " (" + name + ")";
}

// Codes 0 to 17 give the operation itself: branches go to a label, the others to kTrack. Any other
// code outside the block range gives an empty MemAccess.
MemAccess mem_access(int32_t code) {
  if (code >= 0 && code < kOperationCount) {
    const MemOperation& op = kMemOperations[code];
    return {&op, op.branch ? LabelKind::kLabel : LabelKind::kTrack};
  }
  // Covers codes 70 to 81, the twelve branches: 70 is mem_beq (index 6) and 81 is mem_mem_blo
  // (index 17).
  if (code >= kMemBlockBranches && code < kMemBlockBranches + kOperationCount - kFirstBranch)
    return {&kMemOperations[code - kMemBlockBranches + kFirstBranch], LabelKind::kBlock};
  return {};
}

// The inverse of mem_access. `op` must be an entry of kMemOperations, since its index comes from
// its address. -1 marks a pairing that has no code.
int32_t mem_access_code(const MemOperation& op, LabelKind target) {
  const auto index = static_cast<int32_t>(&op - kMemOperations);
  if (index < 0 || index >= kOperationCount) return -1;
  // Only branches have block codes: mem_bne, at index 7, gives 7 - 6 + 70 = 71.
  if (target == LabelKind::kBlock) return op.branch ? index - kFirstBranch + kMemBlockBranches : -1;
  // A branch needs kLabel and an operation that changes memory needs a target other than kLabel;
  // either match returns the index itself.
  return (target == LabelKind::kLabel) == op.branch ? index : -1;
}

}  // namespace peltrix
