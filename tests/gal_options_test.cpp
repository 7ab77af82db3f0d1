// The options of -g on the command line: the forms ParseOptions takes,
// and every wrong form through the built program, which must say what is
// wrong on one line of the standard error, write nothing else and leave
// the directory as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "options.h"
#include "support.h"

namespace {

using support::RunProgram;
using support::Spit;

// The options point into `words`, which must outlive them.
OptionsTyp Parse(std::vector<std::string>& words) {
  // The literal fills the program-name slot, so the words under test start at index 1. The
  // const_cast only makes the types agree: nothing may write through this pointer. The other
  // entries point at each string's own writable, null-terminated characters, so resizing or
  // changing a string afterwards could leave the result dangling.
  std::vector<char*> argv{const_cast<char*>("veska")};
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  // The closing null pointer is in the array but not in the count, as main receives them: for "-g
  // 16V8 ROM" the vector holds five entries and the count is 4.
  return ParseOptions(static_cast<int>(argv.size() - 1), argv.data());
}

// Each row is parsed in process by Parse, without running the program, and every field is checked
// after every row, so an option that disturbs another one's field shows up too.
TEST(GalOptions, TakesEachFormBeforeOrAfterTheName) {
  struct Case {
    std::vector<std::string> words;
    // Set in the automatic rows as well: "auto" is expected to leave G16V8 here and to raise the
    // flag below.
    std::optional<gal::Device> device;
    bool automatic;
    // Bit i of the mask stands for data bit i: "0-2,5,7" gives 0x07 + 0x20 + 0x80 = 0xA7. Naming a
    // bit twice is allowed, so "3,3-3" is 0x08.
    unsigned bits;
    // In the order given on the command line, with the slash removed and the letter case kept:
    // "/Sel" becomes Sel, active low.
    std::vector<std::pair<std::string, bool>> enables;  // name, active low
    std::string pins;
  };
  const Case cases[] = {
      {{"-g", "16V8", "ROM"}, gal::Device::G16V8, false, 0xFF, {}, ""},
      {{"ROM", "-g", "AUTO"}, gal::Device::G16V8, true, 0xFF, {}, ""},
      {{"--gal=auto", "ROM", "--bits", "0-3"}, gal::Device::G16V8, true, 0x0F, {}, ""},
      {{"--bits=4-7", "-g", "22v10", "ROM"}, gal::Device::G22V10, false, 0xF0, {}, ""},
      {{"-g", "20V8", "--bits", "0-2,5,7", "ROM"}, gal::Device::G20V8, false, 0xA7, {}, ""},
      {{"-g", "20V8", "--bits", "3,3-3", "ROM"}, gal::Device::G20V8, false, 0x08, {}, ""},
      {{"-g", "16V8", "--enable", "/CE1,/CE2", "ROM"},
       gal::Device::G16V8,
       false,
       0xFF,
       {{"CE1", true}, {"CE2", true}},
       ""},
      {{"ROM", "--enable=/E,OE3,/Sel,g2", "-g", "16V8"},
       gal::Device::G16V8,
       false,
       0xFF,
       {{"E", true}, {"OE3", false}, {"Sel", true}, {"g2", false}},
       ""},
      {{"-g", "16V8", "--pins", "adapter.pin", "ROM"}, gal::Device::G16V8, false, 0xFF, {}, "adapter.pin"},
      {{"--pins=a b", "ROM", "-g", "16V8"}, gal::Device::G16V8, false, 0xFF, {}, "a b"},
  };
  for (const Case& c : cases) {
    std::string words;
    for (const auto& w : c.words) words += w + " ";
    // The row is const and Parse needs writable strings, so it gets a copy. The copy is a named
    // local because o.name and the like may point into it until the last check of this pass.
    std::vector<std::string> argument_words = c.words;
    const OptionsTyp o = Parse(argument_words);
    EXPECT_EQ(o.error, "") << words;
    EXPECT_FALSE(o.usage) << words;
    EXPECT_STREQ(o.name, "ROM") << words;
    EXPECT_TRUE(o.minimal) << words;
    EXPECT_EQ(o.device, c.device) << words;
    EXPECT_EQ(o.gal_auto, c.automatic) << words;
    // An option that was not given counts as its default here and in the two checks like it below,
    // so a row without --bits passes whether the field is empty or holds 0xFF.
    EXPECT_EQ(o.bits.value_or(0xFF), c.bits) << words;
    const std::vector<gal::Enable> enables = o.enables.value_or(std::vector<gal::Enable>{});
    // Fatal, because the loop below indexes both lists by the same e. A failure here ends the
    // whole test, and the later rows are not tried.
    ASSERT_EQ(enables.size(), c.enables.size()) << words;
    for (std::size_t e = 0; e < c.enables.size(); ++e) {
      EXPECT_EQ(enables[e].name, c.enables[e].first) << words;
      EXPECT_EQ(enables[e].active_low, c.enables[e].second) << words;
    }
    EXPECT_EQ(o.pin_file.value_or(""), c.pins) << words;
  }
}

// The help text is fixed text; it must still name every device -g takes.
TEST(GalOptions, TheHelpNamesEveryDevice) {
  const std::string help = OptionsHelp();
  // The search is case-sensitive and runs over the device table, so a device added there fails
  // this test until the help text names it.
  for (const gal::DeviceFacts& f : gal::AllDevices()) EXPECT_NE(help.find(f.part), std::string::npos) << f.part;
}

struct WrongCase {
  std::vector<std::string> args;
  std::string says;  // a piece of the line
  // GoogleTest finds this by argument-dependent lookup and shows the command line for a failing
  // row instead of the raw bytes of the struct.
  friend void PrintTo(const WrongCase& c, std::ostream* os) { *os << support::CommandLine(c.args); }
};

class GalWrongForm : public ::testing::TestWithParam<WrongCase> {};

TEST_P(GalWrongForm, IsOneLineOnTheStandardErrorAndStatusTwo) {
  const WrongCase& c = GetParam();
  support::TempDir dir;
  // The input is really there, so a wrong form that got accepted would have something to work on,
  // and its output files would show in the count at the end.
  Spit(dir / "ROM.HEX", support::kDemoHex);
  const support::RunResult run = RunProgram(c.args, dir.path());
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  ASSERT_TRUE(run.err.ends_with(" (see veska --help)\n")) << run.err;
  // The text is known to end with a newline by now, so finding the first newline at the last
  // position proves that there is exactly one line. The fatal check above also keeps size() - 1
  // from wrapping on empty output.
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
  EXPECT_TRUE(run.err.starts_with("veska: ")) << run.err;
  EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  std::size_t entries = 0;
  // The ROM.HEX put there above is the one entry expected. This counts names only and does not
  // look into the file.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1u) << "a file was written";
}

// No name generator is given, so the tests are numbered by position and a row inserted in the
// middle renumbers those after it. Rows with escaped quotes also pin down which piece of the
// argument is blamed: "//CE" loses one slash and is reported as "/CE", and the trailing comma of
// "/CE1," yields an empty name.
INSTANTIATE_TEST_SUITE_P(
    Table, GalWrongForm,
    ::testing::Values(
        WrongCase{{"-g"}, "-g needs a device"}, WrongCase{{"ROM", "--gal"}, "--gal needs a device"},
        WrongCase{{"-g", "ROM"}, "unknown device \"ROM\""},
        WrongCase{{"-g", "22V8", "ROM"}, "unknown device \"22V8\""},
        WrongCase{{"--gal", "GAL", "ROM"}, "unknown device \"GAL\""},
        WrongCase{{"--gal=", "ROM"}, "unknown device \"\""},
        WrongCase{{"-g", "automatic", "ROM"}, "unknown device"},
        WrongCase{{"-g", "16V8", "ROM", "--bits"}, "--bits needs a list"},
        WrongCase{{"-g", "16V8", "--bits", "8", "ROM"}, "\"8\" is not a list of data bits"},
        WrongCase{{"-g", "16V8", "--bits", "3-1", "ROM"}, "\"3-1\""},
        WrongCase{{"-g", "16V8", "--bits", "0,", "ROM"}, "\"0,\""},
        WrongCase{{"-g", "16V8", "--bits=", "ROM"}, "\"\""},
        WrongCase{{"-g", "16V8", "--bits", "0-10", "ROM"}, "\"0-10\""},
        WrongCase{{"-g", "16V8", "--bits", "a", "ROM"}, "\"a\""},
        WrongCase{{"-g", "16V8", "--bits", "0-3", "--bits", "4-7", "ROM"}, "--bits is given twice"},
        WrongCase{{"-g", "auto", "-g", "16V8", "ROM"}, "-g, --gal is given twice"},
        WrongCase{{"-g", "16V8", "--enable", "/CE", "--enable", "CE", "ROM"}, "--enable is given twice"},
        WrongCase{{"-g", "16V8", "--pins", "a.pin", "--pins=b.pin", "ROM"}, "--pins is given twice"},
        WrongCase{{"-g", "16V8", "ROM", "--enable"}, "--enable needs a list"},
        WrongCase{{"-g", "16V8", "--enable", "/CE1,", "ROM"}, "\"\" cannot be an enable's name"},
        WrongCase{{"-g", "16V8", "--enable", "/", "ROM"}, "cannot be an enable's name"},
        WrongCase{{"-g", "16V8", "--enable", "//CE", "ROM"}, "\"/CE\" cannot be an enable's name"},
        WrongCase{{"-g", "16V8", "--enable", "1CE", "ROM"}, "\"1CE\""},
        WrongCase{{"-g", "16V8", "--enable", "CE_1", "ROM"}, "\"CE_1\""},
        WrongCase{{"-g", "16V8", "--enable", "CHIPSEL12", "ROM"}, "\"CHIPSEL12\""},
        WrongCase{{"-g", "16V8", "--enable", "/nc", "ROM"}, "\"nc\""},
        WrongCase{{"-g", "16V8", "--enable", "GND", "ROM"}, "\"GND\""},
        WrongCase{{"-g", "22V10", "--enable", "AR", "ROM"}, "\"AR\""},
        WrongCase{{"-g", "16V8", "--enable", "/a10", "ROM"}, "\"a10\""},
        WrongCase{{"-g", "16V8", "--enable", "D7", "ROM"}, "\"D7\""},
        WrongCase{{"-g", "16V8", "--enable", "/CE,/ce", "ROM"}, "ce is given twice"},
        WrongCase{{"-g", "16V8", "--enable", "/A,/B,/C,/E,/F", "ROM"}, "at most four"},
        WrongCase{{"-g", "16V8", "ROM", "--pins"}, "--pins needs the name of a pin file"},
        WrongCase{{"-g", "16V8", "--pins=", "ROM"}, "--pins needs"},
        WrongCase{{"--bits", "0-3", "ROM"}, "--bits needs -g"},
        WrongCase{{"ROM", "--enable", "/CE"}, "--enable needs -g"},
        WrongCase{{"--pins", "P", "ROM", "-m"}, "--pins needs -g"},
        WrongCase{{"--one-pass", "ROM"}, "--one-pass needs -g"},
        WrongCase{{"--verify", "ROM.JED", "ROM", "--one-pass"}, "--one-pass needs -g"},
        WrongCase{{"-g", "16V8", "--one-pass=yes", "ROM"}, "--one-pass takes no value"},
        WrongCase{{"-m", "ROM", "--svg"}, "--svg needs -g"},
        // A wrong form wins over a wrong count of names and over --help.
        WrongCase{{"-g", "16V9"}, "unknown device"},
        WrongCase{{"--help", "--bits", "0-3"}, "--bits needs -g"}));

}  // namespace
