#include "text/error.h"

namespace peltrix::render {

void fail(int32_t line, std::string what) { throw RenderError{line, std::move(what), "", 2}; }

}  // namespace peltrix::render
