// Raw PROM dumps (-b): what each size and kind of file gives through the
// built program, and that a dump converts exactly as an Intel HEX PROM
// File holding the same bytes does.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

#include "evaluator.h"
#include "support.h"
#include "sweep.h"

namespace {

using support::Banner;
using support::RunProgram;
using support::Slurp;
using support::Spit;
namespace fs = std::filesystem;

std::string Reading(const std::string& file) { return " Reading PROM File: " + file + ".....\n"; }

using support::Failure;

// The standard fixes the output of mt19937 for a given seed, so the same size and seed give the
// same bytes on every run. Each byte is the low eight bits of one draw, and size 0 gives an empty
// string.
std::string Bytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

support::Image ImageOf(const std::string& bytes) {
  // The image has the next power of two of entries, because the converted table covers whole
  // address lines. 33 bytes double lg up to 64, and entries 33 to 63 stay without a value, which
  // marks those addresses as undefined. One byte leaves lg at 1.
  std::size_t lg = 1;
  while (lg < bytes.size()) lg *= 2;
  support::Image image(lg);
  for (std::size_t a = 0; a < bytes.size(); ++a) image[a] = static_cast<std::uint8_t>(bytes[a]);
  return image;
}

// The header block's line 10, for the address lines a dump of this size has.
std::string SizeLine(unsigned lines) {
  // The second number is the span of the address lines, not the length of the dump: 31 bytes need
  // 5 lines, and the header then says 32 bytes.
  return "*  Size of PROM: " + std::to_string(lines) + " address lines, " + std::to_string(1u << lines) +
         " bytes.\r\n";
}

// The field lines is the smallest n for which 2^n reaches size, so 32 gives 5 and 33 gives 6.
struct SizeCase {
  std::size_t size;
  unsigned lines;
  // GoogleTest finds this function by argument-dependent lookup and uses it to show the parameter
  // when a case fails.
  friend void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.size << " bytes"; }
};

class RawSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(RawSizes, ConvertWithTheLinesTheirHighestAddressNeeds) {
  const SizeCase& c = GetParam();
  support::TempDir dir;
  // The size doubles as the seed, so each size has its own content and a failure can be repeated.
  const std::string bytes = Bytes(c.size, static_cast<unsigned>(c.size));
  Spit(dir / "rom.6l", bytes);
  support::RunResult run = RunProgram({"-b", "rom.6l"}, dir.path());
  // This stops the test on failure, since the checks below read files that only a successful run
  // is expected to leave.
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.out, Banner() + Reading("rom.6l") +
                         " Generating PLD Design File: rom.PLD.....\n Generating Simulation File: rom.SI.....\n"
                         "\n Done successfully. \n");
  const std::string pld = Slurp(dir / "rom.PLD");
  EXPECT_NE(pld.find("*  Created from PROM File: rom.6l\r\n"), std::string::npos);
  EXPECT_NE(pld.find(SizeLine(c.lines)), std::string::npos);
  // Check gives back a description of the first disagreement, or an empty string when equations
  // and vectors both match the dump.
  EXPECT_EQ(evaluator::Check(ImageOf(bytes), pld, Slurp(dir / "rom.SI")), "");
}

// The sizes lie on and around powers of two, where the number of address lines changes: 1 byte
// needs no line at all, and 32 and 33 part 5 lines from 6. 4096 is the largest dump that converts;
// RawCases tries 4097.
INSTANTIATE_TEST_SUITE_P(EveryBoundary, RawSizes,
                         ::testing::Values(SizeCase{1, 0}, SizeCase{2, 1}, SizeCase{31, 5}, SizeCase{32, 5},
                                           SizeCase{33, 6}, SizeCase{256, 8}, SizeCase{4095, 12},
                                           SizeCase{4096, 12}));

// A marker, not text the program prints. BehaveAsTheirIntelHexTwins recognises it by its value and
// expects the output of a run without arguments instead, with no banner put in front.
const std::string kUsage = "(the usage text)";

// One run of the program: setup fills the empty folder, args and input go to the program, and the
// remaining fields say what must be seen afterwards. A file named in written may change; one that
// is there before the run and not named must keep its content.
struct RawCase {
  const char* what;
  std::vector<std::string> args;
  std::function<void(const fs::path&)> setup;
  std::string input;
  int status;
  std::string console;   // after the banner
  std::vector<std::string> written;  // files that hold a complete conversion afterwards
  friend void PrintTo(const RawCase& c, std::ostream* os) { *os << c.what; }
};

class RawCases : public ::testing::TestWithParam<RawCase> {};

// Lacks the words "End of" that a finished output is searched for, so an old file left in place
// cannot pass for a new conversion.
const std::string kOld = "old\r\n";

TEST_P(RawCases, BehaveAsTheirIntelHexTwins) {
  const RawCase& c = GetParam();
  support::TempDir dir;
  c.setup(dir.path());
  std::vector<std::pair<fs::path, std::string>> before;
  // The contents are taken after setup and before the run, so that the PROM itself and any old
  // outputs can be compared later. The walk is recursive because one case keeps its dump in a
  // subfolder.
  for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
    if (entry.is_regular_file()) before.emplace_back(entry.path(), Slurp(entry.path()));
  }
  support::RunResult run = RunProgram(c.args, dir.path(), c.input);
  EXPECT_EQ(run.status, c.status);
  // A wrong form shows what a wrong count of arguments shows.
  const std::string expected = c.console == kUsage ? RunProgram({}, dir.path()).out : Banner() + c.console;
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(run.err, "");
  for (const auto& [file, text] : before) {
    bool rewritten = false;
    for (const auto& name : c.written) rewritten |= file == dir / name;
    if (!rewritten) {
      EXPECT_EQ(Slurp(file), text) << file;
    }
  }
  for (const auto& name : c.written) {
    std::string text = Slurp(dir / name);
    EXPECT_NE(text.find("End of"), std::string::npos) << name;
  }
  // Only failed runs are counted. With the comparison above, an equal count shows that nothing was
  // added: when the first overwrite is refused, the three files from setup are still three.
  // Folders add 0 to the count, so the directory case expects 0 files.
  if (c.written.empty() && c.status != 0) {
    std::size_t now = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) now += entry.is_regular_file();
    EXPECT_EQ(now, before.size()) << "a failed run created a file";
  }
}

// Returns the setup step rather than running it. The name and size are captured by value because
// the step runs long after this call has returned. The parent folder is created first for names
// such as rev.2/82s129.6l; for a plain name it already exists, which is no error.
auto Dump(const std::string& name, std::size_t size) {
  return [name, size](const fs::path& dir) {
    fs::create_directories((dir / name).parent_path());
    Spit(dir / name, Bytes(size, 7));
  };
}

// Runs the first step, then puts old outputs beside the dump, so that the program has to ask
// before overwriting them.
auto With(std::function<void(const fs::path&)> first, std::vector<std::string> old) {
  return [first, old](const fs::path& dir) {
    first(dir);
    for (const auto& name : old) Spit(dir / name, kOld);
  };
}

const std::string k101 = Failure(kCannotOpenProm);
const std::string kDone = "\n Done successfully. \n";
// The base ends at the first dot of the file's own name, so 136032.101.a4 gives 136032, while a
// dot in a folder's name is left alone: rev.2/82s129.6l gives rev.2/82s129.
std::string Generating(const std::string& base) {
  return " Generating PLD Design File: " + base + ".PLD.....\n Generating Simulation File: " + base + ".SI.....\n";
}

// /dev/zero never ends, so that case finishes only if reading stops once the limit is passed. In
// the refused case the question about the .SI file must not appear, as the first "n" ends the run.
// The cases are named by index because their descriptions contain spaces, which test names may
// not.
INSTANTIATE_TEST_SUITE_P(
    FilesAndForms, RawCases,
    ::testing::Values(
        RawCase{"a file one byte too large", {"-b", "big.bin"}, Dump("big.bin", 4097), "", 105,
                Reading("big.bin") + Failure(kPromTooLarge), {}},
        RawCase{"an empty file", {"-b", "empty.bin"}, Dump("empty.bin", 0), "", 103,
                Reading("empty.bin") + Failure(kUnexpectedEnd), {}},
        RawCase{"a missing file", {"-b", "none.bin"}, [](const fs::path&) {}, "", 101,
                Reading("none.bin") + k101, {}},
        RawCase{"a directory", {"-b", "dir"}, [](const fs::path& d) { fs::create_directory(d / "dir"); }, "",
                101, Reading("dir") + k101, {}},
        RawCase{"an endless file", {"-b", "/dev/zero"}, [](const fs::path&) {}, "", 105,
                Reading("/dev/zero") + Failure(kPromTooLarge), {}},
        RawCase{"a name with two dots", {"-b", "136032.101.a4"}, Dump("136032.101.a4", 32), "", 0,
                Reading("136032.101.a4") + Generating("136032") + kDone, {"136032.PLD", "136032.SI"}},
        RawCase{"a dot in a folder's name", {"-b", "rev.2/82s129.6l"}, Dump("rev.2/82s129.6l", 256), "", 0,
                Reading("rev.2/82s129.6l") + Generating("rev.2/82s129") + kDone,
                {"rev.2/82s129.PLD", "rev.2/82s129.SI"}},
        RawCase{"existing files, both replaced", {"-b", "p.bin"},
                With(Dump("p.bin", 32), {"p.PLD", "p.SI"}), "y\nY\n", 0,
                Reading("p.bin") + " PLD Design File, p.PLD, already exists. Overwrite? [N]\b\b" +
                    " Simulation File, p.SI, already exists. Overwrite? [N]\b\b" + Generating("p") + kDone,
                {"p.PLD", "p.SI"}},
        RawCase{"existing files, the first refused", {"-b", "p.bin"},
                With(Dump("p.bin", 32), {"p.PLD", "p.SI"}), "n\n", 108,
                Reading("p.bin") + " PLD Design File, p.PLD, already exists. Overwrite? [N]\b\b" +
                    Failure(kCannotWritePld),
                {}},
        RawCase{"-b without a name", {"-b"}, Dump("p.bin", 32), "", 0, kUsage, {}},
        RawCase{"-b with two names", {"-b", "p.bin", "q.bin"}, Dump("p.bin", 32), "", 0, kUsage, {}}),
    [](const ::testing::TestParamInfo<RawCase>& info) { return "case" + std::to_string(info.index); });

// The header block's lines that name the PROM File and give the two
// times are the only ones that may differ between the two forms.
std::string WithoutPromLines(const std::string& text) {
  std::string kept;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    // The line keeps its newline, so differing line ends still show in the comparison. A last line
    // without one ends at the end of the text, which also ends the loop.
    end = end == std::string::npos ? text.size() : end + 1;
    std::string_view line(text.data() + at, end - at);
    if (!line.starts_with("*  Date and time created: ") && !line.starts_with("*  Created from PROM File: ") &&
        !line.starts_with("*  File date and time: ")) {
      kept += line;
    }
    at = end;
  }
  return kept;
}

std::string WithoutReadingLine(const std::string& console) {
  std::size_t at = console.find(" Reading PROM File: ");
  if (at == std::string::npos) return console;
  return console.substr(0, at) + console.substr(console.find('\n', at) + 1);
}

// Converts the bytes both ways, as P.bin and as P.HEX in two folders.
void ExpectSameConversion(const std::string& bytes, const std::string& hex, bool minimal, const std::string& what) {
  // Both forms write P.PLD and P.SI, so each needs its own folder; sharing the base name P keeps
  // the console lines and file texts comparable.
  support::TempDir raw_dir;
  support::TempDir hex_dir;
  Spit(raw_dir / "P.bin", bytes);
  Spit(hex_dir / "P.HEX", hex);
  std::vector<std::string> raw_args = {"-b", "P.bin"};
  std::vector<std::string> hex_args = {"P"};
  if (minimal) {
    // Goes in front so that the file name still directly follows -b.
    raw_args.insert(raw_args.begin(), "-m");
    hex_args.push_back("-m");
  }
  support::RunResult raw = RunProgram(raw_args, raw_dir.path());
  support::RunResult from_hex = RunProgram(hex_args, hex_dir.path());
  ASSERT_EQ(raw.status, 0) << what << raw.out;
  ASSERT_EQ(from_hex.status, 0) << what << from_hex.out;
  EXPECT_EQ(WithoutReadingLine(raw.out), WithoutReadingLine(from_hex.out)) << what;
  for (const char* file : {"P.PLD", "P.SI"}) {
    ASSERT_EQ(WithoutPromLines(Slurp(raw_dir / file)), WithoutPromLines(Slurp(hex_dir / file))) << what << file;
  }
}

// In full, each shard converts 15 rounds. As 6 is a multiple of 3, the -m rounds, every third one,
// fall to shards 0 and 3; changing either number moves them.
constexpr int kRounds = 90;
constexpr int kShards = 6;  // side by side, each drawing every image and converting its own

class RawEquivalence : public ::testing::TestWithParam<int> {};

TEST_P(RawEquivalence, ADumpConvertsAsTheIntelHexFileOfTheSameBytes) {
  std::mt19937 random(20261222);
  const int rounds = sweep::Size(kRounds, 18);  // quick: three a shard, five of them with -m
  for (int round = 0; round < rounds; ++round) {
    std::size_t size = std::size_t{1} << (random() % 13);
    // One more draw fills the space up to the next power: 32 becomes 32 to 63. From 4096 the sum
    // could reach 8191, so it is capped at the largest dump.
    size = std::min<std::size_t>(4096, size + random() % size);  // every size class, not only powers of two
    std::string bytes(size, '\0');
    const unsigned kind = random() % 4;
    for (std::size_t a = 0; a < size; ++a) {
      // Drawn even for the kinds that ignore it, so a round uses one draw a byte whatever its
      // kind.
      const unsigned r = static_cast<unsigned>(random());
      // Kind 0 is random, 1 counts up and wraps after 255, 2 takes the low byte of the square over
      // 16 (address 20 gives 400 / 16 = 25), and 3 is zero except for about one byte in five.
      bytes[a] = static_cast<char>(kind == 0 ? r : kind == 1 ? a : kind == 2 ? (a * a) >> 4 : (r % 5 == 0 ? r : 0));
    }
    support::Image image(size);
    for (std::size_t a = 0; a < size; ++a) image[a] = static_cast<std::uint8_t>(bytes[a]);
    const std::string hex = support::HexFor(image, 1 + random() % 32);
    // The skip must come after the round's last draw, the record length above. Skipping earlier
    // would leave the shards at different points of the sequence, and they would no longer share
    // the same images.
    if (round % kShards != GetParam()) continue;
    // Quick: no -m of random bytes past 256, the search's slowest case, on
    // a path the dump shares with every other -m run.
    const bool minimal = round % 3 == 0 && (sweep::Full() || kind != 0 || size <= 256);
    // A fatal failure inside the helper leaves only the helper, so the remaining rounds still run.
    ExpectSameConversion(bytes, hex, minimal,
                         "round " + std::to_string(round) + ", " + std::to_string(size) + " bytes");
  }
}

INSTANTIATE_TEST_SUITE_P(Rounds, RawEquivalence, ::testing::Range(0, kShards));

class RawFixture : public ::testing::TestWithParam<const char*> {};

// The fixtures' bytes taken out by the program's own reader, as a dump.
TEST_P(RawFixture, ConvertsAlikeAsADump) {
  const char* name = GetParam();
  const std::string hex = Slurp(std::string(VESKA_FIXTURES) + "/producers/" + name + ".HEX");
  const support::Image image = support::ImageOfHex(hex);
  // Ends up one past the highest defined address, so undefined entries at the end do not count as
  // gaps.
  std::size_t top = 0;
  for (std::size_t a = 0; a < image.size(); ++a) {
    if (image[a]) top = a + 1;
  }
  std::string bytes;
  bool gapless = true;
  for (std::size_t a = 0; a < top; ++a) {
    // A gap still adds a zero byte, which keeps later bytes at their own addresses, but it clears
    // the flag and the test stops before converting.
    gapless &= image[a].has_value();
    bytes += static_cast<char>(image[a].value_or(0));
  }
  ASSERT_TRUE(gapless) << name << " has undefined addresses, which a dump cannot hold";
  // The fixture's own text is used, not records written anew, so its record layout is part of the
  // comparison.
  ExpectSameConversion(bytes, hex, false, name);
  // Quick: no -m of the fonts, whose searches are long, on a path the dump
  // shares with every other -m run.
  if (sweep::Full() || !std::string_view(name).starts_with("FONT"))
    ExpectSameConversion(bytes, hex, true, std::string(name) + " -m");
}

INSTANTIATE_TEST_SUITE_P(Producers, RawFixture, ::testing::Values("FONT", "FONT32", "TRUE", "TRUE8", "TRUE255"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return info.param; });

}  // namespace
