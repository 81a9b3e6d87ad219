// Fuzzes the whole conversion in-process: the first two bytes of an input pick
// the options, the rest is the MIDI file. Every run must end in status 0, 1 or
// 2, leave the output only after a complete run, and never change the input;
// anything else aborts, and so does every sanitizer report.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/run.h"

namespace {

std::string g_dir;
std::string g_input;
std::FILE* g_console = nullptr;

// Values for the number options: ordinary ones, the ends of int32, one past
// them, and text that "%d" reading stops in or refuses.
const char* const kValues[] = {"0", "127", "-1", "2147483647", "-2147483648", "99999999999", "12x", "abc"};
const char kValueLetters[] = {'V', 'G', 'P', 'R'};
// Labels go into every symbol of the output; '%' must never act as a format.
const char* const kLabels[] = {"bgm", "%s%n%s", "\x95\x5C", "a-very-long-label-that-goes-on-and-on-and-on"};

bool read_all(const std::string& path, std::string& out) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  out.clear();
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  std::fclose(f);
  return true;
}

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

[[noreturn]] void finding(const char* what, int status) {
  std::fprintf(stderr, "peltrix_fuzz: %s (status %d)\n", what, status);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // One scratch directory per process, in memory where the system offers it.
  for (const char* base : {"/dev/shm", "/tmp"}) {
    std::string templ = std::string(base) + "/peltrix-fuzz-XXXXXX";
    if (mkdtemp(templ.data())) {
      g_dir = templ;
      break;
    }
  }
  if (g_dir.empty()) {
    std::perror("peltrix_fuzz: mkdtemp");
    std::exit(1);
  }
  g_input = g_dir + "/in.mid";
  g_console = std::fopen("/dev/null", "w");
  if (!g_console) {
    std::perror("peltrix_fuzz: /dev/null");
    std::exit(1);
  }
  // The directory goes when the process ends normally; a crashing run leaves
  // it for the reproducer to be looked at.
  std::atexit([] {
    std::remove((g_dir + "/in.mid").c_str());
    std::remove((g_dir + "/in.s").c_str());
    std::remove((g_dir + "/out.asm").c_str());
    rmdir(g_dir.c_str());
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t flags = data[0];
  const uint8_t pick = data[1];
  const std::string midi(reinterpret_cast<const char*>(data) + 2, size - 2);

  std::FILE* f = std::fopen(g_input.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(midi.data(), 1, midi.size(), f);
  std::fclose(f);

  // flags: bits 0-3 the switches X, E, N, B; bit 4 an explicit output name;
  // bit 5 a label; bit 6 the '/' prefix; bit 7 values as separate arguments.
  // pick: bits 0-2 the value, bits 3-4 its option letter, bits 5-6 the label,
  // bit 7 a second number option.
  const char prefix = (flags & 0x40) ? '/' : '-';
  const bool separate = flags & 0x80;
  std::vector<std::string> args{"peltrix", g_input};
  const std::string output = (flags & 0x10) ? g_dir + "/out.asm" : g_dir + "/in.s";
  if (flags & 0x10) args.push_back(output);
  const char switches[] = {'X', 'E', 'N', 'B'};
  for (int i = 0; i < 4; ++i) {
    if (flags & (1 << i)) args.push_back(std::string{prefix, switches[i]});
  }
  auto add_value = [&](char letter, const std::string& value) {
    if (separate) {
      args.push_back(std::string{prefix, letter});
      args.push_back(value);
    } else {
      args.push_back(std::string{prefix, letter} + value);
    }
  };
  add_value(kValueLetters[(pick >> 3) & 3], kValues[pick & 7]);
  if (pick & 0x80) add_value(kValueLetters[((pick >> 3) + 1) & 3], kValues[(pick + 3) & 7]);
  if (flags & 0x20) {
    add_value('L', kLabels[(pick >> 5) & 3]);
  } else {
    // Without a label the same bits pick the long options: the lists that
    // grow and the notes closed at the end of their track.
    if (pick & 0x20) args.push_back("--close-notes");
    if (pick & 0x40) args.push_back("--max-events=20000");
  }

  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  const int status = peltrix::run(static_cast<int>(args.size()), argv.data(), g_console, g_console);

  if (status < 0 || status > 2) finding("unexpected exit status", status);
  if (status == 0 && !exists(output)) finding("complete run left no output", status);
  if (status != 0 && exists(output)) finding("failed run left its output", status);
  std::string after;
  if (!read_all(g_input, after) || after != midi) finding("the input was changed", status);
  std::remove(output.c_str());
  return 0;
}
