// How a text is written as a JSON string, for what describes itself to the
// page: quotes and backslashes escaped, every other byte as it stands (the
// texts are UTF-8 or plain ASCII).
#pragma once

#include <string>
#include <string_view>

namespace peltrix {

inline std::string json_string(std::string_view s) {
  std::string q = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') q += '\\';
    q += c;
  }
  return q + '"';
}

}  // namespace peltrix
