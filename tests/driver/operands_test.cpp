// An operand is written and read back through one description of its
// spelling: what the writer writes, the export reads back to its value, and
// a text spelled otherwise is not taken for it.
#include <gtest/gtest.h>

#include <string>

#include "base/text_out.h"
#include "driver/operands.h"
#include "peltrix/io.h"

namespace peltrix::test {
namespace {

std::string written(Operands form, int32_t value) {
  StringSink sink;
  TextOut t(&sink);
  write_operand(t, form, value, "song");
  t.flush();
  return sink.text;
}

TEST(Operands, WrittenAndReadByOneSpelling) {
  struct Row {
    Operands form;
    int32_t value;
    const char* text;
    const char* value_text;
  } rows[] = {
      {Operands::kVolume, 100, "100*song_mvl/mxv", "100"},
      {Operands::kTempo, 75, "75*song_tbs/2", "75"},
      {Operands::kCentred, 61, "c_v-3", "-3"},
      {Operands::kCentred, 64, "c_v+0", "+0"},
      {Operands::kKeyShift, 0, "song_key+0", "+0"},
      {Operands::kKeyShift, -2, "song_key-2", "-2"},
      {Operands::kNumber, 5, "5", "5"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(written(r.form, r.value), r.text);
    std::string_view v;
    ASSERT_TRUE(operand_value(r.text, r.form, "song", v)) << r.text;
    EXPECT_EQ(v, r.value_text);
  }
  // Spelled otherwise: another label, another symbol, no value, no sign.
  for (const auto& [form, text] : {std::pair{Operands::kVolume, "100*tune_mvl/mxv"},
                                   std::pair{Operands::kVolume, "100*song_tbs/2"},
                                   std::pair{Operands::kTempo, "*song_tbs/2"},
                                   std::pair{Operands::kKeyShift, "song_key2"},
                                   std::pair{Operands::kCentred, "c_v"}}) {
    std::string_view v;
    EXPECT_FALSE(operand_value(text, form, "song", v)) << text;
  }
}

}  // namespace
}  // namespace peltrix::test
