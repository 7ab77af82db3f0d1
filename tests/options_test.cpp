// The command line's table of options: every row reaches --help and the
// parser in each of its forms.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "options.h"

namespace {

// The options point into `words`, which must outlive them.
OptionsTyp Parse(std::vector<std::string>& words) {
  std::vector<char*> argv{const_cast<char*>("veska")};
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  return ParseOptions(static_cast<int>(argv.size() - 1), argv.data());
}

// Everything a parse can set, as one text to compare.
std::string Settings(const OptionsTyp& o) {
  std::string text;
  text += o.help ? "help " : "";
  text += o.version ? "version " : "";
  text += o.minimal ? "minimal " : "";
  text += o.binary ? "binary " : "";
  if (o.device) text += "device " + std::to_string(static_cast<int>(*o.device)) + (o.gal_auto ? " auto " : " ");
  if (o.bits) text += "bits " + std::to_string(*o.bits) + " ";
  if (o.enables) {
    for (const gal::Enable& e : *o.enables) text += "enable " + std::string(e.active_low ? "/" : "") + e.name + " ";
  }
  if (o.pin_file) text += "pins " + *o.pin_file + " ";
  if (o.output) text += "output " + *o.output + " ";
  if (o.fill) text += "fill " + std::to_string(*o.fill) + " ";
  return text;
}

// A value each option that takes one accepts.
const std::map<std::string, std::string> kSample = {
    {"gal", "20V8"}, {"bits", "0-3"}, {"enable", "/CE"}, {"pins", "a.pin"}, {"output", "X"}, {"fill", "A5"},
};

TEST(OptionTable, EachRowIsOneOptionShownInTheHelp) {
  const std::string help = OptionsHelp();
  std::set<std::string> names;
  std::set<char> letters;
  for (const OptionSpec& spec : OptionTable()) {
    EXPECT_TRUE(names.insert(spec.name).second) << spec.name;
    if (spec.letter != '\0') {
      EXPECT_TRUE(letters.insert(spec.letter).second) << spec.letter;
    }
    std::string form = std::string("--") + spec.name + (spec.value ? std::string(" ") + spec.value : "");
    if (spec.letter != '\0') form = std::string("-") + spec.letter + ", " + form;
    const std::size_t at = help.find("  " + form + " ");
    ASSERT_NE(at, std::string::npos) << form;
    const std::string first_line(std::string_view(spec.help).substr(0, std::string_view(spec.help).find('\n')));
    const std::size_t line_end = help.find('\n', at);
    EXPECT_NE(help.substr(at, line_end - at).find(first_line), std::string::npos) << form;
  }
}

// Each row's every form sets the same, and something: "-x V", "--name V"
// and "--name=V", before or after the name.
TEST(OptionTable, EachRowParsesInEachForm) {
  for (const OptionSpec& spec : OptionTable()) {
    std::vector<std::string> value;
    if (spec.value != nullptr) {
      auto sample = kSample.find(spec.name);
      ASSERT_NE(sample, kSample.end()) << "no sample value for --" << spec.name;
      value.push_back(sample->second);
    }
    std::vector<std::vector<std::string>> forms;
    auto with = [&](std::vector<std::string> words) {
      words.insert(words.end(), value.begin(), value.end());
      return words;
    };
    forms.push_back(with({std::string("--") + spec.name}));
    if (spec.letter != '\0') forms.push_back(with({std::string("-") + spec.letter}));
    if (spec.value != nullptr) forms.push_back({std::string("--") + spec.name + "=" + value[0]});
    std::vector<std::string> none = {"ROM"};
    if (spec.with_gal) none = {"-g", "16V8", "ROM"};
    const std::string unset = Settings(Parse(none));
    std::string first;
    for (std::vector<std::string> words : forms) {
      const std::string shown = words[0];
      for (bool after : {false, true}) {
        std::vector<std::string> line = after ? none : words;
        line.insert(line.end(), after ? words.begin() : none.begin(), after ? words.end() : none.end());
        const OptionsTyp o = Parse(line);
        EXPECT_EQ(o.error, "") << shown;
        EXPECT_STREQ(o.name, "ROM") << shown;
        const std::string set = Settings(o);
        EXPECT_NE(set, unset) << shown << " sets nothing";
        if (first.empty()) first = set;
        EXPECT_EQ(set, first) << shown;
      }
    }
  }
}

}  // namespace
