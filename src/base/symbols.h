// What the assembler takes as a symbol, where every label and symbol of the
// song text begins with the song's label: one rule for the converter's
// labels, its warnings and the renderer's reading of the text.
#pragma once

#include <string>
#include <string_view>

namespace peltrix {

// The first byte of a two-byte Shift-JIS character, whose second byte can
// be any of '@' to '~': names are split with such characters kept whole.
bool sjis_lead_byte(unsigned char c);

// A symbol holds letters, digits, '_', '.', '$' and any byte from 0x80 on
// (the assembler reads those as letters), and does not start with a digit.
// A two-byte Shift-JIS character is one character: it assembles where its
// second byte does, which rules out the characters whose second byte is
// '@', '[', '\\' and the like (ソ, ー).
bool symbol_byte(unsigned char c);
// Why `name` is no symbol ("a blank cannot stand in a symbol"), or "" when
// it is one.
std::string symbol_fault(std::string_view name);
// `name` made a symbol: each character that cannot stand in one becomes
// '_', and a '_' goes before a leading digit (an empty name is "_"). A
// name that is a symbol already comes back as it is.
std::string as_symbol(std::string_view name);

}  // namespace peltrix
