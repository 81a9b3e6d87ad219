#include "driver/controllers.h"

namespace peltrix {
namespace {

constexpr int32_t kOperationCount = static_cast<int32_t>(sizeof kMemOperations / sizeof kMemOperations[0]);
// Codes from kMemBlockBranches on branch as the codes from kFirstBranch on
// do, to a block label instead of a label of controller 17.
constexpr int32_t kFirstBranch = 6;
constexpr int32_t kMemBlockBranches = 70;

}  // namespace

std::string setting_words(int number) {
  const std::string n = "controller " + std::to_string(number);
  switch (number) {
    case cc::kModulation: return "modulation (" + n + ")";
    case cc::kVolume: return "volume (" + n + ")";
    case cc::kPan: return "pan (" + n + ")";
    case cc::kExpression: return "expression (" + n + ")";
    case cc::kPedal: return "the sustain pedal (" + n + ")";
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
  if (m.role == CtrlRole::kCommand) return std::string(mnemonic(driver_command(m.command))) + " (" + n + ")";
  return n;
}

MemAccess mem_access(int32_t code) {
  if (code >= 0 && code < kOperationCount) {
    const MemOperation& op = kMemOperations[code];
    return {&op, op.branch ? LabelKind::kLabel : LabelKind::kTrack};
  }
  if (code >= kMemBlockBranches && code < kMemBlockBranches + kOperationCount - kFirstBranch)
    return {&kMemOperations[code - kMemBlockBranches + kFirstBranch], LabelKind::kBlock};
  return {};
}

int32_t mem_access_code(const MemOperation& op, LabelKind target) {
  const auto index = static_cast<int32_t>(&op - kMemOperations);
  if (index < 0 || index >= kOperationCount) return -1;
  if (target == LabelKind::kBlock) return op.branch ? index - kFirstBranch + kMemBlockBranches : -1;
  return (target == LabelKind::kLabel) == op.branch ? index : -1;
}

}  // namespace peltrix
