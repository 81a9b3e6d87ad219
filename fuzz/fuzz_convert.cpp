// Fuzzes the whole conversion in-process and in memory: the first two bytes
// of an input pick the options, the rest is the MIDI file. One converter and
// one text sink serve every run, as an embedding program would use them.
// Every run must end in status 0 or 2, a failure with its message and a
// complete run with the song's end; anything else aborts, and so does every
// sanitizer report.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/option_table.h"
#include "peltrix/peltrix.h"

namespace {

// Values for the number options: ordinary ones, the ends of int32, one past
// them, and text that "%d" reading stops in or refuses.
const char* const kValues[] = {"0", "127", "-1", "2147483647", "-2147483648", "99999999999", "12x", "abc"};
// Labels go into every symbol of the output; '%' must never act as a format.
const char* const kLabels[] = {"bgm", "%s%n%s", "\x95\x5C", "a-very-long-label-that-goes-on-and-on-and-on"};

// Keeps the end of the text only: what a run writes can be megabytes, and
// only its last line is looked at.
class TailSink final : public peltrix::TextSink {
 public:
  bool write(const char* data, size_t n) override {
    if (n >= sizeof tail_) {
      std::memcpy(tail_, data + n - sizeof tail_, sizeof tail_);
    } else {
      std::memmove(tail_, tail_ + n, sizeof tail_ - n);
      std::memcpy(tail_ + sizeof tail_ - n, data, n);
    }
    size_ += n;
    return true;
  }
  void clear() {
    size_ = 0;
    std::memset(tail_, 0, sizeof tail_);
  }
  bool ends_the_song() const { return size_ >= 7 && std::memcmp(tail_ + sizeof tail_ - 7, "\t.end\r\n", 7) == 0; }

 private:
  char tail_[16] = {};
  size_t size_ = 0;
};

peltrix::Converter* g_converter = nullptr;
TailSink* g_text = nullptr;
std::vector<std::string>* g_words = nullptr;
// From the option table, in its order: the classic switches (-X, -E, -N,
// -B), the letters of the number options (-V, -G, -P, -R), and the long
// switches that reshape a channel's performance.
std::vector<char>* g_switches = nullptr;
std::vector<char>* g_value_letters = nullptr;
std::vector<std::string>* g_performance = nullptr;

[[noreturn]] void finding(const char* what, int status) {
  std::fprintf(stderr, "peltrix_fuzz: %s (status %d)\n", what, status);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_converter = new peltrix::Converter;
  g_text = new TailSink;
  g_words = new std::vector<std::string>;
  g_switches = new std::vector<char>;
  g_value_letters = new std::vector<char>;
  g_performance = new std::vector<std::string>;
  for (const peltrix::Option& o : peltrix::converter_table()) {
    if (o.letter != 0 && o.arg == peltrix::OptionArg::kNone) g_switches->push_back(o.letter);
    if (o.letter != 0 && o.arg == peltrix::OptionArg::kNumber) g_value_letters->push_back(o.letter);
    const auto id = static_cast<peltrix::OptionId>(o.id);
    if (id == peltrix::OptionId::kSustain || id == peltrix::OptionId::kExpression ||
        id == peltrix::OptionId::kBendRange)
      g_performance->push_back("--" + std::string(o.name));
  }
  if (g_switches->size() != 4 || g_value_letters->size() != 4) {
    std::fprintf(stderr, "peltrix_fuzz: the input's option bits pick four switches and four number options\n");
    std::exit(1);
  }
  if (g_converter->reserve().status != 0) {
    std::fprintf(stderr, "peltrix_fuzz: no memory for the buffers\n");
    std::exit(1);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t flags = data[0];
  const uint8_t pick = data[1];

  // flags: bits 0-3 the switches X, E, N, B; bit 4 an explicit output name and
  // the performance options;
  // bit 5 a label; bit 6 the '/' prefix; bit 7 values as separate arguments.
  // pick: bits 0-2 the value, bits 3-4 its option letter, bits 5-6 the label,
  // bit 7 a second number option.
  const char prefix = (flags & 0x40) ? '/' : '-';
  const bool separate = flags & 0x80;
  std::vector<std::string>& words = *g_words;
  words.clear();
  words.emplace_back("in.mid");
  if (flags & 0x10) words.emplace_back("out.asm");
  for (int i = 0; i < 4; ++i) {
    if (flags & (1 << i)) words.push_back(std::string{prefix, (*g_switches)[static_cast<size_t>(i)]});
  }
  auto add_value = [&](char letter, const char* value) {
    if (separate) {
      words.push_back(std::string{prefix, letter});
      words.emplace_back(value);
    } else {
      words.push_back(std::string{prefix, letter} + value);
    }
  };
  const std::vector<char>& letters = *g_value_letters;
  add_value(letters[(pick >> 3) & 3], kValues[pick & 7]);
  if (pick & 0x80) add_value(letters[((pick >> 3) + 1) & 3], kValues[(pick + 3) & 7]);
  if (flags & 0x20) {
    add_value('L', kLabels[(pick >> 5) & 3]);
  } else {
    // Without a label the same bits pick the long options: the lists that
    // grow and the notes closed at the end of their track.
    if (pick & 0x20) words.emplace_back("--close-notes");
    if (pick & 0x40) words.emplace_back("--max-events=20000");
  }
  // The output name changes nothing in memory: its bit also brings the
  // options that reshape a channel's performance before the list passes.
  if (flags & 0x10) words.insert(words.end(), g_performance->begin(), g_performance->end());

  peltrix::Settings settings;
  peltrix::Outcome o = peltrix::settings_from_words(words, settings);
  if (o.status != 0) finding("the options were refused", o.status);
  g_text->clear();
  o = g_converter->convert(data + 2, size - 2, settings, *g_text);
  if (o.status != 0 && o.status != 2) finding("unexpected status", o.status);
  if (o.status == 2 && o.message.empty()) finding("a failure without a message", o.status);
  if (o.status == 2 && o.diagnostics.rfind("peltrix: ", 0) != 0) finding("a failure without a diagnostic", 2);
  if (o.status == 0 && !g_text->ends_the_song()) finding("complete text without its end", 0);
  return 0;
}
