// The spellings of the labels and symbols a song text defines, stated once.
// Every one begins with the song's label: the symbols "<label>_mvl" and the
// like, the track label "<label>_<track>", and within a track its block
// labels "_B<n>", its controller 17 labels "_L<n>", its loop label "_LOOP"
// and its pattern labels "_<nnn>" (three digits at least).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/text_out.h"

namespace peltrix {

enum class LabelKind : uint8_t {
  kTrack,    // the track itself: where its song header entry points
  kBlock,    // B<n>: where block n starts (markers count from 1)
  kLabel,    // L<n>: written by controller 17 with the value n
  kLoop,     // LOOP: written by controller 30 with the loop start
  kPattern,  // <nnn>: a pattern's definition, numbered by its bar
};

// The label's part after "<label>_<track>": "", "_B2", "_L3", "_LOOP", "_012".
std::string label_suffix(LabelKind kind, uint32_t n);
// The other way: what a suffix names and its number; false when
// label_suffix spells no label so.
bool read_label_suffix(std::string_view suffix, LabelKind& kind, uint32_t& n);
// The whole label.
TextOut& put_label(TextOut& o, std::string_view lbl, uint32_t track, LabelKind kind, uint32_t n = 0);
std::string label(std::string_view lbl, uint32_t track, LabelKind kind, uint32_t n = 0);
// The label as a message names it within its track: "L3", "B2", "LOOP".
std::string label_in_track(LabelKind kind, uint32_t n);

// The symbols of the song's settings, each "<label>" and its suffix.
inline constexpr std::string_view kGroupSymbol = "_grp";
inline constexpr std::string_view kPrioritySymbol = "_pri";
inline constexpr std::string_view kReverbSymbol = "_rev";
inline constexpr std::string_view kVolumeSymbol = "_mvl";
inline constexpr std::string_view kKeySymbol = "_key";
inline constexpr std::string_view kClockSymbol = "_tbs";
inline constexpr std::string_view kGateSymbol = "_exg";
inline constexpr std::string_view kCompressSymbol = "_cmp";
// Defined (as 1) only in a text made with note ends kept where they fall.
inline constexpr std::string_view kEndsSymbol = "_end";

// What the settings' symbols are defined as: the voice group as this name
// and three digits at least ("voicegroup005"), reverb as this name plus the
// number ("reverb_set+40"); and the words of the text's comments that other
// readers find: the track heading's channel ("(Midi-Chn.3)") and the song
// header's block count.
inline constexpr std::string_view kVoiceGroupName = "voicegroup";
inline constexpr std::string_view kReverbName = "reverb_set";
inline constexpr std::string_view kChannelHeading = "Midi-Chn.";
inline constexpr std::string_view kBlockCountComment = "NumBlks";

// Names the driver's macro file defines, which the text uses without
// defining them: full volume, which VOL's operand is scaled by, and the
// centre of a signed operand (PAN, TUNE, BEND).
inline constexpr std::string_view kFullVolumeName = "mxv";
inline constexpr int kFullVolume = 127;
inline constexpr std::string_view kCentreName = "c_v";

}  // namespace peltrix
