// The one record of why a run stops. Every layer raises it, adding what it
// knows on the way up (the reader the byte offset, the pipeline the place in
// the song, the command line the file); each front end turns it into its own
// message and status. No layer builds a message for another to take apart.
#pragma once

#include <cstdint>
#include <string>

namespace peltrix {

// The converter's console messages, one per way a conversion fails.
enum class Msg {
  kOpen,      // '%s' cannot be opened
  kClose,     // '%s' cannot be closed
  kSeek,      // '%s' cannot be sought
  kRead,      // '%s' cannot be read
  kWrite,     // '%s' cannot be written
  kInvalid,   // '%s' is invalid
  kAlloc,     // memory for '%s' cannot be allocated
  kFormat2,   // format 2 cannot be handled
  kTooMany,   // too many MIDI events
  kKeyOff,    // too few note-off events
};

struct Error {
  int status = 2;            // 1: the command line was not understood; 2: a file was not
  std::string what;          // what is wrong, in English, when the raising site knows
  std::string file;          // the file concerned, once a layer that knows it adds it
  int32_t line = 0;          // the song text's line, 1-based; 0 when it concerns no line
  Msg msg = Msg::kInvalid;   // the converter's console message
  std::string arg;           // that message's argument, when it takes one
  int64_t offset = -1;       // byte offset in the input where reading stopped, when known
  std::string where;         // the place in the song: track chunk and channel, when known
  int note_key = -1;         // the note at fault, when there is one
  int32_t note_time = 0;     // its time in ticks
  bool damaged = false;      // the input may be damaged: saving it again may mend it
};

}  // namespace peltrix
