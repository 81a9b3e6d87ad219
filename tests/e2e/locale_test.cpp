// What depends on the user's surroundings: the character set of the error
// messages follows the locale, and the ".MID" the program adds finds the
// song whatever the case of its extension on a file system that tells case
// apart.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_binary.h"
#include "builder/smf.h"

namespace peltrix::test {
namespace {

std::string one_note_song(int key) {
  return smf(0, 96, {TrackBuilder().note_on(0, 0, key, 100).note_off(96, 0, key).end()});
}

// The messages as a UTF-8 console shows them, written out here rather than
// taken from the program's table.
struct LocaleRow {
  const char* locale;
  std::string tail;  // the console text after the file names
};

TEST(Locale, MessagesFollowTheCharacterSetOfTheLocale) {
  const std::string sjis_open = error_tail(Msg::kOpen, "gone.MID");
  const std::string utf8_open = "\nERROR : 'gone.MID' が開けません。\n\n";
  const std::vector<LocaleRow> rows = {
      {"C", sjis_open},
      {"POSIX", sjis_open},
      {"C.UTF-8", utf8_open},
      {"C.utf8", utf8_open},
      {"xx_YY.UTF-8", sjis_open},  // not installed: the C locale stays
  };
  for (const LocaleRow& row : rows) {
    ScratchDir dir;
    ProcessResult r = run_peltrix({"gone"}, dir.path(), -1, row.locale);
    EXPECT_EQ(r.status, 2) << row.locale;
    EXPECT_EQ(r.out, console_prefix("gone.MID", "gone.s") + row.tail) << row.locale;
    EXPECT_TRUE(dir.entries().empty()) << row.locale;
  }
}

// Every message, in both character sets: the banner, names and usage are ASCII
// and the same in both.
TEST(Locale, EveryMessageInUtf8) {
  struct Row {
    std::string file;
    std::string utf8;
  };
  const std::vector<Row> rows = {
      {"", "'song.mid' が不正です。"},
      {smf(2, 96, {}), "'format_2' は扱えません。"},
      {smf(0, 0x8000, {}), "'timebase' が不正です。"},
      {smf(0, 96, {TrackBuilder().time_sig(0, 0, 2).end()}), "'time sign' が不正です。"},
      {smf(0, 96, {TrackBuilder().note_on(0, 0, 60, 100).end(10)}), "KEYOFFイベントが足りません。"},
  };
  for (const Row& row : rows) {
    ScratchDir dir;
    write_file(dir / "song.mid", row.file);
    ProcessResult c = run_peltrix({"song.mid"}, dir.path(), -1, "C");
    ProcessResult u = run_peltrix({"song.mid"}, dir.path(), -1, "C.UTF-8");
    EXPECT_EQ(c.status, 2) << row.utf8;
    EXPECT_EQ(u.status, 2) << row.utf8;
    const std::string head = console_prefix("song.mid", "song.s");
    EXPECT_EQ(u.out, head + "\nERROR : " + row.utf8 + "\n\n");
    ASSERT_EQ(c.out.substr(0, head.size()), head);
    EXPECT_NE(c.out, u.out);
  }
  ScratchDir dir;
  EXPECT_EQ(run_peltrix({}, dir.path(), -1, "C.UTF-8").out, usage_text());
  write_file(dir / "song.mid", one_note_song(60));
  ProcessResult ok = run_peltrix({"song.mid"}, dir.path(), -1, "C.UTF-8");
  EXPECT_EQ(ok.status, 0);
  EXPECT_EQ(ok.out, console_prefix("song.mid", "song.s") + track_line(1, 1) + completed_tail());
}

// `peltrix song` derives song.MID. Where no file has exactly that name, the
// one whose extension differs only in case is read; the console, the output
// name and the label stay as derived.
TEST(Extension, CaseOfTheAddedExtension) {
  struct Row {
    const char* what;
    std::vector<std::pair<std::string, int>> files;  // name, key of its one note
    int key;                                         // the key the output must hold; 0: refused
  };
  const std::vector<Row> rows = {
      {"exact name", {{"song.MID", 60}}, 60},
      {"lower case found", {{"song.mid", 62}}, 62},
      {"exact name preferred", {{"song.MID", 60}, {"song.mid", 62}}, 60},
      {"lower case before other spellings", {{"song.Mid", 64}, {"song.mid", 62}}, 62},
      {"other spelling", {{"song.mId", 65}}, 65},
      {"other spellings in byte order", {{"song.mId", 65}, {"song.Mid", 64}}, 64},
      {"only the extension's case", {{"Song.mid", 62}}, 0},
  };
  for (const Row& row : rows) {
    ScratchDir dir;
    for (const auto& [name, key] : row.files) write_file(dir / name, one_note_song(key));
    ProcessResult r = run_peltrix({"song"}, dir.path());
    const std::string head = console_prefix("song.MID", "song.s");
    if (row.key == 0) {
      EXPECT_EQ(r.status, 2) << row.what;
      EXPECT_EQ(r.out, head + error_tail(Msg::kOpen, "song.MID")) << row.what;
      continue;
    }
    EXPECT_EQ(r.status, 0) << row.what;
    EXPECT_EQ(r.out, head + track_line(1, 1) + completed_tail()) << row.what;
    const std::string out = read_file(dir / "song.s");
    const std::string key_name = row.key == 60 ? "Cn3 " : row.key == 62 ? "Dn3 " : row.key == 64 ? "En3 " : "Fn3 ";
    EXPECT_NE(out.find("N24   , " + key_name), std::string::npos) << row.what;
    EXPECT_NE(out.find("\t.global\tsong\r\n"), std::string::npos) << row.what;
  }
}

// An extension the user typed is taken as typed; the folder in front of a
// name is searched for the other spellings.
TEST(Extension, TypedExtensionIsNotLookedFor) {
  ScratchDir dir;
  write_file(dir / "song.mid", one_note_song(60));
  ProcessResult r = run_peltrix({"song.MID"}, dir.path());
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, console_prefix("song.MID", "song.s") + error_tail(Msg::kOpen, "song.MID"));

  ScratchDir nested;
  std::filesystem::create_directory(nested / "sub");
  write_file(nested / "sub/tune.mid", one_note_song(60));
  ProcessResult s = run_peltrix({"sub/tune"}, nested.path());
  EXPECT_EQ(s.status, 0);
  EXPECT_EQ(s.out, console_prefix("sub/tune.MID", "sub/tune.s") + track_line(1, 1) + completed_tail());
  EXPECT_TRUE(file_exists(nested / "sub/tune.s"));
}

}  // namespace
}  // namespace peltrix::test
