#include "render/render_options.h"

namespace peltrix::render {

// Where the help text starts on an option's line.
constexpr size_t kHelpColumn = 26;

const RenderOptionRow& render_option(RenderOptionId id) {
  for (const RenderOptionRow& r : kRenderOptionTable)
    if (r.id == id) return r;
  return kRenderOptionTable[0];
}

std::string render_option_flag(const RenderOptionRow& row) {
  return row.letter ? std::string{'-', row.letter} : "--" + std::string(row.name);
}

const RenderOptionRow* render_option_spelled(std::string_view word) {
  for (const RenderOptionRow& r : kRenderOptionTable)
    if (render_option_flag(r) == word) return &r;
  return nullptr;
}

std::string render_option_lines() {
  std::string lines;
  for (const RenderOptionRow& r : kRenderOptionTable) {
    std::string head = "  " + render_option_flag(r);
    if (!r.value.empty()) head += " " + std::string(r.value);
    std::string help(r.help);
    if (const size_t at = help.find("{hi}"); at != std::string::npos) help.replace(at, 4, std::to_string(r.hi));
    head.resize(std::max(head.size() + 2, kHelpColumn), ' ');
    // Each further line of the help starts at the help column.
    for (size_t nl = help.find('\n'); nl != std::string::npos; nl = help.find('\n', nl + 1 + kHelpColumn))
      help.insert(nl + 1, kHelpColumn, ' ');
    lines += head + help + "\n";
  }
  return lines;
}

}  // namespace peltrix::render
