// Running out of memory at any allocation of a conversion: the converter must
// end with the out-of-memory message and status 2, never let an exception out
// of convert(), and convert the next song as usual. The global operator new
// of this binary fails the allocation the test picks, so the test is a binary
// of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "builder/songs.h"
#include "peltrix/peltrix.h"

namespace {

// How many allocations may still succeed before one fails; negative: all.
std::atomic<long> g_allowed{-1};
std::atomic<long> g_count{0};

void* allocate(std::size_t n) {
  g_count.fetch_add(1, std::memory_order_relaxed);
  if (g_allowed.load(std::memory_order_relaxed) >= 0 && g_allowed.fetch_sub(1) == 0) return nullptr;
  return std::malloc(n == 0 ? 1 : n);
}

}  // namespace

void* operator new(std::size_t n) {
  if (void* p = allocate(n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace peltrix::test {
namespace {

// The end of the out-of-memory message in UTF-8: "の領域が確保できません。"
// (the space for '...' cannot be allocated).
const std::string kAllocTail = "\xE3\x81\xAE\xE9\xA0\x98\xE5\x9F\x9F\xE3\x81\x8C\xE7\xA2\xBA\xE4\xBF\x9D\xE3\x81\xA7\xE3\x81\x8D\xE3\x81\xBE\xE3\x81\x9B\xE3\x82\x93\xE3\x80\x82";

struct Result {
  int status = -1;
  std::string text, console, diagnostics, message;
  bool operator==(const Result&) const = default;
};

// Converts with the words given, the first `allowed` allocations succeeding
// (all of them when negative). An exception that leaves the library fails
// the test.
Result convert_with(Converter& converter, const std::string& midi, const std::vector<std::string>& words, long allowed) {
  Result r;
  Settings settings;
  settings.charset = Charset::kUtf8;
  g_allowed = allowed;
  try {
    Outcome o = settings_from_words(words, settings);
    StringSink out;
    if (o.status == 0) o = converter.convert(midi.data(), midi.size(), settings, out);
    g_allowed = -1;
    r = Result{o.status, out.text, o.console, o.diagnostics, o.message};
  } catch (...) {
    g_allowed = -1;
    ADD_FAILURE() << "an exception left the library with " << allowed << " allocations allowed";
  }
  return r;
}

TEST(OutOfMemory, EveryAllocationThatFailsEndsAsTheMessage) {
  const auto& gen = peltrix::test::typical_song();
  const std::string midi(gen.bytes.begin(), gen.bytes.end());
  const std::vector<std::vector<std::string>> word_sets = {
      {"song.mid"},
      {"song.mid", "-X", "-E", "--max-events=20000", "--sustain", "--expression", "--bend-range"},
  };
  for (const auto& words : word_sets) {
    SCOPED_TRACE(words.size() > 1 ? "with options" : "plain");
    Converter reference_converter;
    const Result reference = convert_with(reference_converter, midi, words, -1);
    ASSERT_EQ(reference.status, 0) << reference.diagnostics;

    // Count the allocations of a whole run in a fresh converter.
    g_count = 0;
    Converter counted;
    convert_with(counted, midi, words, -1);
    const long total = g_count.load();
    ASSERT_GT(total, 0);

    int failures = 0;
    for (long k = 0; k <= total; ++k) {
      Converter converter;
      const Result r = convert_with(converter, midi, words, k);
      if (r.status == 0) {
        EXPECT_EQ(r, reference) << "allocation " << k << " failed unseen, yet the result differs";
      } else {
        ++failures;
        EXPECT_EQ(r.status, 2) << "allocation " << k;
        EXPECT_NE(r.message.find(kAllocTail), std::string::npos) << "allocation " << k << ": " << r.message;
        EXPECT_NE(r.diagnostics.find("memory"), std::string::npos) << "allocation " << k << ": " << r.diagnostics;
      }
      // The same converter takes the next song as if nothing had happened.
      EXPECT_EQ(convert_with(converter, midi, words, -1), reference) << "after allocation " << k << " failed";
    }
    EXPECT_GT(failures, 0);
  }
}

}  // namespace
}  // namespace peltrix::test
