// Every failure a user can meet, through the built program: what the
// console shows, the exit status, and what is left on disk. Nothing that
// was there before a failure is lost, and no temporary file is left.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <random>
#include <set>
#include <stdexcept>

#include "evaluator.h"
#include "support.h"

namespace {

using support::Banner;
using support::ReadingLine;
using support::Slurp;
using support::Spit;

using support::kDemoHex;
// The two old texts differ, so output that lands in the wrong file shows up as a mismatch. They
// are compared byte for byte, line ends included.
const std::string kOldPld = "old design\r\n";
const std::string kOldSi = "old vectors\r\n";
const std::string kPldQuestion = support::PldQuestion();
const std::string kSiQuestion = support::SiQuestion();

using support::Failure;
// Both files are announced together before either is written to its device, so a case that fails
// on DEMO.PLD with 108 still expects the DEMO.SI line.
const std::string kGenerating = " Generating PLD Design File: DEMO.PLD.....\n Generating Simulation File: DEMO.SI.....\n";

// Selects the closing checks of the test. A file that setup has linked to a device cannot be
// compared with its old text, so those two cases need their own.
enum class Left { Unchanged, PldFullLink, SiFullLink };

struct FailureCase {
  const char* what;
  // Runs after the two old files are written and before the first directory listing, so it may
  // remove or replace them without that counting as a change.
  std::function<void(const std::filesystem::path&)> setup;  // beyond DEMO.PLD and DEMO.SI holding old text
  // Fed to the program's standard input. An empty string means the input has already ended when
  // the first question is asked.
  std::string answers;
  std::string console;  // after the banner and the reading line
  int code;
  Left left;
  // GoogleTest finds this by argument-dependent lookup when it names a parameter. Without it a
  // failing case would be shown as the raw bytes of the struct.
  friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.what; }
};

// The text is captured by value because the returned function runs later, inside the test, when
// the string passed in may be gone.
auto Hex(const std::string& text) {
  return [text](const std::filesystem::path& dir) { Spit(dir / "DEMO.HEX", text); };
}

const std::string k101 = Failure(kCannotOpenProm);
const std::string k102 = Failure(kNotAPromFile);
const std::string k103 = Failure(kUnexpectedEnd);
const std::string k104 = Failure(kChecksumError);
const std::string k105 = Failure(kPromTooLarge);
const std::string k108 = Failure(kCannotWritePld);
const std::string k109 = Failure(kCannotWriteSi);

class Failures : public ::testing::TestWithParam<FailureCase> {};

// Each case builds a folder, lists it, runs the program once, lists it again, and then compares
// the listing, exit status, console and file contents. The listings hold only paths, so changed
// contents are left to the switch at the end.
TEST_P(Failures, ShowItsCodeAndLoseNothing) {
  const FailureCase& c = GetParam();
  support::TempDir dir;
  Spit(dir / "DEMO.PLD", kOldPld);
  Spit(dir / "DEMO.SI", kOldSi);
  c.setup(dir.path());
  // Taken after setup so that its own additions and removals belong to the starting state. A set
  // is used because directory_iterator gives entries in no fixed order.
  std::set<std::filesystem::path> before;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) before.insert(entry.path());
  support::RunResult run = support::RunProgram({"DEMO"}, dir.path(), c.answers);
  std::set<std::filesystem::path> after;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) after.insert(entry.path());
  EXPECT_EQ(after, before) << "a failed run created or removed a file";
  EXPECT_EQ(run.status, c.code);
  EXPECT_EQ(run.out, Banner() + ReadingLine("DEMO") + c.console);
  EXPECT_EQ(run.err, "");
  switch (c.left) {
    case Left::Unchanged:
      EXPECT_EQ(Slurp(dir / "DEMO.PLD"), kOldPld);
      EXPECT_EQ(Slurp(dir / "DEMO.SI"), kOldSi);
      break;
    case Left::PldFullLink:
      // A link that is still a link was not replaced by a regular file. Its contents are not read,
      // since /dev/full yields zero bytes without end.
      EXPECT_TRUE(std::filesystem::is_symlink(dir / "DEMO.PLD"));
      EXPECT_EQ(Slurp(dir / "DEMO.SI"), kOldSi);
      break;
    case Left::SiFullLink:
      EXPECT_TRUE(std::filesystem::is_symlink(dir / "DEMO.SI"));
      EXPECT_FALSE(std::filesystem::exists(dir / "DEMO.PLD"));  // absent before, so absent after
      break;
  }
}

// Every write to /dev/full fails with "no space left", which stands for a full disk. The link
// counts as an existing file and the old DEMO.SI remains, so both questions are asked and the case
// answers "y" twice.
void FullPld(const std::filesystem::path& dir) {
  Spit(dir / "DEMO.HEX", kDemoHex);
  std::filesystem::remove(dir / "DEMO.PLD");
  std::filesystem::create_symlink("/dev/full", dir / "DEMO.PLD");
}

// With DEMO.PLD gone only the DEMO.SI question is asked, hence a single "y" in its case. It also
// lets the test see whether a new DEMO.PLD is left behind when DEMO.SI fails.
void FullSi(const std::filesystem::path& dir) {
  Spit(dir / "DEMO.HEX", kDemoHex);
  std::filesystem::remove(dir / "DEMO.PLD");
  std::filesystem::remove(dir / "DEMO.SI");
  std::filesystem::create_symlink("/dev/full", dir / "DEMO.SI");
}

// A record's bytes, checksum included, must add up to a multiple of 256, and each record here is
// meant to have one fault. For 04 00 00 00 5A 5A 0F F0 the sum is 1B7 hex, so 49 completes it to
// 200 and the 48 of the bad case does not. The 105 record adds up to 100 hex, so only its address,
// 1000 hex or 4096, is at fault. The start address record also adds up, which leaves its type 03
// as the reason for 102.
INSTANTIATE_TEST_SUITE_P(
    EveryCode, Failures,
    ::testing::Values(
        FailureCase{"101 no PROM File", [](const std::filesystem::path&) {}, "", k101, 101, Left::Unchanged},
        FailureCase{"101 a directory",
                    [](const std::filesystem::path& d) { std::filesystem::create_directory(d / "DEMO.HEX"); },
                    "", k101, 101, Left::Unchanged},
        FailureCase{"102 a start address record", Hex(":0400000300000100F8\r\n:00000001FF\r\n"), "", k102,
                    102, Left::Unchanged},
        FailureCase{"102 a field broken by a stray character",
                    Hex(":04000000\r\n5A5A0F#F049\r\n:00000001FF\r\n"), "", k102, 102, Left::Unchanged},
        FailureCase{"103 an empty file", Hex(""), "", k103, 103, Left::Unchanged},
        FailureCase{"103 text without a colon", Hex("040000005A5A0FF049\r\n"), "", k103, 103,
                    Left::Unchanged},
        FailureCase{"104 a bad checksum", Hex(":040000005A5A0FF048\r\n:00000001FF\r\n"), "", k104, 104,
                    Left::Unchanged},
        FailureCase{"105 a byte at 4096", Hex(":01100000AA45\r\n:00000001FF\r\n"), "", k105, 105,
                    Left::Unchanged},
        FailureCase{"104 a one-byte record with a bad checksum", Hex(":0100000001FF\r\n:00000001FF\r\n"), "",
                    k104, 104, Left::Unchanged},
        FailureCase{"108 overwrite refused", Hex(kDemoHex), "n\n", kPldQuestion + k108, 108, Left::Unchanged},
        FailureCase{"108 refused with N", Hex(kDemoHex), "N\n", kPldQuestion + k108, 108, Left::Unchanged},
        FailureCase{"108 refused with Enter alone", Hex(kDemoHex), "\n", kPldQuestion + k108, 108, Left::Unchanged},
        FailureCase{"108 refused at the end of input", Hex(kDemoHex), "", kPldQuestion + k108, 108, Left::Unchanged},
        FailureCase{"108 refused with another letter", Hex(kDemoHex), "x\n", kPldQuestion + k108, 108,
                    Left::Unchanged},
        FailureCase{"108 refused with a blank before y", Hex(kDemoHex), " y\n", kPldQuestion + k108, 108,
                    Left::Unchanged},
        // A device is written in one pass once every file is ready.
        FailureCase{"108 a full disk", FullPld, "y\ny\n", kPldQuestion + kSiQuestion + kGenerating + k108, 108,
                    Left::PldFullLink},
        FailureCase{"109 second overwrite refused", Hex(kDemoHex), "y\nn\n",
                    kPldQuestion + kSiQuestion + k109, 109, Left::Unchanged},
        FailureCase{"109 yes, then the end of input at the second question", Hex(kDemoHex), "yes\n",
                    kPldQuestion + kSiQuestion + k109, 109, Left::Unchanged},
        FailureCase{"109 a full disk", FullSi, "y\n", kSiQuestion + kGenerating + k109, 109, Left::SiFullLink}));

// Reads from fd until `want` has been seen (or the child has gone quiet).
std::string ReadUntil(int fd, const std::string& want, std::string& seen) {
  // Only polls that bring nothing are counted, and the count is not reset by new data, so the wait
  // is at most 100 times 100 ms, ten seconds of silence in all. Text already in `seen` ends the
  // loop before any read, and running out of time is not reported: the caller must look in `seen`
  // itself.
  for (int waited = 0; seen.find(want) == std::string::npos && waited < 100;) {
    struct pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) {
      ++waited;
      continue;
    }
    char buffer[512];
    ssize_t got = read(fd, buffer, sizeof buffer);
    // Zero is the end of a pipe. A terminal whose child has exited gives an error on Linux
    // instead, so both end the loop.
    if (got <= 0) break;
    // Output is added to what earlier calls gathered, so text split between two reads is still
    // found. A read may also bring more than `want`.
    seen.append(buffer, static_cast<std::size_t>(got));
  }
  return seen;
}

// The program on "DEMO" in `dir`, with pipes to its standard input and
// from its standard output, for tests that act while it waits.
struct Conversation {
  explicit Conversation(const std::filesystem::path& dir) {
    int to_child[2];
    int from_child[2];
    if (pipe(to_child) != 0 || pipe(from_child) != 0) throw std::runtime_error("pipe failed");
    pid = fork();
    if (pid == 0) {
      dup2(to_child[0], 0);
      dup2(from_child[1], 1);
      // The child must drop its copy of the write end, or its standard input would not end when
      // the parent closes `input`.
      close(to_child[1]);
      close(from_child[0]);
      if (chdir(dir.c_str()) != 0) _exit(127);
      execl(VESKA_PROGRAM, VESKA_PROGRAM, "DEMO", static_cast<char*>(nullptr));
      _exit(127);
    }
    // With the parent's copy of the child's write end closed, a read from `output` can meet the
    // end of file once the child is gone.
    close(to_child[0]);
    close(from_child[1]);
    input = to_child[1];
    output = from_child[0];
  }
  pid_t pid = -1;
  int input = -1;
  int output = -1;
};

// In a terminal the question stays on its line and the answer lands on
// the "N" of "[N]".
TEST(Failures, TheOverwriteQuestionInATerminal) {
  // No DEMO.SI is written, so only the PLD question comes up and one answer is enough.
  support::TempDir dir;
  Spit(dir / "DEMO.HEX", kDemoHex);
  Spit(dir / "DEMO.PLD", kOldPld);
  int terminal = -1;
  // The child gets the new terminal as its standard input, output and error, so the terminal
  // itself echoes what is typed. Pipes would not show that.
  pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // _exit leaves without running the exit handlers or flushing the stdio buffers that the child
    // copied from the test process.
    if (chdir(dir.path().c_str()) != 0) _exit(127);
    execl(VESKA_PROGRAM, VESKA_PROGRAM, "DEMO", static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string seen;
  ReadUntil(terminal, "[N]\b\b", seen);
  ASSERT_NE(seen.find(" PLD Design File, DEMO.PLD, already exists. Overwrite? [N]\b\b"), std::string::npos)
      << seen;
  // "[N]" and two backspaces are five characters. From just after "]" the first backspace moves
  // the cursor onto "]" and the second onto "N".
  EXPECT_EQ(seen.substr(seen.size() - 5), "[N]\b\b");  // no line end after it
  // Enter sends a carriage return, which the terminal's default settings turn into the newline
  // that ends the line.
  ASSERT_EQ(write(terminal, "y\r", 2), 2);
  ReadUntil(terminal, "Done successfully.", seen);
  int status = 0;
  // The terminal is closed only after the child has ended. Closing it earlier would hang up on the
  // program and could end it by a signal.
  waitpid(pid, &status, 0);
  close(terminal);
  EXPECT_EQ(WEXITSTATUS(status), 0) << seen;
  EXPECT_NE(seen.find("Overwrite? [N]\b\by"), std::string::npos) << seen;  // the echo lands on the N
  EXPECT_NE(seen.find(" Done successfully. "), std::string::npos) << seen;
  // The old text starts with "ol", so a leading comment mark shows that the file was really
  // replaced.
  EXPECT_EQ(Slurp(dir / "DEMO.PLD").substr(0, 2), "/*");
}

// ---- Real producers ----------------------------------------------------

// An image from well-formed data records, decoded here apart from the
// program's reader.
evaluator::Image Decode(const std::string& text) {
  evaluator::Image image;
  std::size_t at = 0;
  while ((at = text.find(':', at)) != std::string::npos) {
    // Gives the i-th two-digit field after the colon: 0 is the count, 1 and 2 the address with its
    // high byte first, 3 the type, and data starts at 4. In ":040000005A5A0FF049" byte(0) is 4 and
    // byte(4) is 5A hex.
    auto byte = [&](std::size_t i) {
      return static_cast<unsigned>(std::stoul(text.substr(at + 1 + 2 * i, 2), nullptr, 16));
    };
    unsigned count = byte(0);
    unsigned address = byte(1) << 8 | byte(2);
    if (byte(3) == 0) {
      // The image only grows, so records may come in any order, and a later one overwrites an
      // earlier one at the same address.
      if (image.size() < address + count) image.resize(address + count);
      for (unsigned i = 0; i < count; ++i) image[address + i] = static_cast<std::uint8_t>(byte(4 + i));
    }
    // Steps past this colon, as find would otherwise return the same one for ever.
    ++at;
  }
  // The image is padded to the next power of two, the size of a table with whole address lines: 5
  // bytes become 8, 8 stay 8, and an empty image becomes 1.
  std::size_t size = 1;
  while (size < image.size()) size *= 2;
  image.resize(size);
  return image;
}

TEST(Producers, FilesFromObjcopyAndSrecCatConvertCorrectly) {
  for (const char* name : {"FONT", "FONT32", "TRUE", "TRUE8", "TRUE255"}) {
    support::TempDir dir;
    std::string hex = Slurp(std::string(VESKA_FIXTURES) + "/producers/" + name + ".HEX");
    Spit(dir / (std::string(name) + ".HEX"), hex);
    support::RunResult run = support::RunProgram({name}, dir.path());
    // Without a successful run there may be no output files to check, so this stops the test,
    // including the names still to come.
    ASSERT_EQ(run.status, 0) << name << run.out;
    evaluator::Image image = Decode(hex);
    EXPECT_EQ(evaluator::Check(image, Slurp(dir / (std::string(name) + ".PLD")),
                               Slurp(dir / (std::string(name) + ".SI"))),
              "")
        << name;
  }
}

TEST(Producers, RecordTypesBeyondTheThreeAreRefused) {
  for (const char* name : {"SRECDEF", "START"}) {  // a type 04 and a type 03 record
    support::TempDir dir;
    Spit(dir / (std::string(name) + ".HEX"),
         Slurp(std::string(VESKA_FIXTURES) + "/producers/" + name + ".HEX"));
    support::RunResult run = support::RunProgram({name}, dir.path());
    EXPECT_EQ(run.status, 102) << name;
    // The whole output is compared, so no "Generating" line may come before the refusal.
    EXPECT_EQ(run.out, Banner() + ReadingLine(name) + k102) << name;
  }
}

// ---- Hostile sizes -----------------------------------------------------

TEST(HostileSizes, FiftyMegabytesOfRewritesConvert) {
  support::TempDir dir;
  // 50u << 20 is 52,428,800. The image returned with the file serves as the expected result, so
  // the large file need not be decoded here.
  evaluator::Image image = support::WriteRewrites(dir / "BIG.HEX", 50u << 20);
  support::RunResult run = support::RunProgram({"BIG"}, dir.path());
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(evaluator::Check(image, Slurp(dir / "BIG.PLD"), Slurp(dir / "BIG.SI")), "");
}

// The same outcome as the short colonless line among the cases above, here with 10u << 20, or
// 10,485,760, as the size.
TEST(HostileSizes, TenMegabytesWithoutAColonIs103) {
  support::TempDir dir;
  support::WriteWithoutColon(dir / "NOCOLON.HEX", 10u << 20);
  support::RunResult run = support::RunProgram({"NOCOLON"}, dir.path());
  EXPECT_EQ(run.status, 103);
  EXPECT_EQ(run.out, Banner() + ReadingLine("NOCOLON") + k103);
}

}  // namespace
