// Converts a MIDI file in memory with the installed library and writes the
// assembler text to standard output, byte for byte:
//   consumer song.mid > song.s     (the label is the file's base name)
//   consumer --version             (the library's version)
#include <peltrix/peltrix.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("%s\n", peltrix::version());
    return 0;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: consumer SONG.mid\n");
    return 1;
  }
  std::ifstream file(argv[1], std::ios::binary);
  const std::string midi{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};

  peltrix::Settings settings;
  peltrix::Outcome outcome = peltrix::settings_from_words({argv[1]}, settings);
  peltrix::Converter converter;
  peltrix::StringSink text;
  if (outcome.status == 0) outcome = converter.convert(midi.data(), midi.size(), settings, text);
  if (outcome.status != 0) {
    std::fprintf(stderr, "%s", outcome.diagnostics.c_str());
    return outcome.status;
  }
  std::fwrite(text.text.data(), 1, text.text.size(), stdout);
  return 0;
}
