// Every option of the renderer, stated once: its spelling, its argument and
// range, the word that stands for its value, its help lines and the part of
// the request it sets. The parser, the usage text and --help, the manual's
// check and the page's controls follow from this table; adding an option is
// one row here plus what it does. It has the shape of the converter's
// option table (base/option_table.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/option_table.h"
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
  int loops = 0;
};

enum class RenderOptionId : uint8_t { kOutput, kSvg, kCompare, kSustain, kLoops, kEdit, kHelp, kVersion };

struct RenderOptionRow {
  RenderOptionId id;
  // A classic option: its letter after '-'. 0 for a long option.
  char letter;
  // A long option: its name after "--", its value after '=' or as the next word.
  std::string_view name;
  OptionArg arg;  // kNone (a switch), kFile (a file name), kCount (a number within lo to hi)
  int32_t lo;
  int32_t hi;
  std::string_view value;  // the word for the value in the usage text: "OUTPUT.mid", "N"
  // What the option does, as --help shows it: lines split at '\n'; "{hi}"
  // stands for the highest value.
  std::string_view help;
  std::string_view caption;  // the short caption of the option's control on the page; empty: none
  // What it sets: a file name, a switch or a number of the request.
  std::string Request::*file;
  bool Request::*flag;
  int Request::*count;
};

inline constexpr RenderOptionRow kRenderOptionTable[] = {
    {RenderOptionId::kOutput, 'o', "", OptionArg::kFile, 0, 0, "OUTPUT.mid", "the MIDI file to write", "",
     &Request::output, nullptr, nullptr},
    {RenderOptionId::kSvg, 0, "svg", OptionArg::kFile, 0, 0, "PICTURE.svg", "also draw the song as a piano roll", "",
     &Request::svg, nullptr, nullptr},
    {RenderOptionId::kCompare, 0, "compare", OptionArg::kFile, 0, 0, "ORIGINAL.mid",
     "draw the notes of the converted MIDI file beneath", "", &Request::compare, nullptr, nullptr},
    {RenderOptionId::kSustain, 0, "sustain", OptionArg::kNone, 0, 0, "",
     "draw them with the sustain pedal applied, as peltrix --sustain\nconverts them", "", nullptr, &Request::sustain,
     nullptr},
    {RenderOptionId::kLoops, 0, "loops", OptionArg::kCount, 0, kMaxLoops, "N",
     "take each GOTO N times before passing over it\n(default 0: the song plays once, top to bottom; at most {hi})",
     "Loops", nullptr, nullptr, &Request::loops},
    {RenderOptionId::kEdit, 0, "edit", OptionArg::kFile, 0, 0, "EDIT.mid",
     "write the song as a MIDI file to edit instead, and print\nthe peltrix command that converts it back to INPUT", "",
     &Request::edit, nullptr, nullptr},
    {RenderOptionId::kHelp, 0, "help", OptionArg::kNone, 0, 0, "", "show this text", "", nullptr, nullptr, nullptr},
    {RenderOptionId::kVersion, 0, "version", OptionArg::kNone, 0, 0, "", "show the version", "", nullptr, nullptr,
     nullptr},
};

const RenderOptionRow& render_option(RenderOptionId id);
// "-o" or "--svg".
std::string render_option_flag(const RenderOptionRow& row);
// The row spelled `word` exactly, or null.
const RenderOptionRow* render_option_spelled(std::string_view word);
// The option lines of --help and of the usage text, from the table.
std::string render_option_lines();

}  // namespace peltrix::render
