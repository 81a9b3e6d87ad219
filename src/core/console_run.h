// One run of the command as its console shows it, whatever holds the files:
// the banner, the two file names, the track lines and the completion line or
// the framed message, each piece handed over as soon as the command prints
// it. The front end supplies the step that opens its files and converts; the
// command line and the page in the browser both run through here, so they
// show the same text for the same words and song.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/messages.h"
#include "peltrix/peltrix.h"

namespace peltrix {

// Opens what the run reads and writes and converts it; a failure may come
// back as an Outcome or be thrown as an Error.
using ConvertStep = std::function<Outcome(Converter&, const Settings&)>;
using ConsolePrint = std::function<void(std::string_view)>;

// `argv[0]` is the program name. `settings` is filled from the words; the
// outcome carries the status, the message and the diagnostics of the run
// (its console text is what went to `print`).
Outcome run_console(int argc, char** argv, Charset charset, Converter& converter, Settings& settings,
                    const ConvertStep& convert, const ConsolePrint& print);

// Ends the run as one that cannot read the song text --edited names, for
// the system's reason `err` (an errno).
[[noreturn]] void cannot_read_edited(const std::string& name, int err);

}  // namespace peltrix
