// Every option of the renderer, stated once: its spelling, its argument and
// range, the word that stands for its value, its help lines and the part of
// the request it sets. The parser, the usage text and --help, the manual's
// check and the page's controls follow from these rows, read by the one
// option engine (base/option_engine.h) under the renderer's own rules:
// every option spelled exactly, none given twice. Adding an option is one
// row here plus what it does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/option_engine.h"
#include "play/play.h"

namespace peltrix::render {

// The command line's words, read.
struct Request {
  std::string input;
  std::string output;
  std::string svg;
  std::string compare;
  std::string edit;      // the editable MIDI file, written instead of the preview
  bool sustain = false;  // the original's notes held by its pedal
  int32_t loops = 0;
};

enum class RenderOptionId : uint8_t { kOutput, kSvg, kCompare, kSustain, kLoops, kEdit, kHelp, kVersion };

// The renderer's rows, each pointing at the part of `req` it sets.
std::vector<Option> render_options(Request& req);
// The rows over a request of their own, for what asks about an option.
const std::vector<Option>& render_table();
const OptionRules& render_rules();

const Option& render_option(RenderOptionId id);
// "-o" or "--svg".
std::string render_option_flag(RenderOptionId id);
// The option lines of --help and of the usage text.
std::string render_option_lines(const std::vector<Option>& rows = render_table());

}  // namespace peltrix::render
