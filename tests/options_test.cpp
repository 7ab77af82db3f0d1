// The command line's table of options: every row reaches --help and the
// parser in each of its forms.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "options.h"
#include "support.h"

namespace {

// The options point into `words`, which must outlive them.
OptionsTyp Parse(std::vector<std::string>& words) {
  // Stands for the program's name, argv[0]. The cast is needed because argv holds pointers to
  // writable characters.
  std::vector<char*> argv{const_cast<char*>("veska")};
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  // The closing null is in the array but not in the count, as in the argv that main receives.
  return ParseOptions(static_cast<int>(argv.size() - 1), argv.data());
}

// Everything a parse can set, as one text to compare.
std::string Settings(const OptionsTyp& o) {
  // The order of the text is fixed here and does not follow the command line: "-bm" and "-mb" both
  // give "minimal binary ". The name, the error and the usage flag are not in it, so the tests
  // check those separately.
  std::string text;
  text += o.help ? "help " : "";
  text += o.version ? "version " : "";
  text += o.minimal ? "minimal " : "";
  text += o.binary ? "binary " : "";
  // The device is shown as its enum number: 16V8 gives "device 0 " and 22V10 "device 2 ". With
  // auto the number is still there, as "device 0 auto ".
  if (o.device) text += "device " + std::to_string(static_cast<int>(*o.device)) + (o.gal_auto ? " auto " : " ");
  // The bits are one number with a binary digit for each data bit, so 0-3 is shown as 1 + 2 + 4 +
  // 8 = 15.
  if (o.bits) text += "bits " + std::to_string(*o.bits) + " ";
  if (o.enables) {
    // An active-low enable gets its slash back, so "/CE" reads as it was typed.
    for (const gal::Enable& e : *o.enables) text += "enable " + std::string(e.active_low ? "/" : "") + e.name + " ";
  }
  if (o.pin_file) text += "pins " + *o.pin_file + " ";
  if (o.output) text += "output " + *o.output + " ";
  if (o.fill) text += "fill " + std::to_string(*o.fill) + " ";
  if (o.verify) text += "verify " + *o.verify + " ";
  text += o.one_pass ? "one-pass " : "";
  text += o.svg ? "svg " : "";
  if (o.size) text += "size " + std::to_string(o.size->addresses) + "x" + std::to_string(o.size->width) + " ";
  return text;
}

// A value each option that takes one accepts.
const std::map<std::string, std::string> kSample = {
    {"gal", "20V8"}, {"bits", "0-3"}, {"enable", "/CE"}, {"pins", "a.pin"}, {"output", "X"}, {"fill", "A5"},
    {"size", "256x4"}, {"verify", "ROM.JED"},
};

TEST(OptionTable, EachRowIsOneOptionShownInTheHelp) {
  const std::string help = OptionsHelp();
  std::set<std::string> names;
  std::set<char> letters;
  for (const OptionRow& row : OptionTable()) {
    // insert reports false for a name already seen, which is how a duplicate row is caught. The
    // letters below are checked in the same way.
    EXPECT_TRUE(names.insert(row.name).second) << row.name;
    // A null letter marks an option with a long form only; there may be many of those, so they
    // stay out of the set.
    if (row.letter != '\0') {
      EXPECT_TRUE(letters.insert(row.letter).second) << row.letter;
    }
    // Rebuilds the left column of the help, "-x, --name VALUE", leaving out the letter or the
    // value when the row has none.
    std::string form = std::string("--") + row.name + (row.value ? std::string(" ") + row.value : "");
    if (row.letter != '\0') form = std::string("-") + row.letter + ", " + form;
    // The spaces on both sides keep a name from being found inside a longer one. The search must
    // succeed before the next lines use the position, hence the ASSERT.
    const std::size_t at = help.find("  " + form + " ");
    ASSERT_NE(at, std::string::npos) << form;
    // Help text may run over several lines, and only its first shares a line with the form.
    // Without a line break find gives npos and substr takes the whole text.
    const std::string first_line(std::string_view(row.help).substr(0, std::string_view(row.help).find('\n')));
    const std::size_t line_end = help.find('\n', at);
    EXPECT_NE(help.substr(at, line_end - at).find(first_line), std::string::npos) << form;
  }
}

// Every form each row accepts is written out in the README's option
// table and in the man page.
TEST(OptionTable, EveryFormIsInTheReadmeAndTheManPage) {
  const std::string readme = support::Slurp(std::string(VESKA_EXAMPLES) + "/../README.md");
  const std::string man = support::Slurp(std::string(VESKA_EXAMPLES) + "/../man/veska.1");
  for (const OptionRow& row : OptionTable()) {
    const std::string name = row.name;
    std::vector<std::string> forms = {"--" + name};
    // Manual page source writes a literal hyphen as a backslash and a hyphen, and each backslash
    // is doubled again for C++.
    std::vector<std::string> man_forms = {"\\-\\-" + name};
    if (row.value != nullptr) {
      // Replaces the bare "--name" set above: an option that takes a value must be documented with
      // it, both after a space and after an equals sign.
      forms = {"--" + name + " " + row.value, "--" + name + "=" + row.value};
      man_forms = {"\\-\\-" + name + "="};
    }
    if (row.letter != '\0') {
      const std::string letter(1, row.letter);
      forms.push_back(row.value != nullptr ? "-" + letter + " " + row.value : "-" + letter);
      // The value may also follow the letter directly, as in -oNAME; that form exists only for
      // options with a value.
      if (row.value != nullptr) forms.push_back("-" + letter + row.value);
      man_forms.push_back("\\-" + letter);
    }
    // The backquotes are part of the search, so the README must show the exact form as code, not
    // merely contain it within a longer one.
    for (const std::string& form : forms) EXPECT_NE(readme.find("`" + form + "`"), std::string::npos) << form;
    for (const std::string& form : man_forms) EXPECT_NE(man.find(form), std::string::npos) << form;
  }
}

// Each row's every form sets the same, and something: "-x V", "--name V"
// and "--name=V", before or after the name.
TEST(OptionTable, EachRowParsesInEachForm) {
  for (const OptionRow& row : OptionTable()) {
    std::vector<std::string> value;
    if (row.value != nullptr) {
      auto sample = kSample.find(row.name);
      // A new row that takes a value needs an entry in kSample, or the test stops here, before the
      // missing entry is read.
      ASSERT_NE(sample, kSample.end()) << "no sample value for --" << row.name;
      value.push_back(sample->second);
    }
    std::vector<std::vector<std::string>> forms;
    // Takes the words by value and adds the sample, if there is one, as a separate word. For an
    // option without a value the list comes back unchanged.
    auto with = [&](std::vector<std::string> words) {
      words.insert(words.end(), value.begin(), value.end());
      return words;
    };
    forms.push_back(with({std::string("--") + row.name}));
    if (row.letter != '\0') forms.push_back(with({std::string("-") + row.letter}));
    // Only the form with the equals sign holds the value in the same word, so it is built without
    // the helper.
    if (row.value != nullptr) forms.push_back({std::string("--") + row.name + "=" + value[0]});
    std::vector<std::string> none = {"ROM"};
    // Some rows are accepted only along with -g, so for them the base line has a device too;
    // without it the parse would end in an error and not show the setting.
    if (row.with_gal || row.gal_only) none = {"-g", "16V8", "ROM"};
    // The base line without the option. It may already show a device, so "sets something" means
    // differing from this text, not merely being non-empty.
    const std::string unset = Settings(Parse(none));
    std::string first;
    for (std::vector<std::string> words : forms) {
      const std::string shown = words[0];
      // For output the forms are --output X, -o X and --output=X, and with each tried before and
      // after the base line that makes six parses that must agree.
      for (bool after : {false, true}) {
        std::vector<std::string> line = after ? none : words;
        line.insert(line.end(), after ? words.begin() : none.begin(), after ? words.end() : none.end());
        const OptionsTyp o = Parse(line);
        EXPECT_EQ(o.error, "") << shown;
        EXPECT_STREQ(o.name, "ROM") << shown;
        const std::string set = Settings(o);
        EXPECT_NE(set, unset) << shown << " sets nothing";
        // The first form tried becomes the measure for the rest, so a mismatch names the later
        // form.
        if (first.empty()) first = set;
        EXPECT_EQ(set, first) << shown;
      }
    }
  }
}

// The forms getopt_long takes, read the same here on every platform.
TEST(OptionWords, CombineAndTakeValuesAsGetoptDoes) {
  struct Case {
    std::vector<std::string> words;
    // The text Settings gives, in its fixed order and with its trailing space, not in the order of
    // the words.
    std::string settings;
    // Null when the words give no name; the parse must then ask for the usage text.
    const char* name;
  };
  // In a group the letters are read from the left until one takes a value: -bmoNAME is -b, -m and
  // then -o with the rest, NAME. If nothing is left the next word is the value, as in -mo NAME.
  // Choosing a device shows "minimal" as well, though -m was not given. After "--" all words are
  // names, so -x can be one; a lone "-" and an empty word are names too.
  const Case cases[] = {
      {{"-mb", "FILE"}, "minimal binary ", "FILE"},
      {{"FILE", "-bm"}, "minimal binary ", "FILE"},
      {{"-oNAME", "ROM"}, "output NAME ", "ROM"},
      {{"-o", "NAME", "ROM"}, "output NAME ", "ROM"},
      {{"-mo", "NAME", "ROM"}, "minimal output NAME ", "ROM"},
      {{"-bmoNAME", "ROM"}, "minimal binary output NAME ", "ROM"},
      {{"-o", "-m", "ROM"}, "output -m ", "ROM"},  // a value is taken whatever it looks like
      {{"-gauto", "ROM"}, "minimal device 0 auto ", "ROM"},
      {{"-g16V8", "ROM"}, "minimal device 0 ", "ROM"},
      {{"ROM", "-bg", "gal22v10"}, "minimal binary device 2 ", "ROM"},
      {{"--output", "NAME", "ROM"}, "output NAME ", "ROM"},
      {{"--output=NAME", "ROM"}, "output NAME ", "ROM"},
      {{"--output=-x", "ROM"}, "output -x ", "ROM"},
      {{"--output=a=b", "ROM"}, "output a=b ", "ROM"},
      {{"-mh"}, "help minimal ", nullptr},
      {{"--", "-x"}, "", "-x"},
      {{"-m", "--", "--minimal"}, "minimal ", "--minimal"},
      {{"-"}, "", "-"},
      {{""}, "", ""},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& w : c.words) shown += w + " ";
    // A copy, because the cases are const and the parser needs writable words. It lives as long as
    // the result, whose name points into it.
    std::vector<std::string> words = c.words;
    const OptionsTyp o = Parse(words);
    EXPECT_EQ(o.error, "") << shown;
    EXPECT_EQ(Settings(o), c.settings) << shown;
    if (c.name == nullptr) {
      EXPECT_TRUE(o.usage) << shown;
    } else {
      EXPECT_STREQ(o.name, c.name) << shown;
    }
  }
}

struct Refused {
  // The words after the program's name, as the built program receives them.
  std::vector<std::string> args;
  std::string line;  // the whole line between "veska: " and " (see veska --help)"
  friend void PrintTo(const Refused& c, std::ostream* os) { *os << support::CommandLine(c.args); }
};

class RefusedWords : public ::testing::TestWithParam<Refused> {};

// Through the built program: status 2, the one line that names the word,
// and nothing written, not even the banner.
TEST_P(RefusedWords, AreOneLineAndStatusTwo) {
  const Refused& c = GetParam();
  support::TempDir dir;
  // The input is there and usable, so the refusal can come only from the words.
  support::Spit(dir / "ROM.HEX", support::kDemoHex);
  const support::RunResult run = support::RunProgram(c.args, dir.path());
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  // Compared whole, so a second line or any further text on the error stream fails as well.
  EXPECT_EQ(run.err, "veska: " + c.line + " (see veska --help)\n");
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++entries;
  // The one entry is the ROM.HEX written above.
  EXPECT_EQ(entries, 1u) << "a file was written";
}

// The rows also fix which complaint wins. An unknown option is reported even with --help on the
// line, and before a second name is. An empty value after the equals sign counts as a missing one.
// A 16x4 PROM has data bits 0 to 3, so bit 6 is refused. Giving --verify twice is an error only
// when the values differ; the test below accepts the same one twice.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedWords,
    ::testing::Values(Refused{{"--sise", "256", "ROM"}, "unknown option --sise"},
                      Refused{{"ROM", "--sise=256"}, "unknown option --sise"},
                      Refused{{"--verfy", "ROM.JED", "ROM"}, "unknown option --verfy"},
                      Refused{{"-x"}, "unknown option -x"},  // alone: no name, and not -x.HEX
                      Refused{{"-mx", "ROM"}, "unknown option -x in -mx"},
                      Refused{{"-ROM"}, "unknown option -R in -ROM"},
                      Refused{{"ROM", "--bit", "0-3", "-g", "16V8"}, "unknown option --bit"},  // no abbreviations
                      Refused{{"--=x", "ROM"}, "unknown option --=x"},
                      Refused{{"--minimal=1", "ROM"}, "--minimal takes no value"},
                      Refused{{"--help=all"}, "--help takes no value"},
                      Refused{{"ROM", "-mo"}, "-o, --output needs the base name of the files to write"},
                      Refused{{"-x", "--help"}, "unknown option -x"},
                      Refused{{"ROM", "--verify"}, "--verify needs the name of a JEDEC File"},
                      Refused{{"--verify=", "ROM"}, "--verify needs the name of a JEDEC File"},
                      Refused{{"--verify", "A.JED", "--verify=B.JED", "ROM"},
                              "--verify is given twice with different values"},
                      Refused{{"--pins", "a.pin", "ROM", "--bits", "1"}, "--pins needs -g or --verify"},
                      // The drawing is one of -g's files: --verify writes none.
                      Refused{{"--svg", "ROM"}, "--svg needs -g"},
                      Refused{{"ROM", "--verify", "A.JED", "--svg"}, "--svg needs -g"},
                      Refused{{"--verify", "A.JED", "--size", "16x4", "--bits", "6", "ROM"},
                              "--bits: the PROM is 16x4 (--size) and has no data bit 6"},
                      Refused{{"-m", "-x", "A", "B"}, "unknown option -x"}));

// --verify takes the options of -g, with a device, with auto, or alone.
TEST(VerifyOption, TakesTheOptionsOfGWithOrWithoutADevice) {
  // With --size 256x4 and no --bits the four data bits are chosen by the width, which gives the
  // same 15 as --bits 0-3. "minimal" appears only in the rows with -g: --verify alone does not
  // turn it on.
  const struct {
    std::vector<std::string> words;
    std::string settings;
  } cases[] = {
      {{"--verify", "R.JED", "ROM"}, "verify R.JED "},
      {{"ROM", "--verify=R.JED", "--bits", "0-3", "--enable", "/CE", "--pins", "p"},
       "bits 15 enable /CE pins p verify R.JED "},
      {{"--size", "256x4", "--verify", "R.JED", "ROM"}, "bits 15 verify R.JED size 256x4 "},
      {{"-g", "auto", "--verify", "R.JED", "ROM"}, "minimal device 0 auto verify R.JED "},
      {{"--verify", "R.JED", "-g22V10", "ROM", "--verify", "R.JED"}, "minimal device 2 verify R.JED "},
  };
  for (const auto& c : cases) {
    std::vector<std::string> words = c.words;
    const OptionsTyp o = Parse(words);
    EXPECT_EQ(o.error, "") << c.settings;
    // The name must be found wherever it stands, also between options as in the last row.
    EXPECT_STREQ(o.name, "ROM") << c.settings;
    EXPECT_EQ(Settings(o), c.settings);
  }
}

}  // namespace
