// --size: the PROM's number of addresses given on the command line, for
// the option's forms, both readers and whole runs, where the file alone
// would have the PROM end at its highest byte.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "evaluator.h"
#include "jedec_reader.h"
#include "options.h"
#include "phase_support.h"

namespace {

using support::Image;
using support::Record;
using support::RunProgram;
using support::Slurp;
using support::Spit;

OptionsTyp Parse(std::vector<std::string> words, std::vector<std::string>& keep) {
  keep = std::move(words);
  std::vector<char*> argv{const_cast<char*>("veska")};
  for (std::string& w : keep) argv.push_back(w.data());
  argv.push_back(nullptr);
  return ParseOptions(static_cast<int>(argv.size() - 1), argv.data());
}

TEST(SizeOption, TakesEachFormAndNarrowsTheGalToFourBitsWithX4) {
  struct Case {
    std::vector<std::string> words;
    LdxTyp addresses;
    unsigned width;
    std::optional<std::uint8_t> bits;
  };
  const Case cases[] = {
      {{"--size", "256", "ROM"}, 256, 8, std::nullopt},
      {{"ROM", "--size=1"}, 1, 8, std::nullopt},
      {{"--size", "4096x8", "ROM"}, 4096, 8, std::nullopt},
      {{"--size", "256x4", "ROM"}, 256, 4, std::nullopt},  // without -g: the size alone
      {{"--size", "32X4", "-g", "16V8", "ROM"}, 32, 4, 0x0F},
      {{"-gauto", "ROM", "--size=512x4", "--bits", "1-2"}, 512, 4, 0x06},
      {{"-g", "16V8", "--size", "256x8", "ROM"}, 256, 8, std::nullopt},
      {{"--size", "256", "--size=256x8", "ROM"}, 256, 8, std::nullopt},  // one value, twice
  };
  for (const Case& c : cases) {
    std::vector<std::string> keep;
    const OptionsTyp o = Parse(c.words, keep);
    EXPECT_EQ(o.error, "") << c.words[1];
    EXPECT_STREQ(o.name, "ROM") << c.words[1];
    ASSERT_TRUE(o.size) << c.words[1];
    EXPECT_EQ(o.size->addresses, c.addresses) << c.words[1];
    EXPECT_EQ(o.size->width, c.width) << c.words[1];
    EXPECT_EQ(o.bits, c.bits) << c.words[1];
  }
}

struct WrongSize {
  std::vector<std::string> args;
  std::string says;  // a piece of the line
};

class SizeWrongForm : public ::testing::TestWithParam<WrongSize> {};

TEST_P(SizeWrongForm, IsOneLineOnTheStandardErrorAndStatusTwo) {
  const WrongSize& c = GetParam();
  support::TempDir dir;
  Spit(dir / "ROM.HEX", support::kDemoHex);
  const support::RunResult run = RunProgram(c.args, dir.path());
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(run.err.starts_with("veska: ")) << run.err;
  EXPECT_TRUE(run.err.ends_with(" (see veska --help)\n")) << run.err;
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
  EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1u) << "a file was written";
}

INSTANTIATE_TEST_SUITE_P(
    Table, SizeWrongForm,
    ::testing::Values(WrongSize{{"--size", "0", "ROM"}, "--size: \"0\" is not a power of two from 1 to 4096"},
                      WrongSize{{"--size", "3", "ROM"}, "\"3\" is not a power of two"},
                      WrongSize{{"--size", "8192", "ROM"}, "\"8192\" is not a power of two from 1 to 4096"},
                      WrongSize{{"--size", "4097", "ROM"}, "\"4097\""},
                      WrongSize{{"--size", "99999999999999999999", "ROM"}, "is not a power of two"},
                      WrongSize{{"--size", "256x5", "ROM"}, "\"256x5\": the width is 4 or 8"},
                      WrongSize{{"--size", "256x", "ROM"}, "the width is 4 or 8"},
                      WrongSize{{"--size", "256x44", "ROM"}, "the width is 4 or 8"},
                      WrongSize{{"--size", "x4", "ROM"}, "\"x4\" is not a power of two"},
                      WrongSize{{"--size", "0x100", "ROM"}, "\"0x100\""},
                      WrongSize{{"--size", "-256", "ROM"}, "\"-256\""},
                      WrongSize{{"--size=", "ROM"}, "\"\" is not a power of two"},
                      WrongSize{{"ROM", "--size"}, "--size needs the PROM's number of addresses"},
                      WrongSize{{"--size", "256", "--size", "512", "ROM"}, "--size is given twice"},
                      WrongSize{{"--size", "256x4", "--size", "256", "ROM"}, "--size is given twice"},
                      WrongSize{{"-g", "16V8", "--size", "256x4", "--bits", "4-7", "ROM"},
                                "--bits: the PROM is 256x4 (--size) and has no data bit 4"},
                      WrongSize{{"--bits", "0,5", "ROM", "--size=64x4", "-g16V8"}, "has no data bit 5"}));

// The readers, in-process: the table has --size's addresses whatever the
// file reaches, and a byte at or above them is 105 with a line that says
// why.
class SizedReader : public ::testing::Test {
 protected:
  void TearDown() override { support::ResetState(); }

  // 0 on success, else the code; the console in `console`.
  static IntTyp Read(LdxTyp addresses, const std::function<void()>& parse, std::string& console) {
    support::ReleaseTables();
    PromAddresses = addresses;
    return support::CallPhase(parse, &console);
  }
};

TEST_F(SizedReader, MakesHolesUpToTheSizeAndRefusesDataAtOrAboveIt) {
  const std::string kEnd = ":00000001FF\n";
  struct Case {
    const char* what;
    LdxTyp addresses;
    std::string hex;      // Intel HEX text, or
    std::string raw;      // a raw dump where hex is empty
    IntTyp code;
    IntTyp ni;            // on success
    LdxTyp defined;       // on success: the addresses the file defines
    std::string console;  // on failure, after the error's two lines
  };
  const Case cases[] = {
      {"HEX of 128 bytes in 256", 256, Record(0, 0, std::vector<std::uint8_t>(128, 5)) + kEnd, "", 0, 8, 128, ""},
      {"16 bytes at the top of 256", 256, Record(0, 0xF0, std::vector<std::uint8_t>(16, 5)) + kEnd, "", 0, 8, 16, ""},
      {"no data at all in 16", 16, kEnd, "", 0, 4, 0, ""},
      {"one address", 1, Record(0, 0, {7}) + kEnd, "", 0, 0, 1, ""},
      {"the last byte of 4096", 4096, Record(0, 0x0FFF, {1}) + kEnd, "", 0, 12, 1, ""},
      {"a record that starts at the size", 256, Record(0, 0, {1}) + Record(0, 0x100, {2}) + kEnd, "", 105, 0, 0,
       " The PROM has 256 addresses (--size); the file holds data at 0x100.\n"},
      {"a record that runs past the size", 256, Record(0, 0xFE, {1, 2, 3}) + kEnd, "", 105, 0, 0,
       " The PROM has 256 addresses (--size); the file holds data at 0x100.\n"},
      {"a byte past a size of 1", 1, Record(0, 1, {1}) + kEnd, "", 105, 0, 0,
       " The PROM has 1 address (--size); the file holds data at 0x001.\n"},
      {"a segment base past the size", 4096, Record(2, 0, {0x01, 0x00}) + Record(0, 2, {1}) + kEnd, "", 105, 0, 0,
       " The PROM has 4096 addresses (--size); the file holds data at 0x1002.\n"},
      {"dump of 100 bytes in 256", 256, "", std::string(100, 'x'), 0, 8, 100, ""},
      {"dump of 256 bytes in 256", 256, "", std::string(256, 'x'), 0, 8, 256, ""},
      {"dump of 257 bytes in 256", 256, "", std::string(257, 'x'), 105, 0, 0,
       " The PROM has 256 addresses (--size); the file holds data at 0x100.\n"},
  };
  for (const Case& c : cases) {
    std::string console;
    const IntTyp code = Read(
        c.addresses,
        [&] {
          if (c.hex.empty()) {
            ParseRaw(reinterpret_cast<const unsigned char*>(c.raw.data()), c.raw.size());
          } else {
            ParseProm(c.hex.data(), c.hex.size());
          }
        },
        console);
    EXPECT_EQ(code, c.code) << c.what;
    if (code != 0) {
      EXPECT_EQ(console, support::Failure(code) + c.console) << c.what;
      continue;
    }
    EXPECT_EQ(NI, c.ni) << c.what;
    ASSERT_EQ(PROM.LG, c.addresses) << c.what;
    LdxTyp defined = 0;
    for (LdxTyp a = 0; a < PROM.LG; ++a) defined += PROM.DC[a] == kDefined;
    EXPECT_EQ(defined, c.defined) << c.what << ": the rest are holes";
  }
}

// A 256 x 4 PROM dumped without its top records, as dumpers leave out
// runs of FF: 128 bytes of nibbles.
Image TopLess() {
  Image image(256);
  for (unsigned a = 0; a < 128; ++a) image[a] = static_cast<std::uint8_t>((a * 37 + a / 16) & 0x0F);
  return image;
}

std::string SizeLine(unsigned lines) {
  return "*  Size of PROM: " + std::to_string(lines) + " address lines, " + std::to_string(1u << lines) +
         " bytes.\r\n";
}

// The equations the conversion gives for the table of 256 addresses whose
// top half is don't-cares, built in-process.
class SizedRun : public support::PhaseTest {
 protected:
  std::string EquationsOf(const Image& image) {
    support::LoadProm(image);
    std::snprintf(Filename, sizeof Filename, "%s", (dir_ / "T").c_str());
    Spit(File(".PLD"), "");
    for (BB = 0; BB < 8; ++BB) {
      EXPECT_EQ(support::CallPhase(Minimize), 0);
      EXPECT_EQ(support::CallPhase(OutPLD), 0);
      support::Release(PRODUCT);
    }
    return Slurp(File(".PLD"));
  }
};

TEST_F(SizedRun, AHexFileWithoutItsTopRecordsKeepsEveryAddressLine) {
  const Image image = TopLess();
  const std::string equations = EquationsOf(image);
  support::TempDir dir;
  Spit(dir / "ROM.HEX", support::HexFor(image));

  support::RunResult guessed = RunProgram({"ROM"}, dir.path());
  ASSERT_EQ(guessed.status, 0) << guessed.out;
  EXPECT_NE(Slurp(dir / "ROM.PLD").find(SizeLine(7)), std::string::npos) << "the file alone reaches 128";

  support::RunResult sized = RunProgram({"--size", "256x4", "ROM"}, dir.path(), "y\ny\n");
  ASSERT_EQ(sized.status, 0) << sized.out;
  const std::string pld = Slurp(dir / "ROM.PLD");
  EXPECT_NE(pld.find(SizeLine(8)), std::string::npos);
  EXPECT_NE(pld.find("******/\r\n\r\n" + equations + "\r\n/*****"), std::string::npos) << pld;
  EXPECT_EQ(evaluator::Check(image, pld, Slurp(dir / "ROM.SI")), "");

  // --fill then fills up to the size, not to the guess.
  support::RunResult filled = RunProgram({"--size=256", "--fill", "0F", "ROM"}, dir.path(), "y\ny\n");
  ASSERT_EQ(filled.status, 0) << filled.out;
  Image full = image;
  for (auto& byte : full) byte = byte.value_or(0x0F);
  EXPECT_EQ(evaluator::Check(full, Slurp(dir / "ROM.PLD"), Slurp(dir / "ROM.SI")), "");
}

TEST_F(SizedRun, X4PutsOnlyTheLowNibbleIntoTheGalOfEveryAddressLine) {
  support::TempDir dir;
  // A decoder in the low nibble, something in the high one.
  Image image(256);
  for (unsigned a = 0; a < 128; ++a) image[a] = static_cast<std::uint8_t>((a >> 3 & 0x0F) | (a * 41 & 0xF0));
  Spit(dir / "ROM.HEX", support::HexFor(image));
  support::RunResult run = RunProgram({"-g", "22V10", "--size", "256x4", "ROM"}, dir.path());
  ASSERT_EQ(run.status, 0) << run.out;
  for (const char* placed : {" D0   ", " D1   ", " D2   ", " D3   "}) {
    const std::size_t at = run.out.find(placed);
    ASSERT_NE(at, std::string::npos) << placed << run.out;
    EXPECT_EQ(run.out.substr(at, run.out.find('\n', at) - at).find("not placed"), std::string::npos) << placed;
  }
  for (const char* left : {" D4             not placed", " D7             not placed"}) {
    EXPECT_NE(run.out.find(left), std::string::npos) << left << run.out;
  }
  EXPECT_NE(run.out.find(" A7 "), std::string::npos) << run.out;
  // The PLD and SI keep all eight bits.
  EXPECT_EQ(evaluator::Check(image, Slurp(dir / "ROM.PLD"), Slurp(dir / "ROM.SI")), "");
}

TEST_F(SizedRun, DataAtOrAboveTheSizeIs105WithItsLineAndWritesNothing) {
  support::TempDir dir;
  Spit(dir / "ROM.HEX", support::kDemoHex);
  Spit(dir / "rom.bin", std::string(300, '\x11'));
  struct {
    std::vector<std::string> args;
    const char* reading;
    const char* line;
  } cases[] = {
      {{"--size", "2", "ROM"}, "ROM.HEX", " The PROM has 2 addresses (--size); the file holds data at 0x002.\n"},
      {{"-b", "rom.bin", "--size", "256x4"}, "rom.bin",
       " The PROM has 256 addresses (--size); the file holds data at 0x100.\n"},
  };
  for (const auto& c : cases) {
    support::RunResult run = RunProgram(c.args, dir.path());
    EXPECT_EQ(run.status, 105) << c.reading;
    EXPECT_EQ(run.out, support::Banner() + " Reading PROM File: " + c.reading + ".....\n" +
                           support::Failure(kPromTooLarge) + c.line);
    EXPECT_EQ(run.err, "");
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 2u) << c.reading;
  }
}

// The board's view of a GAL16V8 in a 256 x 4 socket: A0..A7 on pins 1..8,
// D0..D3 on 12..15, /CE on pin 9. At every address of all 256 the map must
// drive the PROM's nibble where the dump holds one while /CE is low, and
// float while it is high; nothing else may be read. The first fault, or
// empty.
std::string BoardFault(const std::string& jed, const Image& image) {
  try {
    const jedec::Simulator sim(jedec::ReadJedec(jed));
    for (unsigned address = 0; address < 256; ++address) {
      for (bool ce : {false, true}) {
        jedec::Levels in;
        for (unsigned k = 0; k < 8; ++k) in[1 + k] = (address >> k & 1u) != 0;
        in[9] = ce;
        const jedec::Levels out = sim.Evaluate(in);
        for (unsigned b = 0; b < 4; ++b) {
          const std::string at = "address " + std::to_string(address) + ", /CE " + (ce ? "1" : "0") + ", D" +
                                 std::to_string(b) + ": ";
          if (ce) {
            if (out[12 + b]) return at + "driven while /CE is high";
          } else if (image[address] && out[12 + b] != ((*image[address] >> b & 1u) != 0)) {
            return at + "not the PROM's bit";
          }
        }
      }
    }
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

// The dump without its top records: without --size the file's 7 lines
// leave pin 8 free and /CE takes it, so that the board's A7 drives the
// enable; with --size 256, or with A7 in the pin file, A7 keeps its pin
// (no cover reads it) and the GAL is right at every address.
TEST(SizedBoard, ATopLessDumpKeepsA7OnItsPinWithSizeOrAPinFile) {
  // A decoder's nibbles, small enough for the 16V8's cells, the top half
  // left out.
  Image image(256);
  for (unsigned a = 0; a < 128; ++a) image[a] = static_cast<std::uint8_t>(((a >> 3) & 0x0F) ^ (a & 3));
  support::TempDir dir;
  Spit(dir / "ROM.HEX", support::HexFor(image));
  Spit(dir / "ROM.pin", "A7 8   # the socket's A7\n");
  const std::vector<std::string> gal = {"-g", "16V8", "--bits", "0-3", "--enable", "/CE", "ROM"};

  support::RunResult guessed = RunProgram(gal, dir.path());
  ASSERT_EQ(guessed.status, 0) << guessed.out;
  EXPECT_NE(guessed.out.find(".....\n"
                             " Address lines: A0 to A6, as far as the PROM File reaches (--size sets the PROM's size).\n"
                             " GAL16V8, complex mode, default pinout\n"),
            std::string::npos)
      << guessed.out;
  EXPECT_NE(guessed.out.find(" /CE         8  CE\n"), std::string::npos) << guessed.out;
  EXPECT_NE(BoardFault(Slurp(dir / "ROM.JED"), image), "") << "the guessed size is wrong on the board";

  struct {
    const char* what;
    std::vector<std::string> extra;
    const char* first_line;  // of the report, after the reading line
    const char* a7;
  } cases[] = {
      {"--size 256", {"--size", "256"}, " GAL16V8, complex mode, default pinout\n", " A7             not used\n"},
      {"A7 in the pin file",
       {"--pins", "ROM.pin"},
       " Address lines: A0 to A7, to the pin file's A7 (--size sets the PROM's size).\n",
       " A7          8  not used (pinned)\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = gal;
    args.insert(args.begin(), c.extra.begin(), c.extra.end());
    support::RunResult run = RunProgram(args, dir.path(), "y\ny\ny\ny\n");
    ASSERT_EQ(run.status, 0) << c.what << run.out;
    EXPECT_NE(run.out.find(std::string(".....\n") + c.first_line), std::string::npos) << c.what << run.out;
    EXPECT_NE(run.out.find(c.a7), std::string::npos) << c.what << run.out;
    EXPECT_NE(run.out.find(" /CE         9  CE\n"), std::string::npos) << c.what << run.out;
    EXPECT_EQ(BoardFault(Slurp(dir / "ROM.JED"), image), "") << c.what;
    const std::string pld = Slurp(dir / "ROM.PLD");
    EXPECT_NE(pld.find(SizeLine(8)), std::string::npos) << c.what;
    EXPECT_EQ(evaluator::Check(image, pld, Slurp(dir / "ROM.SI")), "") << c.what;
  }

  // The pin file widens the PROM before --fill fills it.
  support::RunResult filled = RunProgram({"-g", "16V8", "--pins", "ROM.pin", "--fill", "0F", "ROM"}, dir.path(),
                                         "y\ny\ny\ny\n");
  ASSERT_EQ(filled.status, 0) << filled.out;
  Image full = image;
  for (auto& byte : full) byte = byte.value_or(0x0F);
  EXPECT_EQ(evaluator::Check(full, Slurp(dir / "ROM.PLD"), Slurp(dir / "ROM.SI")), "");
}

}  // namespace
