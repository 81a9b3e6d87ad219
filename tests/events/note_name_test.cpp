// Key names as people read them: the driver's octave numbering, '#' sharps.
#include <gtest/gtest.h>

#include "events/note_name.h"

namespace peltrix {
namespace {

TEST(PitchName, DriverOctaves) {
  const struct {
    int key;
    const char* name;
  } rows[] = {{60, "C3"}, {61, "C#3"}, {0, "C-2"}, {11, "B-2"}, {12, "C-1"}, {23, "B-1"}, {24, "C0"}, {127, "G8"}};
  for (const auto& row : rows) EXPECT_EQ(pitch_name(row.key), row.name) << row.key;
}

}  // namespace
}  // namespace peltrix
