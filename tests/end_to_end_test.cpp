// The built program as the user meets it: console text, exit status and
// the files it leaves, each run in a temporary directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <ctime>

#include "phase_support.h"
#include "platform/platform.h"

namespace {

using support::Banner;
using support::MaskTimes;
using support::ReadingLine;
using support::RunProgram;
using support::Slurp;
using support::Spit;

// These tests start the program through RunProgram in a fresh temporary directory and compare its
// whole console text, exit status and files with what is expected. Expected text is built in
// printing order: Banner, ReadingLine, any overwrite questions, then Success. Files are held
// against the golden ones after MaskTimes has blanked the parts that vary by run. The base name
// test differs: it calls SetFilename inside the test process and reads the shared Filename.
const std::string kGolden = std::string(VESKA_FIXTURES) + "/golden/";
using support::kDemoHex;

std::string Generating(const std::string& name) {
  return " Generating PLD Design File: " + name + ".PLD.....\n Generating Simulation File: " + name +
         ".SI.....\n";
}

// Generating already ends its last line, so the added line end leaves an empty line before the
// closing message.
std::string Success(const std::string& name) { return Generating(name) + "\n Done successfully. \n"; }

using support::Failure;

// Counts direct entries only, so a subdirectory counts as one whatever it holds.
std::size_t Entries(const std::filesystem::path& dir) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

TEST(Program, ShowsTheUsageTextForAnyArgumentCountButOne) {
  support::TempDir dir;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"A", "B"}}) {
    support::RunResult run = RunProgram(args, dir.path());
    EXPECT_EQ(run.status, 0);
    // Must stop the test on a mismatch, since the next line cuts the text at the banner's length
    // and substr throws when the text is shorter.
    ASSERT_EQ(run.out.substr(0, Banner().size()), Banner());
    EXPECT_EQ(run.out.substr(Banner().size(), 17), "VESKA 1.0 reads a");
    EXPECT_EQ(run.out.back(), '\n');
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(Entries(dir.path()), 0u);
  }
}

// The informational options and every wrong form of an option: what the
// console shows and the exit status; no file is read or written.
TEST(Program, AnswersTheInformationalOptionsAndRefusesWrongForms) {
  support::TempDir dir;
  // Gives the refused forms that name DEMO a file they could have converted; the count of one
  // entry below then shows that nothing was written.
  Spit(dir / "DEMO.HEX", kDemoHex);
  const std::string usage = RunProgram({}, dir.path()).out;
  ASSERT_EQ(usage.substr(0, Banner().size()), Banner());
  std::string help = RunProgram({"--help"}, dir.path()).out;
  ASSERT_EQ(help.substr(0, usage.size()), usage);  // the banner, the usage text, then the options
  for (const char* option : {"-m, --minimal", "-b, --binary", "-g, --gal DEVICE", "16V8, 20V8 or 22V10",
                             "-h, --help", "--version"}) {
    // The search starts behind the usage text, so a match there cannot stand in for a missing
    // option line.
    EXPECT_NE(help.find(option, usage.size()), std::string::npos) << option;
  }
  struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"--help"}, help},
      {{"-h"}, help},
      {{"DEMO", "--help"}, help},
      {{"--version"}, "veska 1.0\n"},
      {{"-m", "--version"}, "veska 1.0\n"},
      {{"-m"}, usage},
      {{"--minimal", "DEMO", "OTHER"}, usage},
      {{"-g"}, usage},
      {{"-g", "DEMO"}, usage},
      {{"-g", "16V8"}, usage},
      {{"-g", "22V8", "DEMO"}, usage},
      {{"--gal", "GAL", "DEMO"}, usage},
      {{"--gal=", "DEMO"}, usage},
      {{"-b", "-m"}, usage},
  };
  for (const auto& c : cases) {
    support::RunResult run = RunProgram(c.args, dir.path());
    std::string args;
    for (const auto& a : c.args) args += a + " ";
    EXPECT_EQ(run.status, 0) << args;
    EXPECT_EQ(run.out, c.out) << args;
    EXPECT_EQ(run.err, "") << args;
    EXPECT_EQ(Entries(dir.path()), 1u) << args;
  }
}

TEST(Program, ConvertsTheExampleAsTheGoldenFilesShow) {
  support::TempDir dir;
  std::filesystem::copy_file(std::string(VESKA_EXAMPLES) + "/DEMO.HEX", dir / "DEMO.HEX");
  support::RunResult run = RunProgram({"DEMO"}, dir.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, Banner() + ReadingLine("DEMO") + Success("DEMO"));
  EXPECT_EQ(run.err, "");
  // The mask is applied to the fresh output alone, so the golden files must be stored already
  // masked.
  EXPECT_EQ(MaskTimes(Slurp(dir / "DEMO.PLD")), Slurp(kGolden + "DEMO.PLD"));
  EXPECT_EQ(MaskTimes(Slurp(dir / "DEMO.SI")), Slurp(kGolden + "DEMO.SI"));
}

struct NameCase {
  std::string argument;
  std::string base;
};

// The expected names follow from two steps in order: the argument is cut to 100 characters, then
// everything from the first dot after the last slash goes. So 96 letters and "/b.c/d" lose "/d" to
// the cut, which makes "b.c" the last part and leaves "/b".
TEST(Program, DerivesTheBaseName) {
  const NameCase cases[] = {
      {"demo", "demo"},
      {"demo.hex", "demo"},
      {"demo.HEX", "demo"},
      {"demo.v2", "demo"},
      {"demo.", "demo"},
      {"./demo", "./demo"},
      {"../roms/demo", "../roms/demo"},
      {"rev.2/demo.hex", "rev.2/demo"},
      {"/abs/dir.d/x.y.z", "/abs/dir.d/x"},
      {".hidden", ""},
      {std::string(150, 'a'), std::string(100, 'a')},
      {std::string(98, 'a') + "/b.c", std::string(98, 'a') + "/b"},
      {std::string(99, 'a') + ".hex", std::string(99, 'a')},
      {std::string(96, 'a') + "/b.c/d", std::string(96, 'a') + "/b"},  // cut to 100 first
  };
  for (const NameCase& c : cases) {
    SetFilename(c.argument.c_str());
    EXPECT_EQ(std::string(Filename), c.base) << c.argument;
  }
  // Filename is shared by the whole test process, so the last case's name is cleared here.
  Filename[0] = '\0';
}

TEST(Program, ReadsAndWritesTheSameFilesWhateverTheExtensionOrDirectory) {
  support::TempDir dir;
  std::filesystem::create_directory(dir / "rev.2");
  for (std::string argument : {"rev.2/DEMO", "rev.2/DEMO.HEX", "./rev.2/DEMO.v2"}) {
    // Output left by the previous round would raise the overwrite questions, and this run supplies
    // no answers.
    std::filesystem::remove(dir / "rev.2/DEMO.PLD");
    std::filesystem::remove(dir / "rev.2/DEMO.SI");
    Spit(dir / "rev.2/DEMO.HEX", kDemoHex);
    support::RunResult run = RunProgram({argument}, dir.path());
    EXPECT_EQ(run.status, 0) << argument << run.out;
    // Looks for a piece of one equation, to show that the file was made from the input and not
    // merely created.
    EXPECT_NE(Slurp(dir / "rev.2/DEMO.PLD").find("   D7 = A0 & A1 "), std::string::npos) << argument;
    EXPECT_TRUE(std::filesystem::exists(dir / "rev.2/DEMO.SI")) << argument;
    EXPECT_EQ(Entries(dir.path()), 1u) << argument;  // nothing lands beside the directory
  }
}

// ---- Overwrite questions -----------------------------------------------

const std::string kPldQuestion = support::PldQuestion();
const std::string kSiQuestion = support::SiQuestion();

// Starts each test with both output files already present, holding text that no conversion yields,
// so a file that was not replaced is noticed.
class Overwrite : public ::testing::Test {
 protected:
  void SetUp() override {
    Spit(dir_ / "DEMO.HEX", kDemoHex);
    Spit(dir_ / "DEMO.PLD", "old design\r\n");
    Spit(dir_ / "DEMO.SI", "old vectors\r\n");
  }
  support::RunResult Run(const std::string& answers) { return RunProgram({"DEMO"}, dir_.path(), answers); }
  std::string Pld() { return Slurp(dir_ / "DEMO.PLD"); }
  std::string Si() { return Slurp(dir_ / "DEMO.SI"); }

  support::TempDir dir_;
};

TEST_F(Overwrite, YesInEitherCaseReplacesBothFiles) {
  for (std::string answers : {"y\ny\n", "Y\nY\n", "y\nY\n"}) {
    // Puts the old contents back for each round; otherwise the files written in the first round
    // would satisfy the later ones.
    SetUp();
    support::RunResult run = Run(answers);
    EXPECT_EQ(run.status, 0) << answers;
    // Fixes the order too: both questions come before the first generating message, the PLD one
    // first.
    EXPECT_EQ(run.out, Banner() + ReadingLine("DEMO") + kPldQuestion + kSiQuestion + Success("DEMO"));
    EXPECT_EQ(MaskTimes(Pld()), Slurp(kGolden + "DEMO.PLD"));
    EXPECT_EQ(MaskTimes(Si()), Slurp(kGolden + "DEMO.SI"));
  }
}

TEST_F(Overwrite, OnlyAnExistingFileIsAskedAbout) {
  std::filesystem::remove(dir_ / "DEMO.PLD");
  // One answer is enough here, because with the PLD file gone just the simulation file is asked
  // about.
  support::RunResult run = Run("y\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, Banner() + ReadingLine("DEMO") + kSiQuestion + Success("DEMO"));
}

}  // namespace
