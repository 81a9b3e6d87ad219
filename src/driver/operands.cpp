#include "driver/operands.h"

#include <string>

#include "driver/controllers.h"
#include "driver/labels.h"

namespace peltrix {
namespace {

// A volume is scaled by the song's master volume over the full volume; a
// tempo by the clock rate over 2 (see driver/tempo.h).
constexpr std::string_view kTempoDivisor = "/2";

// What follows the value of a volume or a tempo: "*<label>_mvl/mxv", "*<label>_tbs/2".
std::string tail(Operands form, std::string_view label) {
  std::string t(1, '*');
  t.append(label);
  if (form == Operands::kVolume) return t.append(kVolumeSymbol).append(1, '/').append(kFullVolumeName);
  return t.append(kClockSymbol).append(kTempoDivisor);
}

// What comes before a signed value: "c_v", "<label>_key".
std::string head(Operands form, std::string_view label) {
  if (form == Operands::kCentred) return std::string(kCentreName);
  return std::string(label).append(kKeySymbol);
}

bool is_signed_number(std::string_view s) {
  if (s.size() < 2 || (s[0] != '+' && s[0] != '-')) return false;
  for (char c : s.substr(1))
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

void write_operand(TextOut& t, Operands form, int32_t value, std::string_view label) {
  switch (form) {
    // Piece by piece, as tail() and head() spell them: the converter writes
    // these on many lines and builds no string for them.
    case Operands::kCentred: t.str(kCentreName).sd(value - kCentre); break;
    case Operands::kKeyShift: t.str(label).str(kKeySymbol).sd(value); break;
    case Operands::kVolume:
      t.u(static_cast<uint32_t>(value)).chr('*').str(label).str(kVolumeSymbol).chr('/').str(kFullVolumeName);
      break;
    case Operands::kTempo: t.u(static_cast<uint32_t>(value)).chr('*').str(label).str(kClockSymbol).str(kTempoDivisor); break;
    default: t.u(static_cast<uint32_t>(value)); break;
  }
}

bool operand_value(std::string_view text, Operands form, std::string_view label, std::string_view& value) {
  switch (form) {
    case Operands::kCentred:
    case Operands::kKeyShift: {
      const std::string h = head(form, label);
      if (text.substr(0, h.size()) != h || !is_signed_number(text.substr(h.size()))) return false;
      value = text.substr(h.size());
      return true;
    }
    case Operands::kVolume:
    case Operands::kTempo: {
      const std::string t = tail(form, label);
      if (text.size() <= t.size() || text.substr(text.size() - t.size()) != t) return false;
      value = text.substr(0, text.size() - t.size());
      return true;
    }
    default:
      value = text;
      return true;
  }
}

}  // namespace peltrix
