// Assembler check for converted songs; see asm_check.h.
#include "support/asm_check.h"

#include "support/run_binary.h"

namespace peltrix::test {

namespace {

// Appended to both "cannot run" failures, which mean the tool could not be started at all, not
// that it rejected the input.
const char kInstallHint[] = " (install binutils-arm-none-eabi)";

}  // namespace

::testing::AssertionResult assembles(const std::string& dir, const std::string& asm_file) {
  // The -I directory lets the song's .include "SeqMacro.s" resolve to the test copy. The object
  // goes to x.o in `dir`, the same relative name nm reads below.
  const std::string include_dir = std::string(PELTRIX_TESTS_DIR) + "/asm";
  ProcessResult as = run_process({"arm-none-eabi-as", "-I", include_dir, "-o", "x.o", asm_file}, dir);
  if (!as.started) {
    return ::testing::AssertionFailure() << "cannot run arm-none-eabi-as" << kInstallHint;
  }
  // Any output counts as a failure, so a warning fails the check even when the status is 0.
  if (as.status != 0 || !as.out.empty() || !as.err.empty()) {
    return ::testing::AssertionFailure() << "arm-none-eabi-as " << asm_file << " exited with " << as.status
                                         << ":\n" << as.out << as.err;
  }
  // -u lists only undefined symbols, so empty output means every name the song uses is defined by
  // the macro file or the song itself.
  ProcessResult nm = run_process({"arm-none-eabi-nm", "-u", "x.o"}, dir);
  if (!nm.started) {
    return ::testing::AssertionFailure() << "cannot run arm-none-eabi-nm" << kInstallHint;
  }
  if (nm.status != 0 || !nm.err.empty()) {
    return ::testing::AssertionFailure() << "arm-none-eabi-nm exited with " << nm.status << ":\n" << nm.err;
  }
  if (!nm.out.empty()) {
    return ::testing::AssertionFailure() << asm_file << " uses undefined symbols:\n" << nm.out;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace peltrix::test
