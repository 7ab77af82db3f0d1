// -g through the built program: the forms it takes, a PROM that does not
// fit, and existing GAL files with their questions. What each case leaves
// on disk is checked file by file; the fuse maps themselves are read back
// in gal_end_to_end_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "support.h"

namespace {

using support::Banner;
using support::Failure;
using support::RunProgram;
using support::Slurp;
using support::Spit;
namespace fs = std::filesystem;

// Stands in each file that exists before a run, so equality with it afterwards means that the file
// was left alone.
const std::string kOld = "old\n";

// A 32 x 8 table whose covers fit a GAL16V8, and a 64 x 8 random one whose
// largest covers do not.
std::string Colour() { return Slurp(std::string(VESKA_EXAMPLES) + "/COLOUR.bin"); }
// The standard fixes the sequence of mt19937 for a given seed, so the table, and with it the
// verdict that it does not fit, is the same on each platform.
std::string Random64() {
  std::mt19937 random(64);
  std::string bytes(64, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// 2048 bytes whose data bit 7 is address line A10.
std::string Counter2048() {
  // Address 1023 gives 7F and address 1024 gives 80: the low seven address lines pass straight to
  // D0 to D6, and A10 moves down to D7.
  std::string bytes(2048, '\0');
  for (std::size_t a = 0; a < bytes.size(); ++a) bytes[a] = static_cast<char>((a & 0x7F) | (a >> 10 & 1) << 7);
  return bytes;
}

// As Counter2048, but D7 = A7 xor A8 xor A9 xor A10 (8 terms): every line read.
std::string CounterAllRead2048() {
  std::string bytes = Counter2048();
  for (std::size_t a = 0; a < bytes.size(); ++a) {
    const unsigned parity = (a >> 7 ^ a >> 8 ^ a >> 9 ^ a >> 10) & 1u;
    bytes[a] = static_cast<char>((a & 0x7F) | parity << 7);
  }
  return bytes;
}

enum class Gal { Written, Absent, Old };

// One run of the program and what it must leave. Each row writes its PROM as P.bin, so the output
// names and questions can be fixed texts.
struct CommandCase {
  const char* what;
  std::vector<std::string> args;
  std::string dump;                 // written as P.bin
  std::vector<std::string> old;     // files that exist before the run, holding kOld
  std::string answers;
  int status;
  // Pieces to be found in this order. Other text may stand between them, so a row names only the
  // lines that matter to it.
  std::vector<std::string> console;  // in order, after the banner
  Gal gal;                           // what P.GAL and P.JED hold afterwards
  friend void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.what; }
};

class GalCommand : public ::testing::TestWithParam<CommandCase> {};

TEST_P(GalCommand, LeavesTheFilesItShould) {
  const CommandCase& c = GetParam();
  support::TempDir dir;
  Spit(dir / "P.bin", c.dump);
  for (const auto& name : c.old) Spit(dir / name, kOld);
  support::RunResult run = RunProgram(c.args, dir.path(), c.answers);
  EXPECT_EQ(run.status, c.status) << run.out;
  EXPECT_EQ(run.err, "");
  ASSERT_EQ(run.out.substr(0, Banner().size()), Banner());
  std::size_t at = Banner().size();
  for (const auto& piece : c.console) {
    std::size_t found = run.out.find(piece, at);
    ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << piece << "\n" << run.out;
    at = found + piece.size();
  }
  if (c.status == 0 || c.status == kDoesNotFit) {
    // The PLD Design File and the Simulation File are complete whatever
    // the GAL side meets.
    EXPECT_NE(Slurp(dir / "P.PLD").find("End of Logic Description"), std::string::npos);
    EXPECT_NE(Slurp(dir / "P.SI").find("End of Simulation Data"), std::string::npos);
  } else {
    // Every question comes before anything is written: a refusal at a GAL
    // file's leaves the other two as they were, here absent.
    EXPECT_FALSE(fs::exists(dir / "P.PLD"));
    EXPECT_FALSE(fs::exists(dir / "P.SI"));
  }
  for (const char* name : {"P.GAL", "P.JED"}) {
    const bool was_old = std::find(c.old.begin(), c.old.end(), name) != c.old.end();
    switch (c.gal) {
      case Gal::Written:
        ASSERT_TRUE(fs::exists(dir / name)) << name;
        EXPECT_NE(Slurp(dir / name), kOld) << name;
        break;
      case Gal::Absent:
      case Gal::Old:
        if (was_old) {
          EXPECT_EQ(Slurp(dir / name), kOld) << name << " was changed";
        } else {
          EXPECT_FALSE(fs::exists(dir / name)) << name << " was created";
        }
        break;
    }
  }
  if (c.gal == Gal::Written) {
    EXPECT_EQ(Slurp(dir / "P.GAL").find('\r'), std::string::npos);  // LF alone
    EXPECT_EQ(Slurp(dir / "P.JED").substr(0, 3), "\x02\r\n");
  }
}

const std::string kGalQuestion = " GAL Source File, P.GAL, already exists. Overwrite? [N]\b\b";
const std::string kJedQuestion = " JEDEC File, P.JED, already exists. Overwrite? [N]\b\b";
// Both lines are one piece, so nothing may come between them, not even a question.
const std::string kGenerated = " Generating GAL Source File: P.GAL.....\n Generating JEDEC File: P.JED.....\n";
const std::string kDone = "\n Done successfully. \n";
const std::string kSi = " Generating Simulation File: P.SI.....\n";

INSTANTIATE_TEST_SUITE_P(
    Forms, GalCommand,
    ::testing::Values(
        CommandCase{"-g 16V8 before -b", {"-g", "16V8", "-b", "P.bin"}, Colour(), {}, "", 0,
                    {" GAL16V8, simple mode, default pinout\n", " A4          5  A4\n", " D0         12  D0 ", kSi,
                     kGenerated, kDone},
                    Gal::Written},
        CommandCase{"--gal=gal20v8 after the name", {"-b", "P.bin", "--gal=gal20v8"}, Colour(), {}, "", 0,
                    {" GAL20V8, simple mode, default pinout\n", " A4          5  A4\n", " D0         15  D0 ", kSi,
                     kGenerated, kDone},
                    Gal::Written},
        CommandCase{"--gal 22V10 with -m", {"-m", "--gal", "22v10", "-b", "P.bin"}, Colour(), {}, "", 0,
                    {" GAL22V10, default pinout\n", " A4          5  A4\n", " D0         15  D0 ", kSi, kGenerated,
                     kDone},
                    Gal::Written},
        // The GAL questions come first; a yes to both still leaves the old
        // GAL files where the PROM does not fit.
        CommandCase{"covers too large for the 16V8", {"-g", "16V8", "-b", "P.bin"}, Random64(),
                    {"P.GAL", "P.JED"}, "y\ny\n", kDoesNotFit,
                    {kGalQuestion, kJedQuestion, " Signal    Pin  Name      Terms  Minimum     Cell  Fits\n",
                     " no, over by at least ", " GAL16V8 does not fit: D", kSi, Failure(kDoesNotFit)},
                    Gal::Old},
        CommandCase{"more address lines than the 16V8 takes, all read", {"-g", "16V8", "-b", "P.bin"},
                    CounterAllRead2048(), {}, "", kDoesNotFit,
                    {" A10            no pin left\n", " GAL16V8 does not fit: no pin is left for A10: 11 inputs and 8 "
                     "data bits take 19 pins, and the GAL16V8 has 18.\n",
                     kSi,
                     Failure(kDoesNotFit)},
                    Gal::Absent},
        CommandCase{"eleven address lines that no cover reads", {"-g", "16V8", "-b", "P.bin"},
                    std::string(2048, '\x5A'), {}, "", 0,
                    {" GAL16V8, simple mode, default pinout\n", " A0             not used\n",
                     " A10            not used\n", kSi, kGenerated, kDone},
                    Gal::Written},
        CommandCase{"both GAL files replaced", {"-g", "22V10", "-b", "P.bin"}, Colour(), {"P.GAL", "P.JED"},
                    "y\nY\n", 0, {kGalQuestion, kJedQuestion, kSi, kGenerated, kDone}, Gal::Written},
        CommandCase{"the GAL Source File refused", {"-g", "22V10", "-b", "P.bin"}, Colour(), {"P.GAL", "P.JED"},
                    "n\n", kCannotWriteGal, {kGalQuestion, Failure(kCannotWriteGal)}, Gal::Old},
        CommandCase{"the JEDEC File refused: neither written", {"-g", "22V10", "-b", "P.bin"}, Colour(),
                    {"P.GAL", "P.JED"}, "y\nn\n", kCannotWriteJed,
                    {kGalQuestion, kJedQuestion, Failure(kCannotWriteJed)}, Gal::Old},
        CommandCase{"only the JEDEC File exists", {"-g", "16V8", "-b", "P.bin"}, Colour(), {"P.JED"}, "n\n",
                    kCannotWriteJed, {kJedQuestion, Failure(kCannotWriteJed)}, Gal::Absent},
        CommandCase{"all four exist, all replaced", {"-g", "16V8", "-b", "P.bin"}, Colour(),
                    {"P.PLD", "P.SI", "P.GAL", "P.JED"}, "y\ny\ny\ny\n", 0,
                    {support::PldQuestion("P"), support::SiQuestion("P"), kGalQuestion, kJedQuestion, kGenerated,
                     kDone},
                    Gal::Written}),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return "case" + std::to_string(info.index); });

// -g auto over PROMs made to fit each device in turn, and one that fits
// none: the smallest that fits is chosen, and the report says in one line
// each why the smaller ones do not fit.
std::string Parity(unsigned lines) {
  // D0 is 1 where the address has an odd number of ones. Changing any single address line flips
  // it, so no two terms can merge and half of the addresses each need a term: 16 for 5 lines, 32
  // for 6. The other seven bits are constant 0.
  std::string bytes(std::size_t{1} << lines, '\0');
  for (std::size_t a = 0; a < bytes.size(); ++a) bytes[a] = static_cast<char>(__builtin_popcount(a) & 1);
  return bytes;
}

TEST(GalAuto, ChoosesTheSmallestDeviceThatFits) {
  struct Case {
    const char* what;
    std::string dump;
    int status;
    const char* device;  // of NAME.GAL's first line; nullptr: none written
    std::vector<std::string> console;
  };
  const Case cases[] = {
      {"COLOUR fits the 16V8", Colour(), 0, "GAL16V8", {" GAL16V8, simple mode, default pinout\n"}},
      {"A10 read, A7 not: the 16V8, A10 on A7's pin", Counter2048(), 0, "GAL16V8",
       {" GAL16V8, simple mode, not the default pinout, which does not fit\n", " A7             not used\n",
        " A10         8  A10\n", " Pin 8, the own pin of A7, carries A10: no cover reads A7, and the board\n"
        " must not drive A7 there.\n"}},
      {"every line read, A10 too: the 20V8", CounterAllRead2048(), 0, "GAL20V8",
       {" GAL16V8 does not fit: no pin is left for A10: 11 inputs and 8 data bits take 19 pins, and the "
        "GAL16V8 has 18.\n",
        " GAL20V8, simple mode, default pinout\n"}},
      {"16 terms: the 22V10", Parity(5), 0, "GAL22V10",
       {" GAL16V8 does not fit: D0 takes 16 terms, and the largest cell of the GAL16V8 holds 8.\n",
        " GAL20V8 does not fit: D0 takes 16 terms, and the largest cell of the GAL20V8 holds 8.\n",
        " GAL22V10, not the default pinout, which does not fit\n", " D0         18  D0 "}},
      // The largest device's table and reason: D0 on a cell of 16 terms, not its default pin's 10.
      // 128 terms: more than the largest cell with every other one as its expanders.
      {"128 terms: none", Parity(8), kDoesNotFit, nullptr,
       {" GAL16V8 does not fit: D0 takes 128 terms, and the largest cell of the GAL16V8 holds 8.\n",
        " GAL20V8 does not fit: D0 takes 128 terms, and the largest cell of the GAL20V8 holds 8.\n",
        " GAL22V10, no pinout fits; the nearest miss\n",
        " D0         18  D0          128  proven        16  no, ",
        " GAL22V10 does not fit: D0 takes 128 terms, and the largest cell of the GAL22V10 holds 16.\n",
        Failure(kDoesNotFit)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    support::TempDir dir;
    Spit(dir / "P.bin", c.dump);
    const support::RunResult run = RunProgram({"-g", "auto", "-b", "P.bin"}, dir.path());
    EXPECT_EQ(run.status, c.status) << run.out;
    std::size_t at = 0;
    for (const auto& piece : c.console) {
      const std::size_t found = run.out.find(piece, at);
      ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << piece << "\n" << run.out;
      at = found + piece.size();
    }
    if (c.device == nullptr) {
      EXPECT_FALSE(fs::exists(dir / "P.GAL"));
      EXPECT_FALSE(fs::exists(dir / "P.JED"));
    } else {
      EXPECT_TRUE(Slurp(dir / "P.GAL").starts_with(std::string(c.device) + "\n"));
      EXPECT_NE(Slurp(dir / "P.JED").find(c.device), std::string::npos);
      // A device no smaller than the one chosen is named in no refusal.
      EXPECT_EQ(run.out.find(std::string(" ") + c.device + " does not fit"), std::string::npos) << run.out;
    }
  }
}

}  // namespace
