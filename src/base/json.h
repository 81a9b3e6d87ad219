// How a text is written as a JSON string, for what describes itself to the
// page: quotes, backslashes and control characters escaped, every other
// byte as it stands (the texts are UTF-8 or plain ASCII).
#pragma once

#include <string>
#include <string_view>

namespace peltrix {

inline std::string json_string(std::string_view s) {
  std::string q = "\"";
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      q += '\\';
      q += c;
    } else if (c == '\n') {
      q += "\\n";
    } else if (u < 0x20) {
      static const char kHex[] = "0123456789abcdef";
      q += "\\u00";
      q += kHex[u >> 4];
      q += kHex[u & 15];
    } else {
      q += c;
    }
  }
  return q + '"';
}

}  // namespace peltrix
