// The report of a conversion (peltrix/report.h) in words a musician reads:
// per output track the notes changed, grouped where many of one kind come in
// a row, the starts moved, the controllers left out and the bytes; then the
// song's bytes and what compression saved.
#pragma once

#include <string>

#include "peltrix/peltrix.h"

namespace peltrix {

std::string report_text(const Report& report, const Settings& settings);

}  // namespace peltrix
