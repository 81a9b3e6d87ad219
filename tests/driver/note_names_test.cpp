// A key's names: four characters in the song text, read back by the
// renderer, and the driver's octave numbering with '#' for people.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/text_out.h"
#include "driver/note_names.h"
#include "peltrix/io.h"

namespace peltrix {
namespace {

std::string text_name(int key) {
  StringSink sink;
  auto out = std::make_unique<TextOut>(&sink);
  key_name(*out, key);
  out->flush();
  return sink.text;
}

TEST(KeyName, OctavesBelowZeroCarryAnM) {
  const struct {
    int key;
    const char* name;
  } rows[] = {{0, "CnM2"}, {11, "BnM2"}, {12, "CnM1"}, {23, "BnM1"}, {24, "Cn0 "}, {61, "Cs3 "}, {127, "Gn8 "},
              {30, "Fs0 "}, {70, "As3 "}, {8, "GsM2"}};
  for (const auto& row : rows) EXPECT_EQ(row.name, text_name(row.key)) << "key " << row.key;
}

TEST(KeyName, EveryKeyReadsBackAsItsKey) {
  for (int key = 0; key < 128; ++key) {
    std::string name = text_name(key);
    ASSERT_EQ(name.size(), 4u) << key;
    if (name.back() == ' ') name.pop_back();
    EXPECT_EQ(key_of_name(name), key) << name;
  }
  // Sharps the driver does not write, octaves past the keys, and no octave.
  for (const char* t : {"Es3", "Bs3", "Gs8", "Cn9", "CnM3", "CnM0", "Cn", "cn3", "Hn3", "Cn3 "}) {
    EXPECT_EQ(key_of_name(t), -1) << t;
  }
}

TEST(PitchName, DriverOctaves) {
  const struct {
    int key;
    const char* name;
  } rows[] = {{60, "C3"}, {61, "C#3"}, {0, "C-2"}, {11, "B-2"}, {12, "C-1"}, {23, "B-1"}, {24, "C0"}, {127, "G8"}};
  for (const auto& row : rows) EXPECT_EQ(pitch_name(row.key), row.name) << row.key;
}

}  // namespace
}  // namespace peltrix
