// Measures the editable export on many songs: random songs built here (every
// controller number, markers, tempo and metre changes, tempo changes inside
// bars that repeat, bends with their low
// byte, several chunks and channels, any division), each converted with a
// run of option sets, exported, and converted back with the printed words.
// Prints how many texts came back byte for byte, how many the export refused
// as the preview does (a text the assembler refuses: a label the converter
// wrote twice, which it warns of), and the first of those that did not.
// Then each export that came back is saved again as sequencers save it
// (builder/resave.h) and converted with --edited: per kind of save, how
// many texts came back, how many differ with each difference told, and how
// many differ with only the text's first difference told (nothing in the
// file was found to make it).
//   peltrix_edit_roundtrip [SONGS [FIRST_SEED [DIR]]]
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "builder/resave.h"
#include "builder/smf.h"
#include "edit/edited.h"
#include "peltrix/peltrix.h"
#include "edit/export.h"
#include "text/song.h"
#include "support/score.h"

namespace {

using namespace peltrix;
using namespace peltrix::test;

std::string random_song(uint32_t seed) {
  std::mt19937 rng(seed);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const int division = std::vector<int>{24, 48, 96, 120, 192, 480, 960, 7, 100, 35}[static_cast<size_t>(pick(0, 9))];
  const bool narrow = pick(0, 1);  // keys close together: notes of one key overlap and coincide
  const uint32_t bar = static_cast<uint32_t>(division) * 4;
  const uint32_t bars = static_cast<uint32_t>(pick(2, 24));
  const uint32_t end = bars * bar + static_cast<uint32_t>(pick(0, division));
  auto tick = [&]() { return static_cast<uint32_t>(pick(0, static_cast<int>(end) - 1)); };
  // On the beat or off it: repeated material makes patterns.
  auto beat = [&]() {
    return pick(0, 2) ? static_cast<uint32_t>(pick(0, static_cast<int>(bars * 8) - 1)) * bar / 8 : tick();
  };

  Score c;
  c.time_sig(0, 4, 2).tempo(0, static_cast<uint32_t>(pick(200000, 1200000)));
  const char* marks[] = {"[", "][", "]", ":", "[A", "]x"};
  for (int i = pick(0, 6); i > 0; --i) c.text(pick(0, 1) ? (tick() / bar) * bar : tick(), marks[pick(0, 5)]);
  for (int i = pick(0, 4); i > 0; --i) c.tempo(tick(), static_cast<uint32_t>(pick(150000, 2000000)));
  const int sigs[][2] = {{3, 2}, {6, 3}, {7, 3}, {2, 1}, {5, 2}, {4, 2}, {9, 3}};
  for (int i = pick(0, 3); i > 0; --i) {
    const int* s = sigs[pick(0, 6)];
    c.time_sig(pick(0, 1) ? (tick() / bar) * bar : tick(), s[0], s[1]);
  }
  // Tempo changes at one place of every other bar, or of every bar, so that
  // bars that repeat carry them into their pattern calls.
  if (pick(0, 1)) {
    const uint32_t at = pick(0, 1) ? 0 : static_cast<uint32_t>(pick(0, 7)) * bar / 8;
    const uint32_t every = static_cast<uint32_t>(pick(1, 2));
    const uint32_t a = static_cast<uint32_t>(pick(300000, 700000)), b = static_cast<uint32_t>(pick(300000, 700000));
    for (uint32_t k = 0; k < bars; ++k) c.tempo(k * bar + at, k % (2 * every) < every ? a : b);
  }
  std::vector<std::string> chunks = {c.track(end)};

  const int nchunks = pick(1, 4);
  for (int k = 0; k < nchunks; ++k) {
    Score s;
    const int channels = pick(1, 3);
    for (int j = 0; j < channels; ++j) {
      const int ch = pick(0, 15);
      // A bar of material repeated in a few places.
      const uint32_t motif_len = static_cast<uint32_t>(pick(2, 8));
      std::vector<std::pair<uint32_t, int>> motif;
      for (uint32_t i = 0; i < motif_len; ++i) motif.push_back({static_cast<uint32_t>(pick(0, 7)) * bar / 8, pick(36, 84)});
      for (uint32_t b = 0; b < bars; ++b) {
        if (pick(0, 2) == 0) continue;
        for (auto [at, key] : motif) s.note(b * bar + at, key, bar / 8 - 2, 100, ch);
      }
      for (int i = pick(1, 30); i > 0; --i) {
        const uint32_t t = beat();
        const uint32_t len = static_cast<uint32_t>(pick(0, 3) ? pick(1, division * 2) : pick(1, division * 12));
        const int key = narrow ? pick(60, 63) : pick(0, 127);
        if (t + len < end) s.note(t, key, len, pick(1, 127), ch);
        if (pick(0, 5) == 0) s.blip(t, key, pick(1, 127), ch);
      }
      for (int i = pick(0, 30); i > 0; --i) {
        const uint32_t t = beat();
        const int num = pick(0, 127);
        s.ctrl(t, num, pick(0, 127), ch);
        if (pick(0, 4) == 0) s.ctrl(t, pick(0, 1) ? num : pick(0, 40), pick(0, 127), ch);  // two at one tick
      }
      for (int i = pick(0, 8); i > 0; --i) s.ctrl(beat(), pick(12, 17), pick(0, 90), ch);
      for (int i = pick(0, 4); i > 0; --i) s.ctrl(beat(), 30, std::vector<int>{4, 7, 100, 101}[static_cast<size_t>(pick(0, 3))], ch);
      for (int i = pick(0, 6); i > 0; --i) s.raw(beat(), bytes({0xE0 | ch, pick(0, 127), pick(0, 127)}));
      for (int i = pick(0, 3); i > 0; --i) s.program(beat(), pick(0, 127), ch);
    }
    chunks.push_back(s.track(end));
  }
  if (pick(0, 3) == 0) {  // format 0: one chunk holds it all
    Score all = c;
    for (int i = pick(1, 40); i > 0; --i) {
      const uint32_t t = beat(), len = static_cast<uint32_t>(pick(1, division));
      if (t + len < end) all.note(t, pick(30, 90), len, 90, pick(0, 3));
    }
    for (int i = pick(0, 10); i > 0; --i) all.ctrl(beat(), pick(0, 127), pick(0, 127), pick(0, 3));
    return smf(0, division, {all.track(end)});
  }
  return smf(1, division, chunks);
}

// The middle note of the last chunk that has notes, a key higher (a key
// lower at the top), its end with it.
std::string one_note_edited(const std::string& file) {
  Chunks c = take_apart(file);
  for (size_t t = c.tracks.size(); t-- > 0;) {
    std::vector<size_t> ons;
    for (size_t i = 0; i < c.tracks[t].size(); ++i) {
      const std::string& b = c.tracks[t][i].bytes;
      if ((uint8_t(b[0]) & 0xF0) == 0x90 && b[2] != 0) ons.push_back(i);
    }
    if (ons.empty()) continue;
    std::string& on = c.tracks[t][ons[ons.size() / 2]].bytes;
    const char key = on[1], to = key == 127 ? 126 : static_cast<char>(key + 1);
    on[1] = to;
    for (size_t i = ons[ons.size() / 2] + 1; i < c.tracks[t].size(); ++i) {
      std::string& b = c.tracks[t][i].bytes;
      const int kind = uint8_t(b[0]) & 0xF0;
      if (b[0] == static_cast<char>(0x80 | (on[0] & 0x0F)) || (kind == 0x90 && b[0] == on[0] && b[2] == 0)) {
        if (b[1] != key) continue;
        b[1] = to;
        break;
      }
    }
    break;
  }
  return put_together(c);
}

const char* kind_name(size_t k) {
  return k < std::size(kEverySave) ? save_name(kEverySave[k]) : "a note edited after repeats removed";
}

}  // namespace

int main(int argc, char** argv) {
  const int songs = argc > 1 ? std::atoi(argv[1]) : 200;
  const uint32_t first = argc > 2 ? static_cast<uint32_t>(std::atoi(argv[2])) : 1;
  const std::vector<std::vector<std::string>> option_sets = {
      {}, {"-X"}, {"-E"}, {"-N"}, {"-B"}, {"-X", "-E", "-B"}, {"--sustain", "--close-notes"}, {"--expression", "--bend-range"}};
  int texts = 0, same = 0, refused = 0, unreadable = 0;
  Converter converter;
  struct Saved {
    int same = 0, told = 0, first_only = 0, failed = 0;
  };
  // Every kind of save, then one edit on top of a save: the middle note of
  // the last chunk a key higher, which must be told.
  const size_t kinds = std::size(kEverySave) + 1;
  std::vector<Saved> saved(kinds);
  for (int i = 0; i < songs; ++i) {
    const std::string midi = random_song(first + static_cast<uint32_t>(i));
    for (const auto& opts : option_sets) {
      std::vector<std::string> words = {"in.mid", "song.s"};
      words.insert(words.end(), opts.begin(), opts.end());
      Settings settings;
      settings_from_words(words, settings);
      StringSink text;
      if (converter.convert(midi.data(), midi.size(), settings, text).status != 0) {
        ++refused;
        continue;
      }
      ++texts;
      render::EditExport e;
      try {
        e = render::export_for_editing(text.text, "song.s", "edit.mid");
      } catch (const Error& err) {
        // A text the assembler refuses (the converter warned of it), which
        // the preview refuses alike: the first is shown.
        if (unreadable++ == 0)
          std::printf("seed %u: line %d: %s (refused as the preview refuses it)\n", first + static_cast<uint32_t>(i),
                      err.line, err.what.c_str());
        continue;
      }
      Settings back_settings;
      settings_from_words(e.words, back_settings);
      StringSink back;
      const bool ok = converter.convert(e.midi.data(), e.midi.size(), back_settings, back).status == 0 &&
                      back.text == text.text;
      if (ok) {
        ++same;
        for (size_t k = 0; k < kinds; ++k) {
          const bool edit = k == std::size(kEverySave);
          const std::string file = edit ? one_note_edited(resave(e.midi, Save::kRedundantRemoved))
                                        : resave(e.midi, kEverySave[k]);
          render::EditedMatch m;
          std::string why;
          StringSink again;
          bool matched = true;
          try {
            m = render::match_edited(file, text.text, "song.s");
          } catch (const Error& e) {
            matched = false;
            why = e.what;
          }
          const Outcome o = matched ? converter.convert(m.midi.data(), m.midi.size(), back_settings, again) : Outcome{};
          if (!matched || o.status != 0) {
            if (saved[k].failed++ == 0)
              std::printf("seed %u, %s: %s\n", first + static_cast<uint32_t>(i), kind_name(k),
                          matched ? o.message.c_str() : why.c_str());
            continue;
          }
          const std::vector<std::string> notes = render::edited_notes(m, text.text, again.text);
          if (again.text == text.text) {
            ++saved[k].same;
          } else if (m.notes.empty()) {
            ++saved[k].first_only;
          } else if (saved[k].told++ == 0 && (edit || kEverySave[k] != Save::kEndsBarLater)) {
            std::printf("seed %u, %s: %s\n", first + static_cast<uint32_t>(i), kind_name(k), notes.front().c_str());
          }
        }
        continue;
      }
      if (argc > 3) {  // the files of the first song that did not come back
        const std::string dir = argv[3];
        for (auto [name, bytes] : {std::pair{"/in.mid", &midi}, {"/song.s", &text.text}, {"/edit.mid", &e.midi},
                                   {"/back.s", &back.text}}) {
          if (std::FILE* f = std::fopen((dir + name).c_str(), "wb")) {
            std::fwrite(bytes->data(), 1, bytes->size(), f);
            std::fclose(f);
          }
        }
        argc = 3;
      }
      std::string o;
      for (const std::string& w : opts) o += " " + w;
      std::printf("seed %u [%s ]: %s\n", first + static_cast<uint32_t>(i), o.c_str(),
                  e.warnings.empty() ? "(no warning)" : e.warnings.front().what.c_str());
    }
  }
  std::printf("%d songs, %d texts (%d conversions refused): %d came back byte for byte, %d were refused as the "
              "preview refuses them, %d did not\n",
              songs, texts, refused, same, unreadable, texts - same - unreadable);
  std::printf("saved again, then converted with --edited (of the %d that came back):\n", same);
  std::printf("%-40s %8s %8s %12s %8s\n", "save", "same", "told", "first only", "failed");
  for (size_t k = 0; k < kinds; ++k)
    std::printf("%-40s %8d %8d %12d %8d\n", kind_name(k), saved[k].same, saved[k].told, saved[k].first_only,
                saved[k].failed);
  return same + unreadable == texts ? 0 : 1;
}
