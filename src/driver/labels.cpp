/*
 * Spells each kind of label suffix and reads a suffix back by trying every kind's spelling against
 * it, so reading accepts exactly what writing produces; put_label and label build the whole
 * "<lbl>_<track><suffix>" into a stream or a string, and label_in_track drops the suffix's leading
 * underscore for messages.
 */
#include "driver/labels.h"

namespace peltrix {

std::string label_suffix(LabelKind kind, uint32_t n) {
  switch (kind) {
    case LabelKind::kTrack: return "";
    case LabelKind::kBlock: return "_B" + std::to_string(n);
    case LabelKind::kLabel: return "_L" + std::to_string(n);
    case LabelKind::kLoop: return "_LOOP";
    case LabelKind::kPattern: break;
  }
  std::string digits = std::to_string(n);
  // Pads pattern numbers to three digits: 12 gives "_012", while 1234 stays "_1234".
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  return "_" + digits;
}

bool read_label_suffix(std::string_view s, LabelKind& kind, uint32_t& n) {
  // The number after the suffix's letters; the suffix must then be exactly
  // the one label_suffix spells for it.
  size_t digits = s.size();
  while (digits > 0 && s[digits - 1] >= '0' && s[digits - 1] <= '9') --digits;
  n = 0;
  // Nine digits at most keep n within uint32_t.
  if (s.size() - digits > 9) return false;
  for (size_t i = digits; i < s.size(); ++i) n = n * 10 + static_cast<uint32_t>(s[i] - '0');
  for (LabelKind k : {LabelKind::kTrack, LabelKind::kBlock, LabelKind::kLabel, LabelKind::kLoop, LabelKind::kPattern}) {
    // Track and loop suffixes carry no number, so they are compared as spelled with 0; a padded
    // "_B07" reads 7 but fails, since "_B7" is spelled.
    const uint32_t number = k == LabelKind::kTrack || k == LabelKind::kLoop ? 0 : n;
    if (label_suffix(k, number) == s) {
      kind = k;
      n = number;
      return true;
    }
  }
  return false;
}

TextOut& put_label(TextOut& o, std::string_view lbl, uint32_t track, LabelKind kind, uint32_t n) {
  return o.str(lbl).chr('_').u(track).str(label_suffix(kind, n));
}

std::string label(std::string_view lbl, uint32_t track, LabelKind kind, uint32_t n) {
  return std::string(lbl) + "_" + std::to_string(track) + label_suffix(kind, n);
}

std::string label_in_track(LabelKind kind, uint32_t n) {
  const std::string s = label_suffix(kind, n);
  // The track's empty suffix stays empty; "_B2" becomes "B2".
  return s.empty() ? s : s.substr(1);
}

}  // namespace peltrix
