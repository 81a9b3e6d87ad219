// Writes the fuzzers' starting corpora: into the first directory named on the
// command line, small MIDI files built here, each behind the two bytes that
// pick the run's options (well-formed songs reach every pass; the damaged
// ones start the fuzzer next to each of the reader's refusals); into the
// second, when named, what the converter makes of each song that converts,
// behind the renderer's option byte.
#include <cstdio>
#include <string>

#include "peltrix/peltrix.h"
#include "builder/seed_songs.h"

namespace {

bool write_file(const std::string& path, const std::string& content) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f || std::fwrite(content.data(), 1, content.size(), f) != content.size() || std::fclose(f) != 0) {
    std::perror(path.c_str());
    return false;
  }
  return true;
}

// The assembler text of a seed song, converted with the switches its first
// byte picks; empty when it does not convert.
std::string converted(peltrix::Converter& converter, const std::string& seed) {
  using namespace peltrix::test;
  std::vector<std::string> words{"seed.mid"};
  const int flags = static_cast<unsigned char>(seed[0]);
  if (flags & kSeedX) words.emplace_back("-X");
  if (flags & kSeedE) words.emplace_back("-E");
  if (flags & kSeedN) words.emplace_back("-N");
  if (flags & kSeedB) words.emplace_back("-B");
  peltrix::Settings settings;
  if (peltrix::settings_from_words(words, settings).status != 0) return "";
  peltrix::StringSink text;
  if (converter.convert(seed.data() + 2, seed.size() - 2, settings, text).status != 0) return "";
  return text.text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s midi_directory [assembler_directory]\n", argv[0]);
    return 1;
  }
  peltrix::Converter converter;
  for (const auto& [name, content] : peltrix::test::seed_songs()) {
    if (!write_file(std::string(argv[1]) + "/" + name, content)) return 1;
    if (argc < 3 || content.size() < 2) continue;
    const std::string text = converted(converter, content);
    // The renderer's byte: no loop taken, the picture drawn.
    if (!text.empty() && !write_file(std::string(argv[2]) + "/" + name + ".s", "\x04" + text)) return 1;
  }
  return 0;
}
