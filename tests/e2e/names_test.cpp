// Songs named as composers name them, and a command line that helps with a
// mistyped option: the label a file name gives always assembles, and a word
// that was likely meant as another option is told so.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder/smf.h"
#include "support/asm_check.h"
#include "support/run_binary.h"

namespace peltrix::test {
namespace {

std::string song() {
  return smf(1, 96, {TrackBuilder().time_sig(0, 4, 2).tempo(0, 500000).end(),
                     TrackBuilder().note_on(0, 0, 60, 100).note_off(96, 0, 60).end()});
}

// The label of the song header: the word after ".global".
std::string global_label(const std::string& text) {
  const size_t at = text.find("\t.global\t");
  if (at == std::string::npos) return "";
  const size_t from = at + 9;
  return text.substr(from, text.find('\r', from) - from);
}

// A name of the output file gives a label that the assembler takes and the
// renderer reads; a label given with -L is used as typed, and told when it
// would not assemble.
TEST(Names, EveryFileNameGivesALabelThatAssembles) {
  // Shift-JIS: 曲 (8B C8) and ア (83 41) end in bytes a symbol holds; ー
  // (81 5B) and ソ (83 5C) end in '[' and '\'.
  const std::string kyoku = "\x8B\xC8", a = "\x83\x41", bar = "\x81\x5B", so = "\x83\x5C";
  struct Row {
    const char* what;
    std::string output;  // the output's name, or "" with `label_option`
    std::string label_option;
    std::string label;  // written in the text
    std::string err;    // what standard error says
    bool assembles;
  };
  const Row rows[] = {
      {"already valid", "battle_theme.s", "", "battle_theme", "", true},
      {"spaces", "Battle Theme v2.s", "", "Battle_Theme_v2",
       "peltrix: Battle Theme v2.s: warning: label \"Battle Theme v2\" is written as \"Battle_Theme_v2\": a blank "
       "cannot stand in a symbol\n",
       true},
      {"hyphens", "boss-fight.s", "", "boss_fight",
       "peltrix: boss-fight.s: warning: label \"boss-fight\" is written as \"boss_fight\": '-' cannot stand in a "
       "symbol\n",
       true},
      {"dots", "song.v2.final.s", "", "song.v2.final", "", true},
      {"leading digit", "1st stage.s", "", "_1st_stage",
       "peltrix: 1st stage.s: warning: label \"1st stage\" is written as \"_1st_stage\": it starts with a digit\n",
       true},
      {"Shift-JIS that assembles", kyoku + a + ".s", "", kyoku + a, "", true},
      {"Shift-JIS with ー and ソ", so + bar + kyoku + ".s", "", "__" + kyoku,
       "peltrix: " + so + bar + kyoku + ".s: warning: label \"" + so + bar + kyoku + "\" is written as \"__" +
           kyoku + "\": the two-byte character '" + so + "' ends in the byte of '\\', which cannot stand in a symbol\n",
       true},
      {"-L as typed, valid", "", "-Lmy_song", "my_song", "", true},
      {"-L as typed, not valid", "", "-Lmy song", "my song",
       "peltrix: out.s: warning: the label 'my song' is not a valid assembler symbol: a blank cannot stand in a "
       "symbol (a symbol holds letters, digits, '_', '.' and '$', and does not start with a digit); every symbol "
       "of the output begins with it: choose one with -L, for example -Lmy_song\n",
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ScratchDir dir;
    write_file(dir / "song.mid", song());
    const std::string output = row.output.empty() ? "out.s" : row.output;
    std::vector<std::string> args{"song.mid", output};
    if (!row.label_option.empty()) args.push_back(row.label_option);
    const ProcessResult r = run_peltrix(args, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, row.err);
    const std::string text = read_file(dir / output);
    EXPECT_EQ(global_label(text), row.label);
    write_file(dir / "x.s", text);  // a plain name for the assembler's command line
    EXPECT_EQ(static_cast<bool>(assembles(dir.path(), "x.s")), row.assembles);
    if (row.assembles) {
      const ProcessResult played = run_process({PELTRIX_RENDER_BINARY, "x.s", "-o", "x.mid"}, dir.path());
      EXPECT_EQ(played.status, 0) << played.err;
    }
  }
}

// The report names a label made from the file name as the warning does.
TEST(Names, TheReportNamesTheLabelMade) {
  ScratchDir dir;
  write_file(dir / "song.mid", song());
  ASSERT_EQ(run_peltrix({"song.mid", "boss-fight.s", "--report=r.txt"}, dir.path()).status, 0);
  EXPECT_NE(read_file(dir / "r.txt").find("The label \"boss-fight\" is written as \"boss_fight\""), std::string::npos);
}

// Mistyped options: a long option close to a known one, a long option's
// name after one dash, a value on a switch, a bare command.
TEST(Names, MistypedOptions) {
  struct Row {
    const char* what;
    std::vector<std::string> words;  // "render" first runs the renderer
    int status;
    std::string err;  // standard error, or its first line for a usage error
    std::string read_as = "";  // a run that converts: the classic option it is the same as ("" none)
  };
  const Row rows[] = {
      {"a transposed long option", {"song.mid", "--reprot=x.txt"}, 1,
       "peltrix: --reprot: unknown option; did you mean --report?\n"},
      {"a long option two letters off", {"song.mid", "--sustian"}, 1,
       "peltrix: --sustian: unknown option; did you mean --sustain?\n"},
      {"nothing close", {"song.mid", "--loudness"}, 1, "peltrix: --loudness: unknown option\n"},
      {"a long option after one dash, read as a number option", {"song.mid", "-report=x.txt"}, 0,
       "peltrix: -report=x.txt: warning: read as -R with the value 'eport=x.txt', as a classic option is read; the "
       "long option is --report=x.txt\n", "-R"},
      {"a long option after one dash, read as a switch", {"song.mid", "-expression"}, 0,
       "peltrix: -expression: warning: read as the switch -E (the rest of the word is not read), as a classic "
       "option is read; the long option is --expression\n", "-E"},
      {"-version", {"song.mid", "-version"}, 0,
       "peltrix: -version: warning: read as -V with the value 'ersion', as a classic option is read; the long "
       "option is --version\n", "-V"},
      {"a long option after one dash, no such letter", {"song.mid", "-help"}, 1,
       "peltrix: -help: unknown option; did you mean --help?\n"},
      {"a bare command", {}, 1, "peltrix: --help lists every option, the long ones too\n"},
      {"the renderer, a long option mistyped", {"render", "song.s", "--sgv", "p.svg"}, 1,
       "peltrix-render: unknown option --sgv; did you mean --svg?\n"},
      {"the renderer, nothing close", {"render", "song.s", "--picture", "p.svg"}, 1,
       "peltrix-render: unknown option --picture\n"},
      {"the renderer, a value on a switch", {"render", "song.s", "--sustain=1"}, 1,
       "peltrix-render: --sustain takes no value\n"},
  };
  ScratchDir dir;
  write_file(dir / "song.mid", song());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ProcessResult r;
    if (!row.words.empty() && row.words[0] == "render") {
      std::vector<std::string> argv{PELTRIX_RENDER_BINARY};
      argv.insert(argv.end(), row.words.begin() + 1, row.words.end());
      r = run_process(argv, dir.path());
    } else {
      r = run_peltrix(row.words, dir.path());
    }
    EXPECT_EQ(r.status, row.status);
    EXPECT_EQ(r.status == 1 ? r.err.substr(0, r.err.find('\n') + 1) : r.err, row.err);
    // The value and the output stay what the classic rules give: the word
    // converts as the classic option with the rest of the word does.
    if (row.status == 0) {
      const std::string rest = row.words[1].substr(2);
      ASSERT_EQ(run_peltrix({"song.mid", "classic.s", "-Lsong", row.read_as + rest}, dir.path()).status, 0);
      EXPECT_EQ(read_file(dir / "song.s"), read_file(dir / "classic.s"));
    }
  }
}

}  // namespace
}  // namespace peltrix::test
