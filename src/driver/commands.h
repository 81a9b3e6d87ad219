// The driver's vocabulary, stated once: every command with its mnemonic as a
// song text writes it, its operands and whether running status applies. The
// writer writes commands from this table and the renderer reads and plays
// them by it, so a command is added here, with its behaviour in the writer
// and the player; the controllers that stand for commands are in
// driver/controllers.h.
#pragma once

#include <cstdint>
#include <string_view>

namespace peltrix {

// The driver plays at most this many tracks: a song header lists no more,
// and the converter writes no more.
inline constexpr int32_t kMaxTracks = 16;

// What a line of a track holds. The driver's commands come first, in the
// order of kDriverCommands; after them the lines a reader of the text also
// meets that are no command.
enum class DriverCmd : uint8_t {
  kWait,
  kNote,
  kTie,
  kEot,
  kVoice,
  kVol,
  kPan,
  kBend,
  kBendr,
  kMod,
  kLfos,
  kLfodl,
  kModt,
  kTune,
  kXcmd,
  kPrio,
  kKeysh,
  kTempo,
  kGoto,
  kPatt,
  kPend,
  kMemacc,
  kFine,
  // No command: a bar comment, a .byte that is only data (the song header's
  // numbers), a .word that follows no jump.
  kBar,
  kData,
  kWord,
};

// The operands a command takes, in the form the writer gives them.
enum class Operands : uint8_t {
  kNone,      // the name alone (a wait's and a length's clocks are part of the name)
  kNote,      // key name, velocity ", v%03u", gate-time remainder ", gtp%u"; each left out when it repeats
  kTie,       // key name and velocity, as a note's
  kKey,       // a key name
  kNumber,    // "%u"
  kCentred,   // "c_v%+d": 64 plus the signed amount written
  kVolume,    // "%u*LABEL_mvl/mxv": scaled by the song's master volume
  kTempo,     // "%u*LABEL_tbs/2": beats per minute
  kKeyShift,  // "LABEL_key%+d"
  kXcmd,      // an extended parameter's name (kXcmdParams) and its number
  kMemacc,    // an operation (kMemOperations), an address "0x%02X" and an operand
};

struct DriverCommand {
  DriverCmd id;
  // Six characters, padded with spaces, as it stands before ", " and its
  // operands, and on every running-status line. A command written plainly
  // without operands is its name without the padding ("GOTO").
  std::string_view name;
  Operands operands;
  // Written as a running-status line: a later line of the same command may
  // leave the name out and give only new operands.
  bool running;
  // The name is its letter and two digits of clocks ("N24   ", "W12").
  bool numbered;
  // A .word naming where it jumps follows the line.
  bool jumps;
};

inline constexpr DriverCommand kDriverCommands[] = {
    {DriverCmd::kWait, "W     ", Operands::kNone, false, true, false},
    {DriverCmd::kNote, "N     ", Operands::kNote, true, true, false},
    {DriverCmd::kTie, "TIE   ", Operands::kTie, true, false, false},
    {DriverCmd::kEot, "EOT   ", Operands::kKey, true, false, false},
    {DriverCmd::kVoice, "VOICE ", Operands::kNumber, true, false, false},
    {DriverCmd::kVol, "VOL   ", Operands::kVolume, true, false, false},
    {DriverCmd::kPan, "PAN   ", Operands::kCentred, true, false, false},
    {DriverCmd::kBend, "BEND  ", Operands::kCentred, true, false, false},
    {DriverCmd::kBendr, "BENDR ", Operands::kNumber, true, false, false},
    {DriverCmd::kMod, "MOD   ", Operands::kNumber, true, false, false},
    {DriverCmd::kLfos, "LFOS  ", Operands::kNumber, true, false, false},
    {DriverCmd::kLfodl, "LFODL ", Operands::kNumber, true, false, false},
    {DriverCmd::kModt, "MODT  ", Operands::kNumber, true, false, false},
    {DriverCmd::kTune, "TUNE  ", Operands::kCentred, true, false, false},
    {DriverCmd::kXcmd, "XCMD  ", Operands::kXcmd, true, false, false},
    {DriverCmd::kPrio, "PRIO  ", Operands::kNumber, false, false, false},
    {DriverCmd::kKeysh, "KEYSH ", Operands::kKeyShift, false, false, false},
    {DriverCmd::kTempo, "TEMPO ", Operands::kTempo, false, false, false},
    {DriverCmd::kGoto, "GOTO  ", Operands::kNone, false, false, true},
    {DriverCmd::kPatt, "PATT  ", Operands::kNone, false, false, true},
    {DriverCmd::kPend, "PEND  ", Operands::kNone, false, false, false},
    {DriverCmd::kMemacc, "MEMACC", Operands::kMemacc, false, false, false},
    {DriverCmd::kFine, "FINE  ", Operands::kNone, false, false, false},
};

inline constexpr size_t kDriverCommandCount = sizeof kDriverCommands / sizeof kDriverCommands[0];

// Whether `c` is one of the driver's commands (not a bar, data or word).
constexpr bool is_driver_command(DriverCmd c) { return static_cast<size_t>(c) < kDriverCommandCount; }

// The entry of a driver command.
constexpr const DriverCommand& driver_command(DriverCmd c) { return kDriverCommands[static_cast<size_t>(c)]; }

// Its name with the padding taken off: "VOICE", "GOTO", "N".
constexpr std::string_view mnemonic(const DriverCommand& d) {
  std::string_view n = d.name;
  while (!n.empty() && n.back() == ' ') n.remove_suffix(1);
  return n;
}

// The command a token of a song text names ("VOICE", "N24", "W03"), with the
// clocks of a numbered one; null when it names none.
const DriverCommand* find_command(std::string_view token, int& clocks);

// Note operands after the key name: a velocity as "v%03u", a gate-time
// remainder as "gtp%u" (1 to 3).
inline constexpr std::string_view kVelocityMark = "v";
inline constexpr std::string_view kGateMark = "gtp";

// XCMD's parameters: the type a controller 30 selects, and the name written.
struct XcmdParam {
  uint8_t type;
  std::string_view name;
};
inline constexpr XcmdParam kXcmdParams[] = {{1, "xWAVE"}, {2, "xTYPE"}, {4, "xATTA"},  {5, "xDECA"},
                                            {6, "xSUST"}, {7, "xRELE"}, {8, "xIECV"},  {9, "xIECL"},
                                            {10, "xLENG"}, {11, "xSWEE"}};

// The parameter of a type, null when the type has none.
constexpr const XcmdParam* xcmd_param(int32_t type) {
  for (const XcmdParam& p : kXcmdParams)
    if (p.type == type) return &p;
  return nullptr;
}
// The parameter written as `name` ("xWAVE"), null when none is.
constexpr const XcmdParam* xcmd_param_named(std::string_view name) {
  for (const XcmdParam& p : kXcmdParams)
    if (p.name == name) return &p;
  return nullptr;
}

// MEMACC's operations, by the code controller 13 sets. The first six change
// memory; the others compare and branch to the label of a .word that follows.
struct MemOperation {
  std::string_view name;
  bool branch;
  bool hex_operand;  // the operand is a second address ("0x%02X"), not a number ("%u")
};
inline constexpr MemOperation kMemOperations[] = {
    {"mem_set", false, false},     {"mem_add", false, false},     {"mem_sub", false, false},
    {"mem_mem_set", false, true},  {"mem_mem_add", false, true},  {"mem_mem_sub", false, true},
    {"mem_beq", true, false},      {"mem_bne", true, false},      {"mem_bhi", true, false},
    {"mem_bhs", true, false},      {"mem_bls", true, false},      {"mem_blo", true, false},
    {"mem_mem_beq", true, true},   {"mem_mem_bne", true, true},   {"mem_mem_bhi", true, true},
    {"mem_mem_bhs", true, true},   {"mem_mem_bls", true, true},   {"mem_mem_blo", true, true},
};

// The operation written as `name` ("mem_set"), null when none is.
constexpr const MemOperation* mem_operation_named(std::string_view name) {
  for (const MemOperation& m : kMemOperations)
    if (m.name == name) return &m;
  return nullptr;
}

}  // namespace peltrix
