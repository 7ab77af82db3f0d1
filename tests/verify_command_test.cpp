// --verify through the built program: the fuse maps -g writes pass on
// each device and mode, in every form the JEDEC format allows them, on
// the pins of NAME.GAL, of a complete pin file, or of the placement; a
// map with a fault in its logic is 114 naming the case, a file that is no
// readable map 115 with a line that says why; nothing is ever written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "jedec_reader.h"
#include "support.h"

namespace {

using support::Failure;
using support::Image;
using support::RunProgram;
using support::Slurp;
using support::Spit;
namespace fs = std::filesystem;

// 32 addresses, every kind of output: a line, a product, two terms, an
// active-low bit, both constants, a sum and a product with a complement.
Image Prom() {
  Image image(32);
  for (unsigned a = 0; a < 32; ++a) {
    auto bit = [&](unsigned k) { return (a >> k & 1u) != 0; };
    unsigned byte = 0;
    byte |= bit(0) ? 0x01u : 0;
    byte |= bit(1) && bit(2) ? 0x02u : 0;
    byte |= bit(3) != bit(4) ? 0x04u : 0;
    byte |= !bit(0) ? 0x08u : 0;
    byte |= 0x10u;
    byte |= bit(0) || bit(4) ? 0x40u : 0;
    byte |= bit(2) && !bit(3) ? 0x80u : 0;
    image[a] = static_cast<std::uint8_t>(byte);
  }
  return image;
}

// Every file in the folder with its bytes.
std::map<std::string, std::string> Snapshot(const support::TempDir& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(dir.path()))
    files[entry.path().filename().string()] = Slurp(entry.path());
  return files;
}

std::string Hex4(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", value & 0xFFFFu);
  return text;
}

// How a map is written again: the fuses per L field, the default of F,
// STX/ETX or none, the line end, a dummy transmission checksum, and a
// fuse checksum that is off by `c_off`.
struct Form {
  const char* what;
  unsigned per_line;
  bool default_one;
  bool framed;
  const char* eol;
  bool dummy = false;
  unsigned c_off = 0;
};

// The fuses written in `form`: L fields only where a run differs from
// the default, each field ended by its own '*'.
std::string Rewrite(const std::vector<bool>& fuses, const Form& form) {
  const std::string eol = form.eol;
  std::string text = form.framed ? "\x02" + eol : "";
  text += "written again by the test" + eol + "*QF" + std::to_string(fuses.size()) + "*" + eol;
  text += std::string("F") + (form.default_one ? "1" : "0") + "*" + eol;
  for (std::size_t at = 0; at < fuses.size(); at += form.per_line) {
    std::string digits;
    bool needed = false;
    for (std::size_t f = at; f < std::min(fuses.size(), at + form.per_line); ++f) {
      digits += fuses[f] ? '1' : '0';
      needed = needed || fuses[f] != form.default_one;
    }
    if (needed) text += "L" + std::to_string(at) + " " + digits + "*" + eol;
  }
  text += "C" + Hex4(jedec::FuseChecksum(fuses) + form.c_off) + "*" + eol;
  if (!form.framed) return text;
  text += "\x03";
  return text + (form.dummy ? std::string("0000") : Hex4(jedec::TransmissionChecksum(text))) + eol;
}

const Form kWriterLike = {"lines of 32, F0, framed, CR LF", 32, false, true, "\r\n"};

struct DeviceCase {
  const char* name;
  std::vector<std::string> options;  // of the -g run, the device first
  const char* heading;               // of the verdict, up to the pins' source
  bool enables = false;
};

const DeviceCase kDevices[] = {
    {"16V8simple", {"-g", "16V8"}, " GAL16V8, simple mode, "},
    {"16V8complex", {"-g", "16V8", "--enable", "/CE"}, " GAL16V8, complex mode, ", true},
    {"20V8simple", {"-g", "20V8"}, " GAL20V8, simple mode, "},
    {"20V8complex", {"-g", "20V8", "--enable=/CE1,OE"}, " GAL20V8, complex mode, ", true},
    {"22V10", {"-g", "22V10"}, " GAL22V10, "},
    {"22V10enables", {"-g", "22V10", "--bits", "0-6", "--enable", "OE"}, " GAL22V10, ", true},
};

class VerifyOwnMap : public ::testing::TestWithParam<DeviceCase> {};

TEST_P(VerifyOwnMap, PassesInEveryFormOnEverySourceOfPinsAndWritesNothing) {
  const DeviceCase& c = GetParam();
  support::TempDir dir;
  Spit(dir / "ROM.HEX", support::HexFor(Prom()));
  std::vector<std::string> args = c.options;
  args.push_back("ROM");
  ASSERT_EQ(RunProgram(args, dir.path()).status, 0);
  const std::string verdict = std::string("the PROM at every one of its 32 addresses") +
                              (c.enables ? ", floating while an enable is off" : "") + ".\n";

  // The options of the -g run, and the same without the device: the
  // map's fuse count names it.
  std::vector<std::string> sans_device(args.begin() + 2, args.end());
  auto verify = [&](const std::vector<std::string>& options, const std::string& file) {
    std::vector<std::string> words = options;
    words.insert(words.begin(), {"--verify", file});
    return RunProgram(words, dir.path());
  };
  const std::string reading = support::Banner() + support::ReadingLine("ROM") + " Reading JEDEC File: ";
  const auto before = Snapshot(dir);
  for (const auto& options : {args, sans_device}) {
    const support::RunResult run = verify(options, "ROM.JED");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(
        run.out.starts_with(reading + "ROM.JED.....\n" + c.heading + "the pins of ROM.GAL: " + verdict))
        << run.out;
    EXPECT_TRUE(run.out.ends_with(".\n\n Done successfully. \n")) << run.out;
    EXPECT_EQ(run.err, "");
  }
  EXPECT_EQ(Snapshot(dir), before) << "a check writes no file";

  // Without NAME.GAL, on the pins the -g run gives, in every form.
  fs::rename(dir / "ROM.GAL", dir / "KEPT.GAL");
  const jedec::FuseMap map = jedec::ReadJedec(Slurp(dir / "ROM.JED"));
  const Form forms[] = {
      kWriterLike,
      {"lines of 7, F1, framed, LF", 7, true, true, "\n"},
      {"one line of every fuse, F0, unframed, LF", 100000, false, false, "\n"},
      {"lines of 100, F1, framed, CR LF, dummy checksum", 100, true, true, "\r\n", true},
  };
  for (const Form& form : forms) {
    Spit(dir / "FORM.JED", Rewrite(map.fuses, form));
    const support::RunResult run = verify(sans_device, "FORM.JED");
    EXPECT_EQ(run.status, 0) << form.what << run.out;
    EXPECT_TRUE(
        run.out.starts_with(reading + "FORM.JED.....\n" + c.heading + "the pins -g gives: " + verdict))
        << form.what << run.out;
  }
}

INSTANTIATE_TEST_SUITE_P(Devices, VerifyOwnMap, ::testing::ValuesIn(kDevices),
                         [](const auto& info) { return std::string(info.param.name); });

// D0 = A0 and D1 = A1 on a 16V8 in simple mode, the other bits 0.
class VerifyFault : public ::testing::Test {
 protected:
  void SetUp() override {
    Image image(4);
    for (unsigned a = 0; a < 4; ++a) image[a] = static_cast<std::uint8_t>(a);
    Spit(dir_ / "ROM.HEX", support::HexFor(image));
    ASSERT_EQ(RunProgram({"-g", "16V8", "ROM"}, dir_.path()).status, 0);
    map_ = jedec::ReadJedec(Slurp(dir_ / "ROM.JED"));
    fs::remove(dir_ / "ROM.GAL");
  }

  support::RunResult Verify(const std::string& text) {
    Spit(dir_ / "T.JED", text);
    return RunProgram({"--verify", "T.JED", "ROM"}, dir_.path());
  }

  // The first row of D0's cell (pin 12), the one its term is in.
  unsigned D0Row() const { return jedec::Simulator(map_).CellAt(12)->first_row; }

  support::TempDir dir_;
  jedec::FuseMap map_;
};

TEST_F(VerifyFault, AFuseThatChangesTheLogicIs114NamingTheCase) {
  // Pin 2's true column (0) joins D0's term: A0 * A1, wrong at address 1.
  std::vector<bool> fuses = map_.fuses;
  fuses[D0Row() * 32 + 0] = false;
  const support::RunResult run = Verify(Rewrite(fuses, kWriterLike));
  EXPECT_EQ(run.status, 114) << run.out;
  EXPECT_TRUE(
      run.out.ends_with(" GAL16V8, simple mode, the pins -g gives: not the PROM, 1 difference.\n"
                        " Address  Enables        Pin  Signal  PROM      GAL\n"
                        " 0x001    -               12  D0      1         0\n"
                        " 1 difference in all.\n" +
                        Failure(114)))
      << run.out;
}

TEST_F(VerifyFault, AFuseInARowThatReadsFalseChangesNothing) {
  // The next row holds every column, a signal with its complement:
  // one fuse less leaves it false.
  std::vector<bool> fuses = map_.fuses;
  fuses[(D0Row() + 1) * 32 + 0] = true;
  const support::RunResult run = Verify(Rewrite(fuses, kWriterLike));
  EXPECT_EQ(run.status, 0) << run.out;
}

TEST_F(VerifyFault, MapsThatAreNoDesignOfThePromAre114SayingWhy) {
  std::vector<bool> registered = map_.fuses;
  registered[2192] = false;  // SYN 0, AC0 1: registered mode
  registered[2193] = true;
  const std::vector<bool> blank(map_.fuses.size(), false);
  struct {
    const char* what;
    std::string text;
    const char* line;
  } cases[] = {
      {"registered mode", Rewrite(registered, kWriterLike), " Fault: the GAL16V8 is in registered mode"},
      {"every fuse 0", Rewrite(blank, kWriterLike),
       " Fault: every fuse outside the signature is 0, as a secured chip reads back: the map holds no "
       "design.\n"},
  };
  for (const auto& c : cases) {
    const support::RunResult run = Verify(c.text);
    EXPECT_EQ(run.status, 114) << c.what << run.out;
    EXPECT_NE(run.out.find(c.line), std::string::npos) << c.what << run.out;
    EXPECT_TRUE(run.out.ends_with(Failure(114))) << c.what << run.out;
  }

  // The map of another PROM: D0 = /A0.
  support::TempDir other;
  Image image(4);
  for (unsigned a = 0; a < 4; ++a) image[a] = static_cast<std::uint8_t>(a ^ 1);
  Spit(other / "OTHER.HEX", support::HexFor(image));
  ASSERT_EQ(RunProgram({"-g", "16V8", "OTHER"}, other.path()).status, 0);
  const support::RunResult run = Verify(Slurp(other / "OTHER.JED"));
  EXPECT_EQ(run.status, 114) << run.out;
  EXPECT_NE(run.out.find(": not the PROM, 4 differences.\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(" 0x000    -               12  D0      0         1\n"), std::string::npos)
      << run.out;
}

TEST_F(VerifyFault, AFileThatIsNoReadableMapIs115SayingWhichAndWritesNothing) {
  const std::string good = Slurp(dir_ / "ROM.JED");
  Spit(dir_ / "BIG.JED", std::string((1u << 20) + 1, ' '));
  Form bad_c = kWriterLike;
  bad_c.c_off = 1;
  struct {
    const char* what;
    std::vector<std::string> args;
    std::string text;  // of T.JED
    std::string why;   // the start of the line after the message
  } cases[] = {
      {"a fuse checksum that does not hold",
       {"--verify", "T.JED", "ROM"},
       Rewrite(map_.fuses, bad_c),
       " T.JED: the fuse checksum "},
      {"a transmission checksum that does not hold",
       {"--verify", "T.JED", "ROM"},
       good.substr(0, good.size() - 6) + "0001\r\n",
       " T.JED: the transmission checksum 0001 does not hold"},
      {"a truncated file",
       {"--verify", "T.JED", "ROM"},
       good.substr(0, good.size() / 2),
       " T.JED: truncated"},
      {"no such file", {"--verify", "NONE.JED", "ROM"}, "", " NONE.JED: cannot be opened.\n"},
      {"a file over 1 MiB", {"--verify", "BIG.JED", "ROM"}, "", " BIG.JED: the file is over 1 MiB.\n"},
      {"not JEDEC", {"--verify", "ROM.HEX", "ROM"}, "", " ROM.HEX: not a JEDEC fuse map"},
      {"another device's fuse count",
       {"-g", "20V8", "--verify", "ROM.JED", "ROM"},
       "",
       " ROM.JED: fuse count 2194 is not that of the GAL20V8"},
  };
  for (const auto& c : cases) {
    Spit(dir_ / "T.JED", c.text);
    const auto before = Snapshot(dir_);
    const support::RunResult run = RunProgram(c.args, dir_.path());
    EXPECT_EQ(run.status, 115) << c.what << run.out;
    const std::size_t at = run.out.find(Failure(115));
    ASSERT_NE(at, std::string::npos) << c.what << run.out;
    EXPECT_TRUE(run.out.substr(at + Failure(115).size()).starts_with(c.why)) << c.what << run.out;
    EXPECT_EQ(Snapshot(dir_), before) << c.what;
  }
}

// The pins of a pin file that names every signal, not those -g would
// give without it; a spare cell that drives is a warning, not a fault.
TEST(VerifyPins, APinFileThatNamesEverySignalGivesThePins) {
  support::TempDir dir;
  Spit(dir / "ROM.HEX", support::HexFor(Prom()));
  Spit(dir / "ROM.pin",
       "A0 1\nA1 2\nA2 3\nA3 4\nA4 5\nD0 19\nD1 18\nD2 17\nD3 16\nD4 15\nD5 14\nD6 13\nD7 12\n");
  ASSERT_EQ(RunProgram({"-g", "16V8", "--pins", "ROM.pin", "ROM"}, dir.path()).status, 0);
  fs::remove(dir / "ROM.GAL");
  const support::RunResult pinned =
      RunProgram({"--verify", "ROM.JED", "--pins", "ROM.pin", "ROM"}, dir.path());
  EXPECT_EQ(pinned.status, 0) << pinned.out;
  EXPECT_NE(pinned.out.find(" GAL16V8, simple mode, the pin file's pins: the PROM"), std::string::npos)
      << pinned.out;
  const support::RunResult placed = RunProgram({"--verify", "ROM.JED", "ROM"}, dir.path());
  EXPECT_EQ(placed.status, 114) << placed.out;

  // Four of the eight bits: the cells of the others drive.
  Spit(dir / "LOW.pin", "A0 1\nA1 2\nA2 3\nA3 4\nA4 5\nD0 19\nD1 18\nD2 17\nD3 16\n");
  const support::RunResult low =
      RunProgram({"--verify", "ROM.JED", "--pins", "LOW.pin", "--bits", "0-3", "ROM"}, dir.path());
  EXPECT_EQ(low.status, 0) << low.out;
  EXPECT_NE(low.out.find(" Warning: pin 12 carries no data bit but drives the bus"), std::string::npos)
      << low.out;
}

// The README's whole replacement, as it shows it: the dump without its
// top records, the GAL of its guessed size and of its real one, and the
// check of both maps against the board.
TEST(VerifyReadme, TheWholeReplacementRunsAsShown) {
  support::TempDir dir;
  fs::copy_file(std::string(VESKA_EXAMPLES) + "/SELECT.HEX", dir / "SELECT.HEX");
  const support::RunResult guess =
      RunProgram({"-g", "16V8", "--bits", "0-3", "--enable", "/CE", "-o", "GUESS", "SELECT"}, dir.path());
  ASSERT_EQ(guess.status, 0) << guess.out;
  EXPECT_NE(guess.out.find(
                " Generating PLD Design File: GUESS.PLD.....\n"
                " Address lines: A0 to A6, as far as the PROM File reaches (--size sets the PROM's size).\n"
                " GAL16V8, complex mode, default pinout\n"),
            std::string::npos)
      << guess.out;
  EXPECT_NE(guess.out.find(" A6          7  A6\n /CE         8  CE\n"), std::string::npos) << guess.out;

  const std::vector<std::string> board = {"--size", "256x4", "--fill", "FF", "--enable", "/CE", "SELECT"};
  std::vector<std::string> args = {"-g", "16V8"};
  args.insert(args.end(), board.begin(), board.end());
  const support::RunResult made = RunProgram(args, dir.path());
  ASSERT_EQ(made.status, 0) << made.out;
  EXPECT_NE(made.out.find(" Generating PLD Design File: SELECT.PLD.....\n"
                          " GAL16V8, complex mode, default pinout\n"
                          " Signal    Pin  Name      Terms  Minimum     Cell  Fits\n"
                          " A0             not used\n A1             not used\n A2             not used\n"
                          " A3          4  A3\n A4          5  A4\n A5          6  A5\n A6          7  A6\n"
                          " A7          8  A7\n /CE         9  CE\n"
                          " D0         12  D0            1  proven         7  yes\n"
                          " D1         13  D1            1  proven         7  yes\n"
                          " D2         14  D2            1  proven         7  yes\n"
                          " D3         15  D3            1  proven         7  yes\n"),
            std::string::npos)
      << made.out;

  const std::string reading =
      support::Banner() + " Reading PROM File: SELECT.HEX.....\n Reading JEDEC File: ";
  args = {"--verify", "SELECT.JED"};
  args.insert(args.end(), board.begin(), board.end());
  const support::RunResult pass = RunProgram(args, dir.path());
  EXPECT_EQ(pass.status, 0);
  EXPECT_EQ(pass.out, reading +
                          "SELECT.JED.....\n"
                          " GAL16V8, complex mode, the pins of SELECT.GAL: the PROM at every one of its 256 "
                          "addresses, floating while an enable is off.\n\n Done successfully. \n");

  args[1] = "GUESS.JED";
  const support::RunResult fail = RunProgram(args, dir.path());
  EXPECT_EQ(fail.status, 114);
  EXPECT_TRUE(
      fail.out.starts_with(reading +
                           "GUESS.JED.....\n"
                           " GAL16V8, complex mode, the pins of SELECT.GAL: not the PROM, 1024 differences.\n"
                           " Address  Enables        Pin  Signal  PROM      GAL\n"
                           " 0x000    /CE off         12  D0      floating  0\n"
                           " 0x000    /CE off         13  D1      floating  1\n"))
      << fail.out;
  EXPECT_TRUE(
      fail.out.ends_with(" 0x003    /CE off         15  D3      floating  1\n"
                         " 1024 differences in all.\n" +
                         Failure(114)))
      << fail.out;
}

}  // namespace
