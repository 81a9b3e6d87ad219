// The run's settings and names, taken from the command line. `parse_args`
// fills an Options record and the two plain arguments; `derive_names` builds
// the input name, the output name and the label from them.
#pragma once

#include <cstdint>
#include <string>

#include "base/capacity.h"
#include "peltrix/settings.h"

namespace peltrix {

// What the command line named, before the names are derived.
struct Args {
  const char* input = nullptr;
  const char* output = nullptr;
  const char* label = nullptr;  // -L; without it the label is the output's base name
  bool help = false;     // --help: show the usage and the long options, convert nothing
  bool version = false;  // --version: show the name and version, convert nothing
  // Warning lines about words read otherwise than they were likely meant
  // ("-report=x.txt" is -R with a value).
  std::string warnings;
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
void split_name(const char* name, PathParts& parts);
std::string set_ext(const std::string& name, const char* ext);
void derive_names(const Args& args, Names& names);

}  // namespace peltrix
