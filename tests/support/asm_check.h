// Assembles a converted song with the ARM GNU assembler against the test copy
// of SeqMacro.s (tests/asm/), so a misspelt command, note or label name in the
// output shows up as an undefined symbol or an assembler message.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace peltrix::test {

// Runs `arm-none-eabi-as -I <tests/asm> -o x.o <asm_file>` in `dir`, then
// `arm-none-eabi-nm -u x.o`. Succeeds only when the assembler prints nothing,
// exits with 0 and the object refers to no undefined symbol. A missing
// assembler is a failure, not a skip.
::testing::AssertionResult assembles(const std::string& dir, const std::string& asm_file);

}  // namespace peltrix::test
