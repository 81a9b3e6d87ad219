/*
 * Throws the shared error record, carrying its message and line number.
 */
#include "text/error.h"

namespace peltrix::render {

void fail(int32_t line, std::string what) {
  Error e;
  e.what = std::move(what);
  e.line = line;
  throw e;
}

}  // namespace peltrix::render
