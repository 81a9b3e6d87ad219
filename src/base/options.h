// The run's settings and names, taken from the command line. `parse_args`
// fills an Options record and the two plain arguments; `derive_names` builds
// the input name, the output name and the label from them.
#pragma once

#include <cstdint>
#include <string>

#include "base/capacity.h"

namespace peltrix {

struct Options {
  int32_t mvl = 127;
  int32_t key = 0;
  int32_t grp = 0;
  int32_t pri = 0;
  int32_t rev = -1;
  int32_t tbs = 1;
  int32_t exg = 0;
  int32_t cmp = 1;
  int32_t blk = 0;
};

// What the long options ask for beyond the classic switches. Left at these
// defaults, a run behaves exactly as the classic program does.
struct Extensions {
  int32_t max_events = kWorkCapacity;  // each channel list and work list; the conductor list holds a tenth
  bool close_notes = false;            // a note still sounding at its track's end ends there
  bool sustain = false;     // a note-off while the pedal (controller 64) is down waits for its release
  bool expression = false;  // controller 11 scales the volume: both become controller 7
  bool bend_range = false;  // registered parameter 0 (bend range) becomes controller 20
};

inline constexpr int32_t kMaxEventsLimit = 1000000;

// What the command line named, before the names are derived.
struct Args {
  const char* input = nullptr;
  const char* output = nullptr;
  const char* label = nullptr;  // -L; without it the label is the output's base name
  bool help = false;     // --help: show the usage and the long options, convert nothing
  bool version = false;  // --version: show the name and version, convert nothing
};

// The names a conversion uses: the input and output names its messages
// name, and the label every symbol of the text starts with.
struct Names {
  std::string fn1;
  std::string fn2;
  std::string lbl;
  bool ext_added = false;  // fn1 got its ".MID" from derive_names
};

// Parts of a split file name, each at most 255 bytes of text.
struct PathParts {
  std::string drive;
  std::string dir;
  std::string fname;
  std::string ext;
};

inline constexpr size_t kNameMax = 259;  // bytes of text in a 260-byte name buffer
inline constexpr size_t kPartMax = 255;

// Long options ("--" and a name) go to `ext`; without it they are unknown,
// as they always were. --help and --version end the parsing where they stand.
void parse_args(int argc, char** argv, Options& opt, Args& args, Extensions* ext = nullptr);
const char* opt_value(int& i, int argc, char** argv);
void split_name(const char* name, PathParts& parts);
std::string set_ext(const std::string& name, const char* ext);
void derive_names(const Args& args, Names& names);

}  // namespace peltrix
