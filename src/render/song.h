// The assembler text of a converted song, read into one flat list of driver
// commands: every track's byte stream in file order, the labels that point
// into it, the symbol block and the song header's track pointers. The reader
// works on text held in memory and never prints: anything it cannot read
// comes back as a RenderError with its line number.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace peltrix::render {

// Why reading or playing stopped. `line` is the 1-based line of the input the
// problem is on, 0 when it concerns no line.
struct RenderError {
  int32_t line;
  std::string what;
};

// What `value` holds for each command is noted beside it. After reading,
// an operand's text has been evaluated into `value`.
enum class Cmd : uint8_t {
  kWait,    // value: clocks
  kNote,    // key, vel; extra: length in clocks, gate remainder included; value: clocks waited after it
  kTie,     // key, vel: sounds until the EOT of its key; value: clocks waited after it
  kEot,     // key; value: clocks waited after it
  kVoice,   // value: program
  kVol,     // value: controller 7 value
  kPan,     // value: controller 10 value (64 = centre)
  kBend,    // value: bend MSB (64 = centre)
  kBendr,   // value: bend range
  kMod,
  kLfos,
  kLfodl,
  kModt,
  kTune,    // value: 64 + tuning
  kXcmd,    // extra: parameter type; value: its value
  kPrio,
  kKeysh,   // value: the key shift the following notes sound with
  kTempo,   // value: beats per minute
  kGoto,    // value: the label its .word names, in Song::labels
  kPatt,    // value: the label its .word names
  kPend,
  kMemacc,  // not modelled: plays as nothing
  kFine,
  kBar,     // a bar comment; key + 256 * vel: its number; value: clocks waited after it
  kData,    // a .byte that is no command (the song header's numbers); value: its text in Song::exprs
  kWord,    // a .word outside a jump; value: the label it names
};

// Eight bytes: a song holds one per line of its tracks, and keeping them
// small is what keeps reading fast. The line each came from is in LineTable.
struct Command {
  Command() = default;
  explicit Command(Cmd c) : cmd(c) {}

  Cmd cmd = Cmd::kFine;
  uint8_t key = 0;  // as written, before the key shift
  uint8_t vel = 0;
  uint8_t extra = 0;
  int32_t value = 0;
};

// The line of the input each command was read from, one byte per command:
// the lines since the previous command's. Only an error asks for a line, so
// finding one may walk the table.
class LineTable {
 public:
  void reserve(size_t commands) { steps_.reserve(commands); }
  void add(int32_t line);
  // 0 when there is no such command.
  int32_t at(size_t command) const;

 private:
  static constexpr uint8_t kFar = 255;  // the line is in far_
  std::vector<uint8_t> steps_;
  std::vector<int32_t> far_;  // in command order, one per kFar step
  int32_t last_ = 0;
};

struct Label {
  std::string_view name;
  int32_t at = -1;       // index of the command that follows it; -1 while undefined
  int32_t line = 0;      // where it is defined, or first named
  int32_t channel = -1;  // MIDI channel of the track header comment just before it
};

struct Track {
  int32_t label;    // into Song::labels
  int32_t start;    // first command
  int32_t channel;  // 0..15
};

struct Symbol {
  std::string_view expr;
  int32_t line;
};

// Copies of the pieces of text a song keeps (names, operands), so that the
// song does not depend on the buffer it was read from.
class TextStore {
 public:
  std::string_view keep(std::string_view s);

 private:
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* next_ = nullptr;
  size_t left_ = 0;
};

struct Song {
  TextStore text;
  std::vector<Command> commands;
  LineTable lines;  // one per command
  std::vector<std::string_view> exprs;
  std::vector<Label> labels;
  std::unordered_map<std::string_view, int32_t> label_ids;
  std::unordered_map<std::string_view, Symbol> symbols;
  std::string_view name;  // the song's label, from .global
  int32_t tbs = 1;        // clocks per quarter note are 24 * tbs
  std::vector<Track> tracks;

  void reserve(size_t n) {
    commands.reserve(n);
    lines.reserve(n);
  }
};

// Reads the whole text. Throws RenderError on anything it cannot read.
void read_song(std::string_view text, Song& song);

// The same, fed piece by piece: every piece but the last ends with a whole
// line ('\n' included), so a file can be read in blocks of a fixed size.
class SongReader {
 public:
  explicit SongReader(Song& song);
  ~SongReader();
  void feed(std::string_view lines);
  void finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
  Song* song_;
};

// A piece of the input quoted for a message; bytes outside printable ASCII
// are shown as \xNN, so a message never carries raw control bytes.
std::string quoted(std::string_view s);

// Value of an operand: decimal or 0x numbers, symbols of the .equ block (mxv is
// 127 and c_v 64 unless the block says otherwise), + - * / and parentheses.
int64_t evaluate(const Song& song, std::string_view expr, int32_t line);

}  // namespace peltrix::render
