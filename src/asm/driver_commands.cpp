// Looking a command up by the token that names it or by the controller that
// stands for it.
#include "asm/driver_commands.h"

namespace peltrix {

const DriverCommand* find_command(std::string_view t, int& clocks) {
  if (t.size() < 3 || t.size() > 6 || t[0] < 'A' || t[0] > 'Z') return nullptr;
  const bool digits = t.size() == 3 && t[1] >= '0' && t[1] <= '9' && t[2] >= '0' && t[2] <= '9';
  for (const DriverCommand& d : kDriverCommands) {
    // The first letter rules out nearly every name without a comparison: a
    // note name such as "Dn3" on a running-status line comes here too.
    if (t[0] != d.name[0]) continue;
    if (d.numbered) {
      if (!digits) continue;
      clocks = (t[1] - '0') * 10 + (t[2] - '0');
      return &d;
    }
    if (t == mnemonic(d)) {
      clocks = 0;
      return &d;
    }
  }
  return nullptr;
}

const DriverCommand* command_of_controller(int controller) {
  for (const DriverCommand& d : kDriverCommands)
    if (d.controller >= 0 && d.controller == controller) return &d;
  return nullptr;
}

}  // namespace peltrix
