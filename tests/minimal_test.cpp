// The minimal-cover mode (-m): the same files as a plain run but for the
// equations' terms, which must still agree with the PROM everywhere it is
// defined, never outnumber the plain run's, and be reported truthfully.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "cover/cover.h"
#include "driver.h"
#include "evaluator.h"
#include "phase_support.h"
#include "platform/platform.h"
#include "sweep.h"

namespace {

using support::Banner;
using support::Image;
using support::ReadingLine;
using support::RunProgram;
using support::Slurp;
using support::Spit;
namespace fs = std::filesystem;

using support::kDemoHex;

// The report between the PLD generating line and the Simulation one.
std::vector<std::string> ReportLines(const std::string& console) {
  // Matching just the tail of the generating line lets one search serve any base name, since the
  // Reading line ends in another extension.
  const std::string pld_line = ".PLD.....\n";
  std::size_t from = console.find(pld_line);
  std::size_t to = console.find(" Generating Simulation File: ");
  // A run that stopped before either line gives an empty list, so callers see a wrong size rather
  // than an exception from substr.
  if (from == std::string::npos || to == std::string::npos) return {};
  // The cut ends right before the Simulation line, so the last report line keeps its newline and
  // getline yields no empty extra entry.
  std::istringstream in(console.substr(from + pld_line.size(), to - from - pld_line.size()));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::array<std::size_t, 8> TermCounts(const std::string& pld) {
  std::array<std::size_t, 8> counts{};
  // An output without an equation keeps its count of 0, and a second equation for the same output
  // would overwrite the first.
  for (const evaluator::Equation& e : evaluator::ParsePld(pld)) counts[e.output] = e.terms.size();
  return counts;
}

// Every report line names its output, the terms the file holds for it,
// either "proven" or a lower bound below them, and whether it fits 8
// terms.
void ExpectTruthfulReport(const std::string& console, const std::string& pld, bool all_proven,
                          const std::string& what) {
  std::vector<std::string> lines = ReportLines(console);
  // One heading and eight outputs make nine lines. The assertion leaves this function before lines
  // is indexed, but the caller still goes on.
  ASSERT_EQ(lines.size(), 9u) << what << console;
  EXPECT_EQ(lines[0], " Output  Terms  Minimum     Fits 8 terms") << what;
  std::array<std::size_t, 8> counts = TermCounts(pld);
  for (unsigned b = 0; b < 8; ++b) {
    std::istringstream in(lines[1 + b]);
    std::string output, minimum, fits;
    std::size_t terms = 0;
    in >> output >> terms >> minimum;
    if (minimum == ">=") {
      // Starting at terms makes a line that ends right after ">=" fail the test below: the read
      // leaves bound alone, and terms is not less than itself.
      std::size_t bound = terms;
      in >> bound;
      EXPECT_LT(bound, terms) << what << lines[1 + b];
      EXPECT_FALSE(all_proven) << what << lines[1 + b];
    } else {
      EXPECT_EQ(minimum, "proven") << what << lines[1 + b];
    }
    // The verdict can hold spaces, as in "no, 2 over" for 10 terms, so the rest of the line is
    // taken whole after the padding is skipped.
    std::getline(in >> std::ws, fits);
    EXPECT_EQ(output, "D" + std::to_string(b)) << what << lines[1 + b];
    EXPECT_EQ(terms, counts[b]) << what << lines[1 + b];
    EXPECT_EQ(fits, counts[b] <= 8 ? "yes" : "no, " + std::to_string(counts[b] - 8) + " over") << what;
  }
}

// The two file texts stay empty unless status is 0, and a status of -1 means that no result came
// back at all.
struct Run {
  std::string console, pld, si;
  int status = -1;
};

// One run in-process with the clock fixed, so that two runs of the same
// PROM File differ only where their modes do.
Run Convert(const std::string& base, bool minimal) {
  // With the old outputs gone, no overwrite question can come up, and a file left by an earlier
  // run cannot be read back as this run's result.
  std::filesystem::remove(base + ".PLD");
  std::filesystem::remove(base + ".SI");
  support::ResetState();
  platform::SetClockForTest(support::LocalTime(2026, 12, 22, 10, 0, 0));
  char program[] = "veska";
  char option[] = "-m";
  // RunVeska takes writable arguments as main does, so the name is copied into a buffer that needs
  // its own terminating zero.
  std::vector<char> name(base.begin(), base.end());
  name.push_back('\0');
  char* plain[] = {program, name.data(), nullptr};
  char* with_m[] = {program, option, name.data(), nullptr};
  Run run;
  IntTyp code = support::CallPhase([&] { run.status = minimal ? RunVeska(3, with_m) : RunVeska(2, plain); },
                                   &run.console);
  // A run that ends through an error code may not have returned from RunVeska, which would leave
  // status at -1, so the code from CallPhase takes its place.
  if (code != 0) run.status = code;
  support::ResetState();
  if (run.status == 0) {
    run.pld = Slurp(base + ".PLD");
    run.si = Slurp(base + ".SI");
  }
  return run;
}

// Checks one PROM both ways; returns the -m run's term count.
std::size_t ExpectSoundMinimalRun(const std::string& base, Image image, const std::string& what) {
  // Both runs write to the same base. This works because Convert reads the files into strings
  // before the next call removes them.
  Run plain = Convert(base, false);
  Run minimal = Convert(base, true);
  EXPECT_EQ(plain.status, 0) << what << plain.console;
  EXPECT_EQ(minimal.status, 0) << what << minimal.console;
  if (plain.status != 0 || minimal.status != 0) return 0;
  const unsigned lines = support::LinesFor(image);
  // The check covers each address the lines can form. An image of 5 entries on 3 lines grows to 8,
  // the added 3 being undefined and so free to take either value.
  image.resize(std::size_t{1} << lines);
  EXPECT_EQ(evaluator::Check(image, minimal.pld, minimal.si), "") << what;
  EXPECT_EQ(minimal.si, plain.si) << what;
  std::array<std::size_t, 8> fewer = TermCounts(minimal.pld);
  std::array<std::size_t, 8> greedy = TermCounts(plain.pld);
  std::size_t total = 0;
  for (unsigned b = 0; b < 8; ++b) {
    // Compared output by output, so that a saving on one output cannot hide a loss on another.
    EXPECT_LE(fewer[b], greedy[b]) << what << ", D" << b;
    total += fewer[b];
  }
  // With up to 8 lines, that is 256 addresses, every minimum has to be reported as proven; with
  // more lines a lower bound is accepted too.
  ExpectTruthfulReport(minimal.console, minimal.pld, lines <= 8, what);
  // Only the terms differ: the header block is the same.
  const std::size_t header = plain.pld.find("****/\r\n\r\n");
  EXPECT_EQ(minimal.pld.substr(0, header), plain.pld.substr(0, header)) << what;
  return total;
}

Image RandomImage(std::mt19937& random) {
  // The base size is a power of two from 1 to 4096, and the next line adds less than that again:
  // 1024 may become 1524, while 4096 is cut back to 4096. Sizes between powers of two are thus
  // drawn as well.
  std::size_t size = std::size_t{1} << (random() % 13);
  size = std::min<std::size_t>(4096, size + random() % size);
  Image image(size);
  const unsigned kind = random() % 5;
  const unsigned shift = random() % 8;
  for (std::size_t a = 0; a < size; ++a) {
    // Drawn for each address even where the kind ignores it, so the kind does not change how many
    // numbers this loop takes.
    const auto r = static_cast<std::uint8_t>(random());
    switch (kind) {
      case 0: image[a] = r; break;
      case 1: image[a] = static_cast<std::uint8_t>(a >> shift); break;
      case 2: image[a] = static_cast<std::uint8_t>((a * a) >> 6); break;
      // One bit is set per address. With shift 2, addresses 0 to 3 give 0x01, 4 to 7 give 0x02,
      // and 32 to 35 give 0x01 again.
      case 3: image[a] = static_cast<std::uint8_t>(1u << ((a >> shift) % 8)); break;
      default: image[a] = static_cast<std::uint8_t>((a * 37) ^ (a >> 3)); break;
    }
  }
  // 0 leaves the image whole, 1 drops about a quarter of the entries and 2 about nine in ten.
  const unsigned gaps = random() % 3;
  for (std::size_t a = 0; a < size; ++a) {
    if (gaps == 1 && random() % 4 == 0) image[a].reset();
    if (gaps == 2 && random() % 10 != 0) image[a].reset();  // mostly undefined, as a sparse table
  }
  return image;
}

// Shards that run side by side draw the same PROMs and check their own.
constexpr int kRounds = 60;
// Rounds are dealt by remainder, so 60 rounds over 6 shards give 10 each: shard 2 takes rounds 2,
// 8, 14 and so on up to 56.
constexpr int kShards = 6;

// Writes each round of this shard as base.HEX and checks it.
template <typename Check>
void ForEachRound(int shard, const std::string& base, Check check) {
  std::mt19937 random(1222);
  // Quick: the first eleven, which hold every kind, every pattern of gaps
  // and sizes from 1 to 3443 bytes.
  const int rounds = sweep::Size(kRounds, 11);
  for (int round = 0; round < rounds; ++round) {
    Image image = RandomImage(random);
    std::string hex = support::HexFor(image, 1 + random() % 32);
    if (round % kShards != shard) continue;
    Spit(base + ".HEX", hex);
    check(image, "round " + std::to_string(round));
  }
}

class MinimalShard : public ::testing::TestWithParam<int> {};

TEST_P(MinimalShard, EveryConversionIsSoundAndNeverWorseThanThePlainOne) {
  // Each shard has a folder of its own, so shards running side by side can all use the name M.
  support::TempDir dir;
  const std::string base = (dir / "M").string();
  ForEachRound(GetParam(), base,
               [&](const Image& image, const std::string& what) { ExpectSoundMinimalRun(base, image, what); });
}

INSTANTIATE_TEST_SUITE_P(Rounds, MinimalShard, ::testing::Range(0, kShards));

class MinimalFixture : public ::testing::TestWithParam<const char*> {};

TEST_P(MinimalFixture, ConvertsSoundly) {
  const char* name = GetParam();
  support::TempDir dir;
  const std::string hex = Slurp(std::string(VESKA_FIXTURES) + "/producers/" + name + ".HEX");
  const std::string base = (dir / name).string();
  Spit(base + ".HEX", hex);
  ExpectSoundMinimalRun(base, support::ImageOfHex(hex), name);
}

// The fixture name also becomes the test name, which GoogleTest restricts to letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Producers, MinimalFixture,
                         ::testing::Values("FONT", "FONT32", "TRUE", "TRUE8", "TRUE255"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return info.param; });

// The sixteen searches of a run share a pool of threads: the console and
// the files are the same with one thread, two, or one per search.
void ExpectSameOnAnyThreads(const std::string& base, const std::string& what) {
  cover::SetWorkers(16);
  const Run many = Convert(base, true);
  // Quick: one thread against one a search, the two farthest apart.
  const std::vector<unsigned> counts = sweep::Full() ? std::vector<unsigned>{1, 2} : std::vector<unsigned>{1};
  for (unsigned workers : counts) {
    cover::SetWorkers(workers);
    const Run few = Convert(base, true);
    EXPECT_EQ(few.status, many.status) << what << ", " << workers << " threads";
    EXPECT_EQ(few.console, many.console) << what << ", " << workers << " threads";
    EXPECT_EQ(few.pld, many.pld) << what << ", " << workers << " threads";
    EXPECT_EQ(few.si, many.si) << what << ", " << workers << " threads";
  }
  cover::SetWorkers(0);
}

class ThreadsShard : public ::testing::TestWithParam<int> {};

TEST_P(ThreadsShard, TheFilesAreTheSameOnAnyNumberOfThreads) {
  // The images are ignored here, since whether the covers are right is checked by MinimalShard on
  // the same rounds.
  support::TempDir dir;
  const std::string base = (dir / "M").string();
  ForEachRound(GetParam(), base, [&](const Image&, const std::string& what) { ExpectSameOnAnyThreads(base, what); });
}

INSTANTIATE_TEST_SUITE_P(Rounds, ThreadsShard, ::testing::Range(0, kShards));

class ThreadsFixture : public ::testing::TestWithParam<const char*> {};

TEST_P(ThreadsFixture, TheFilesAreTheSameOnAnyNumberOfThreads) {
  const char* name = GetParam();
  support::TempDir dir;
  const std::string base = (dir / name).string();
  Spit(base + ".HEX", Slurp(std::string(VESKA_FIXTURES) + "/producers/" + name + ".HEX"));
  ExpectSameOnAnyThreads(base, name);
}

INSTANTIATE_TEST_SUITE_P(Producers, ThreadsFixture,
                         ::testing::Values("FONT", "FONT32", "TRUE", "TRUE8", "TRUE255", "START", "SRECDEF"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return info.param; });

// The command line and the questions, through the built program.
TEST(Minimal, CommandLineFormsAndQuestionsAsInAPlainRun) {
  struct {
    std::vector<std::string> args;
    bool existing;
    std::string answers;
    int status;
  } cases[] = {
      {{"-m", "DEMO"}, false, "", 0},
      {{"DEMO", "--minimal"}, false, "", 0},
      {{"-m", "DEMO"}, true, "y\ny\n", 0},
      {{"-m", "DEMO"}, true, "n\n", 108},
      {{"-m", "BAD"}, false, "", 102},
  };
  for (const auto& c : cases) {
    support::TempDir dir;
    Spit(dir / "DEMO.HEX", kDemoHex);
    Spit(dir / "BAD.HEX", ":zz\r\n");
    if (c.existing) {
      Spit(dir / "DEMO.PLD", "old\r\n");
      Spit(dir / "DEMO.SI", "old\r\n");
    }
    support::RunResult minimal = RunProgram(c.args, dir.path(), c.answers);
    // The refusal is checked before the folder is set back below, which would hide any change to
    // the old file.
    if (c.status == 108) {
      EXPECT_EQ(Slurp(dir / "DEMO.PLD"), "old\r\n");
    }
    // The plain run must start from the same folder as the -m run, or the questions it asks, and
    // so the console, would differ.
    if (c.existing) {
      Spit(dir / "DEMO.PLD", "old\r\n");
      Spit(dir / "DEMO.SI", "old\r\n");
    } else {
      // Removing a file that is not there is no error, which the BAD case relies on.
      fs::remove(dir / "DEMO.PLD");
      fs::remove(dir / "DEMO.SI");
    }
    // The option may stand before or after the name, so the plain run takes whichever argument is
    // not "-m".
    const std::string name = c.args[0] == "-m" ? c.args[1] : c.args[0];
    support::RunResult plain = RunProgram({name}, dir.path(), c.answers);
    EXPECT_EQ(minimal.status, c.status) << c.args[0] << minimal.out;
    EXPECT_EQ(plain.status, c.status);
    if (c.status == 0) {
      // The plain console with the report after the PLD generating line.
      std::vector<std::string> report = ReportLines(minimal.out);
      std::string lines;
      for (const auto& l : report) lines += l + "\n";
      std::string expected = plain.out;
      std::string pld_line = " Generating PLD Design File: DEMO.PLD.....\n";
      expected.insert(expected.find(pld_line) + pld_line.size(), lines);
      EXPECT_EQ(minimal.out, expected);
      // Without this count an -m run that printed no report would pass, because expected would
      // then be just the plain console.
      EXPECT_EQ(report.size(), 9u);
    } else {
      // These runs end before any report is due, so the option must leave no trace on the console.
      EXPECT_EQ(minimal.out, plain.out);
    }
  }
}

}  // namespace
