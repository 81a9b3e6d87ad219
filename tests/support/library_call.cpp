/*
 * Runs one in-memory conversion through the library, with the settings parsed from the words.
 */
#include "support/library_call.h"

namespace peltrix::test {

Outcome convert_words(Converter& c, const std::vector<std::string>& words, const std::string& midi,
                      std::string& text, Charset cs) {
  Settings s;
  s.charset = cs;
  Outcome o = settings_from_words(words, s);
  if (o.status != 0) return o;
  StringSink sink;
  o = c.convert(midi.data(), midi.size(), s, sink);
  // Copied even when the conversion fails. A failure of the words returns earlier and leaves
  // `text` untouched.
  text = sink.text;
  return o;
}

}  // namespace peltrix::test
