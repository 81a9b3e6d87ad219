// The reader of a song text, line by line: its state between lines and the
// work of each concern. The lines, labels, comments and directives are read
// in read_song.cpp, the operands of a ".byte" line in operands.cpp; the
// operands are evaluated in expressions.cpp and the tracks found through the
// song header in song_header.cpp. Callers use SongReader (song.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <unordered_map>

#include "driver/commands.h"
#include "text/song.h"

namespace peltrix::render {

class Reader {
 public:
  explicit Reader(Song& song) : song_(song) {}

  // Called after each FINE, once the operands read so far are evaluated;
  // false stops the reading there.
  std::function<bool()> on_fine;
  int32_t evaluated = 0;  // the commands numbered below have their operands evaluated

  // Reads whole lines; the last may lack its '\n'. False once the reading was stopped.
  bool read(std::string_view text);
  void finish();
  bool stopped() const { return stopped_; }

 private:
  [[noreturn]] void no_word();
  void read_line(std::string_view raw, int32_t line);
  void read_comment(std::string_view c, int32_t line);
  void define_label(std::string_view name, int32_t line);
  int32_t label_id(std::string_view name, int32_t line);
  bool merge_wait(int clocks);
  int32_t add_expr(std::string_view e);
  Command& add(Command c, int32_t line);
  void read_word(std::string_view rest, int32_t line);
  void end_track(const Command& fine, int32_t line);

  // operands.cpp
  void read_byte(std::string_view rest, int32_t line);
  void read_operands(const std::string_view* ops, size_t n, int32_t line);
  void operands(Command c, const std::string_view* op, size_t n, int32_t line);
  void note_operands(Command& c, Operands form, const std::string_view* op, size_t n, int32_t line);

  Song& song_;
  std::unordered_map<std::string_view, int32_t> expr_ids_;  // into Song::exprs
  Command last_{Cmd::kFine};  // the command a running-status line repeats
  bool has_last_ = false;
  int last_key_ = -1;
  int last_vel_ = -1;
  int32_t pending_word_ = -1;  // a jump or call whose .word is due
  bool merge_wait_ = false;    // the last command takes a wait that follows it
  int32_t pending_channel_ = -1;
  bool ended_ = false;
  bool stopped_ = false;  // on_fine asked to read no further
  int32_t line_ = 0;
};

}  // namespace peltrix::render
