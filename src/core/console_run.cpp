#include "core/console_run.h"

#include <cstring>
#include <string>

#include "core/diagnostics.h"

namespace peltrix {

Outcome run_console(int argc, char** argv, Charset charset, Converter& converter, Settings& settings,
                    const ConvertStep& convert, const ConsolePrint& print) {
  settings.charset = charset;
  // Reading the words prints nothing, so the banner still comes first,
  // except before the one line of --version.
  Outcome o = settings_from_args(argc, argv, settings);
  if (!o.version) print(std::string("\n") + kBanner);
  if (o.help || o.version) {
    print(o.text);
    o.status = 0;
    return o;
  }
  // What reading the words had to say comes before what the run says.
  const std::string read_notes = o.status == 0 ? o.diagnostics : "";
  if (o.status == 0) o = converter.reserve(charset);
  if (o.status == 0) {
    print("\nInput  = " + settings.names.fn1 + "\n");
    print("Output = " + settings.names.fn2 + "\n\n");
    try {
      o = convert(converter, settings);
      print(o.console);
    } catch (const Error& e) {
      o = failure_outcome(e, charset, &settings.names);
    }
  }
  if (o.status == 0) {
    print(std::string("\n") + kCompleted);
  } else {
    print(o.text);
  }
  o.diagnostics = read_notes + o.diagnostics;
  return o;
}

void cannot_read_edited(const std::string& name, int err) {
  fatal(Msg::kOpen, name.c_str(),
        std::string("cannot open the song text the MIDI file was exported from: ") + std::strerror(err));
}

}  // namespace peltrix
