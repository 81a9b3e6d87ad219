// The assembler text of a converted song, read into one flat list of driver
// commands: every track's byte stream in file order, the labels that point
// into it, the symbol block and the song header's track pointers. The reader
// works on text held in memory and never prints: anything it cannot read
// comes back as an Error (text/error.h) with its line number.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "driver/commands.h"
#include "text/error.h"

namespace peltrix::render {

// Something read that plays, but not quite as written.
struct Warning {
  int32_t line;
  std::string what;
  std::string kind;  // what the later lines of its kind are, for their count
  int64_t more = 0;  // how many follow
};

// The commands are the driver's (driver/commands.h), with the lines a
// track also holds that are no command. What `value` holds after reading:
//   kWait: clocks. kNote: key, vel; extra: length in clocks, gate remainder
//   included; value: clocks waited after it. kTie: key, vel; sounds until the
//   EOT of its key; value: clocks waited after it. kEot: key; value: clocks
//   waited after it. kXcmd: extra: parameter type; value: its value.
//   kTempo: beats per minute. kKeysh: the key shift the following notes
//   sound with. kGoto, kPatt: the label its .word names, in Song::labels.
//   kMemacc: not modelled, plays as nothing. kBar: key + 256 * vel: its
//   number; value: clocks waited after it. kData: its text in Song::exprs.
//   kWord: the label it names. Every other command: its operand's value
//   (kTune and kPan 64 + the amount, kBend the bend MSB).
using Cmd = DriverCmd;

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
  // Forgets the commands so far; the next one's step is still from the last.
  void clear() {
    steps_.clear();
    far_.clear();
  }
  // 0 when there is no such command.
  int32_t at(size_t command) const;

 private:
  static constexpr uint8_t kFar = 255;  // the line is in far_
  std::vector<uint8_t> steps_;
  std::vector<int32_t> far_;  // in command order, one per kFar step
  int32_t last_ = 0;
};

// Command numbers count every command read; Song::commands holds those from
// Song::first on (all of them, unless tracks were let go after playing).
struct Label {
  std::string_view name;
  int32_t at = -1;       // number of the command that follows it; -1 while undefined
  int32_t line = 0;      // where it is defined, or first named
  int32_t channel = -1;  // MIDI channel of the track header comment just before it
};

struct Track {
  int32_t label;    // into Song::labels
  int32_t start;    // number of its first command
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

// What a line wrote beyond what it plays, kept for a reader that writes the
// text out again (the editable export): the line and the operand texts
// before evaluation, into Song::exprs (-1 where there is none). For MEMACC
// the first is the address and the second the operand; the operation is
// the command's key, its index in kMemOperations.
struct Written {
  int32_t line = 0;
  int32_t expr[2] = {-1, -1};
};

struct Song {
  TextStore text;
  std::vector<Command> commands;
  int32_t first = 0;  // the number of commands[0]
  LineTable lines;    // one per command in `commands`
  std::vector<std::string_view> exprs;
  std::vector<Label> labels;
  std::unordered_map<std::string_view, int32_t> label_ids;
  std::unordered_map<std::string_view, Symbol> symbols;
  std::string_view name;  // the song's label, from .global
  int32_t tbs = 1;        // clocks per quarter note are 24 * tbs
  int32_t definitions = 0;  // .equ, .set and .global lines read: a change means symbols may read otherwise
  int32_t first_label = -1;  // the first label defined since `first`, or -1
  std::vector<Track> tracks;
  std::vector<Warning> warnings;  // in the order of the text

  // Read as written (read_song_as_written): every wait stays a command of
  // its own, `written` holds one entry per command, and `other_lines` the
  // directives that hold no command (.equ, .align, ...): their line and
  // the number of the command they stand before.
  bool as_written = false;
  std::vector<Written> written;
  std::vector<std::pair<int32_t, int32_t>> other_lines;

  // Counts one more warning of `kind` on the first of its kind; false when
  // there is none yet, and the caller tells this one (`kind` names the later
  // ones of the kind).
  bool count_warning(std::string_view kind) {
    for (Warning& w : warnings) {
      if (w.kind == kind) {
        ++w.more;
        return true;
      }
    }
    return false;
  }

  void reserve(size_t n) {
    commands.reserve(n);
    lines.reserve(n);
    if (as_written) written.reserve(n);
  }
  // The command numbered `n`, which must be held.
  const Command& command(int32_t n) const { return commands[static_cast<size_t>(n - first)]; }
  bool holds(int32_t n) const { return n >= first && static_cast<size_t>(n - first) < commands.size(); }
  int32_t end() const { return first + static_cast<int32_t>(commands.size()); }
};

// Reads the whole text. Throws Error on anything it cannot read.
void read_song(std::string_view text, Song& song);
// The same, keeping what the lines wrote beyond what they play (Song::written).
void read_song_as_written(std::string_view text, Song& song);

// The same, fed piece by piece: every piece but the last ends with a whole
// line ('\n' included), so a file can be read in blocks of a fixed size.
class SongReader {
 public:
  explicit SongReader(Song& song);
  ~SongReader();
  // False once the reading was stopped (see on_fine): the rest is not wanted.
  bool feed(std::string_view lines);
  void finish();

  // Called from `feed` after each FINE is read, with the operands read so far
  // evaluated: a caller may play a track as soon as its text is read. When it
  // returns false the reading stops there, and `stopped` tells so.
  void on_fine(std::function<bool()> f);
  bool stopped() const;
  // Lets the commands held so far go; their labels keep their numbers.
  void let_go();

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
