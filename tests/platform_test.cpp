// The platform layer: text-mode input and output, hex fields, packed
// file times, the clock and the heap accountant.
#include "platform/platform.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <functional>

#include "support.h"

namespace {

using platform::TextIn;

// The result of Get stays an int until it has been compared with kEnd; only then is it narrowed to
// a character.
std::string Rest(TextIn& in) {
  std::string rest;
  for (int c = in.Get(); c != TextIn::kEnd; c = in.Get()) rest += static_cast<char>(c);
  return rest;
}

// The input is a C string measured with strlen, so a case cannot contain a zero byte. The value is
// compared only when the field converts.
struct FieldCase {
  const char* input;
  bool converts;
  IntTyp value;
  const char* rest;  // what the next read finds; nullptr: not checked
  // GoogleTest finds this by argument-dependent lookup and uses it to show a failing case. Control
  // characters are printed as hex so that inputs such as Ctrl-Z or CR stay visible.
  friend void PrintTo(const FieldCase& c, std::ostream* os) {
    *os << '"';
    for (const char* p = c.input; *p != '\0'; ++p) {
      if (static_cast<unsigned char>(*p) < 0x20) {
        *os << "\\x" << std::hex << static_cast<int>(*p) << std::dec;
      } else {
        *os << *p;
      }
    }
    *os << '"';
  }
};

class HexField : public ::testing::TestWithParam<FieldCase> {};

TEST_P(HexField, ConvertsAtMostTwoCharacters) {
  const FieldCase& c = GetParam();
  TextIn in(c.input, std::strlen(c.input));
  // No case expects this value, so a conversion that reports success without storing a result is
  // caught.
  IntTyp value = 0xABCD;
  EXPECT_EQ(platform::ScanHex2(in, value), c.converts);
  if (c.converts) {
    EXPECT_EQ(value, c.value);
  }
  if (c.rest != nullptr) {
    EXPECT_EQ(Rest(in), c.rest);
  }
}

// A sign or a 0x prefix uses up the width of two. "-F0" takes only the F, giving -15 or FFF1 in 16
// bits, and leaves the 0. "0x" has no room left for a digit and fails, while "0g" converts to 0
// and leaves the g.
INSTANTIATE_TEST_SUITE_P(
    Cases, HexField,
    ::testing::Values(FieldCase{"1A", true, 0x1A, ""}, FieldCase{"fe", true, 0xFE, ""},
                      FieldCase{" \t\n\v\f 7F:", true, 0x7F, ":"},  // white space skipped, uncounted
                      FieldCase{"123", true, 0x12, "3"},            // the width stops at two
                      FieldCase{"F", true, 0xF, ""},                // the end of input ends the field
                      FieldCase{"Fg", true, 0xF, "g"},              // the stopper stays in the input
                      FieldCase{"5 6", true, 0x5, " 6"}, FieldCase{"1\r2", true, 0x12, ""},  // CR dropped
                      FieldCase{"G1", false, 0, "G1"}, FieldCase{"", false, 0, ""},
                      FieldCase{"  \n", false, 0, ""},
                      FieldCase{"\x1A"
                                "12",
                                false, 0, ""},  // Ctrl-Z is the end
                      FieldCase{"1\x1A"
                                "2",
                                true, 0x1, ""},
                      FieldCase{"-1", true, 0xFFFF, ""}, FieldCase{"-F0", true, 0xFFF1, "0"},
                      FieldCase{"+7", true, 0x7, ""}, FieldCase{"-", false, 0, nullptr},
                      FieldCase{"-g", false, 0, nullptr}, FieldCase{"0x", false, 0, nullptr},
                      FieldCase{"0X1", false, 0, nullptr}, FieldCase{"0g", true, 0x0, "g"},
                      FieldCase{"x1", false, 0, "x1"}, FieldCase{":", false, 0, ":"}));

TEST(TextIn, DropsCarriageReturnsAndStopsForGoodAtCtrlZ) {
  // The literal is split after the escape because \x takes every hex digit that follows, and the d
  // would become part of it.
  const char text[] =
      "a\r\nb\rc\x1A"
      "d\ne";
  TextIn in(text, sizeof text - 1);
  // The CR between b and c goes too, although no line feed follows it.
  EXPECT_EQ(Rest(in), "a\nbc");
  // The bytes after Ctrl-Z are still in the buffer, but a further read must not reach them.
  EXPECT_EQ(in.Get(), TextIn::kEnd);
}

TEST(TextIn, RefusesMissingFilesAndDirectories) {
  support::TempDir dir;
  std::unique_ptr<TextIn> missing(TextIn::OpenFile((dir / "absent").c_str()));
  EXPECT_EQ(missing, nullptr);
  // Linux lets a directory be opened for reading, so a successful open alone does not show that
  // there is a text to read.
  std::unique_ptr<TextIn> directory(TextIn::OpenFile(dir.path().c_str()));
  EXPECT_EQ(directory, nullptr);
  support::Spit(dir / "f", "x\r\ny");
  std::unique_ptr<TextIn> file(TextIn::OpenFile((dir / "f").c_str()));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(Rest(*file), "x\ny");
}

// The first writer is finished and destroyed before the second opens the same file. The z's must
// follow 4096 directly, which shows that appending adds no separator and that the number is
// written without padding.
TEST(TextOut, WritesEveryLineEndAsCrLfAndAppends) {
  support::TempDir dir;
  std::string name = (dir / "out").string();
  {
    platform::TextOut out;
    ASSERT_TRUE(out.Open(name.c_str(), platform::TextOut::Mode::Create));
    out.Write("a\n\nb ");
    out.WriteNumber(4096);
    EXPECT_TRUE(out.Finish());
  }
  {
    platform::TextOut out;
    ASSERT_TRUE(out.Open(name.c_str(), platform::TextOut::Mode::Append));
    out.Write(std::string(70000, 'z') + "\n");  // more than one buffer
    EXPECT_TRUE(out.Finish());
  }
  EXPECT_EQ(support::Slurp(name), "a\r\n\r\nb 4096" + std::string(70000, 'z') + "\r\n");
}

// Lines formatted in place, enough of them to fill the buffer several
// times over, between ordinary writes; the room beyond each line's used
// part is scribbled on and must not reach the file.
TEST(TextOut, KeepsOnlyTheUsedPartOfLinesFormattedInPlace) {
  support::TempDir dir;
  std::string name = (dir / "out").string();
  std::string expected;
  {
    platform::TextOut out;
    ASSERT_TRUE(out.Open(name.c_str(), platform::TextOut::Mode::Create));
    // Lengths run from 0 to 96, so empty lines are included and each line fits the 136 characters
    // asked for. Together they come to about 250,000 bytes.
    for (unsigned n = 0; n < 5000; ++n) {
      std::string line(n % 97, static_cast<char>('a' + n % 26));
      char* room = out.LineSpace(136);
      // The whole room is filled first and the line copied over its start, so anything kept beyond
      // line.size() would show up as # in the file.
      std::memset(room, '#', 136);
      std::memcpy(room, line.data(), line.size());
      out.EndLine(line.size());
      expected += line + "\r\n";
      // At n = 0, 1000, 2000, 3000 and 4000 room is requested but never ended with EndLine. The
      // following Write must come out as if that request had not been made.
      if (n % 1000 == 0) {
        out.LineSpace(136);  // given up
        out.Write("-\n");
        expected += "-\r\n";
      }
    }
    EXPECT_TRUE(out.Finish());
  }
  EXPECT_EQ(support::Slurp(name), expected);
}

// Opening /dev/full works and the short text can wait in the buffer, so the error may first appear
// when the data is flushed. Finish has to pass it on.
TEST(TextOut, ReportsAFullDiskWhenFlushed) {
  platform::TextOut out;
  ASSERT_TRUE(out.Open("/dev/full", platform::TextOut::Mode::Create));
  out.Write("header\n");
  EXPECT_FALSE(out.Finish());
}

// What changes a process for good (its standard descriptors, the
// console's end of input) is tried in a child: its exit status is the
// number of the first check that failed, 0 when none did.
int InChild(const std::function<int()>& body) {
  pid_t pid = fork();
  // _exit skips the exit handlers and stream flushing inherited from the test process, which would
  // otherwise run a second time in the child.
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by a signal gives 100 plus the signal number, for example 111 for signal 11,
  // well away from the small check numbers.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

TEST(PrepareProcess, ClosedStandardStreamsKeepTheirNumbersFromLaterFiles) {
  support::TempDir dir;
  std::string name = (dir / "f").string();
  support::Spit(name, "y\n");
  EXPECT_EQ(InChild([&name] {
              // A new descriptor takes the lowest free number. With 0 to 2 closed, the file opened
              // below would become standard input and the console read would return its y, unless
              // PrepareProcess fills those numbers first.
              close(0);
              close(1);
              close(2);
              platform::PrepareProcess();
              int file = open(name.c_str(), O_RDONLY);
              if (file <= 2) return 1;
              // The end of input, not the file's "y".
              if (platform::ConsoleReadChar() != TextIn::kEnd) return 2;
              if (write(1, "x", 1) != 1 || write(2, "x", 1) != 1) return 3;
              return 0;
            }),
            0);
}

// Nothing is read ahead of the answer, and the end of input stays the end
// even where more arrives later, as on a terminal after Ctrl-D.
TEST(Console, ReadsOneByteAtATimeAndStopsForGoodAtTheEnd) {
  support::TempDir dir;
  std::string name = (dir / "input").string();
  support::Spit(name, "yes");
  EXPECT_EQ(InChild([&name] {
              int input = open(name.c_str(), O_RDONLY);
              if (input < 0 || dup2(input, 0) != 0) return 1;
              // The offset of descriptor 0 shows how much was really consumed. After one character
              // it must be 1; a buffered read would have moved it to 3.
              if (platform::ConsoleReadChar() != 'y' || lseek(0, 0, SEEK_CUR) != 1) return 2;
              if (platform::ConsoleReadChar() != 'e' || platform::ConsoleReadChar() != 's') return 3;
              if (platform::ConsoleReadChar() != TextIn::kEnd) return 4;
              // The file now continues past offset 3, where reading stopped, so only a remembered
              // end can give kEnd again.
              support::Spit(name, "yes, and more");
              if (platform::ConsoleReadChar() != TextIn::kEnd) return 5;
              return 0;
            }),
            0);
}

using support::LocalTime;

std::string TimeText(const platform::CivilTime& t) {
  char text[51];
  platform::FormatTimeText(text, t);
  return text;
}

// Packed DOS times count seconds in steps of two and years from 1980 to 2107. Second 5 is stored
// as 2 and comes back as 04. Outside those years the whole moment is clamped, not just the year:
// the last second of 1979 becomes midnight on 1 January 1980.
TEST(FileTime, PackedWordsKeepEvenSecondsAndClampOutsideTheirYears) {
  struct {
    std::tm local;
    const char* text;
  } cases[] = {
      {LocalTime(1994, 3, 1, 9, 5, 5), "03/01/1994  09:05:04"},
      {LocalTime(1994, 3, 1, 9, 5, 4), "03/01/1994  09:05:04"},
      {LocalTime(2026, 12, 31, 23, 59, 59), "12/31/2026  23:59:58"},
      {LocalTime(1980, 1, 1, 0, 0, 0), "01/01/1980  00:00:00"},
      {LocalTime(1979, 12, 31, 23, 59, 59), "01/01/1980  00:00:00"},
      {LocalTime(1970, 1, 1, 0, 0, 0), "01/01/1980  00:00:00"},
      {LocalTime(2107, 12, 31, 23, 59, 58), "12/31/2107  23:59:58"},
      {LocalTime(2108, 1, 1, 0, 0, 0), "12/31/2107  23:59:58"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TimeText(platform::UnpackDos(platform::PackDos(c.local))), c.text);
  }
}

TEST(FileTime, ComesFromTheOpenFilesModificationInLocalTime) {
  support::TempDir dir;
  std::string name = (dir / "f").string();
  support::Spit(name, "");
  // The time is set after the file is written, because writing would replace it with the current
  // time.
  support::SetFileTime(name, LocalTime(1994, 3, 1, 9, 5, 5));
  std::FILE* file = std::fopen(name.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(TimeText(platform::UnpackDos(platform::FileStamp(file))), "03/01/1994  09:05:04");
  std::fclose(file);
}

TEST(Clock, GivesTheDateAndTheTimeOfTheFixedClock) {
  platform::SetClockForTest(LocalTime(1994, 1, 15, 10, 20, 31));
  platform::CivilTime t{};
  platform::ClockDate(t.month, t.day, t.year);
  platform::ClockTime(t.hour, t.minute, t.second);
  // The fixed clock is given up before the check, so it does not stay in force for later tests in
  // this process.
  platform::SetClockForTest(std::nullopt);
  EXPECT_EQ(TimeText(t), "01/15/1994  10:20:31");  // odd seconds stay: no packing here
}

// The count follows the affinity mask, as taskset narrows it, where the
// thread library would still give every core of the machine.
TEST(Cores, AreTheOnesTheProcessMayRunOn) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(platform::UsableCores(), static_cast<unsigned>(CPU_COUNT(&all)));
  cpu_set_t narrowed;
  CPU_ZERO(&narrowed);
  unsigned kept = 0;
  for (int cpu = 0; cpu < CPU_SETSIZE && kept < 2; ++cpu) {
    if (!CPU_ISSET(cpu, &all)) continue;
    CPU_SET(cpu, &narrowed);
    ASSERT_EQ(sched_setaffinity(0, sizeof narrowed, &narrowed), 0);
    ++kept;
    EXPECT_EQ(platform::UsableCores(), kept);
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
}

TEST(Heap, BalancesOverAllocationResizeAndRelease) {
  // Only differences from this reading are checked, so the test does not depend on how much the
  // heap reports at the start.
  LdxTyp start = platform::HeapFree();
  IntTyp* empty = platform::HeapAllocate(0);
  ASSERT_NE(empty, nullptr);  // an array with no entries still counts as a block
  EXPECT_LT(platform::HeapFree(), start);
  IntTyp* block = platform::HeapAllocate(1);
  ASSERT_NE(block, nullptr);
  block[0] = 7;
  // Growing must carry the old entry over, and index 4096 is the last one of the new size. The
  // accountant has to follow 1, 4097 and then 3 entries for the final balance to match.
  block = platform::HeapResize(block, 4097);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block[0], 7);
  block[4096] = 1;
  block = platform::HeapResize(block, 3);
  ASSERT_NE(block, nullptr);
  platform::HeapRelease(block);
  platform::HeapRelease(empty);
  EXPECT_EQ(platform::HeapFree(), start);
}

TEST(Heap, FailsBeyondItsLimitAndKeepsTheOldBlock) {
  LdxTyp start = platform::HeapFree();
  platform::SetHeapLimitForTest(1000);
  IntTyp* block = platform::HeapAllocate(100);
  ASSERT_NE(block, nullptr);
  block[99] = 42;
  // The result is not assigned to block: a failed resize returns null while the old block stays
  // valid and still has to be released by the caller.
  EXPECT_EQ(platform::HeapResize(block, 1000), nullptr);
  EXPECT_EQ(block[99], 42);
  EXPECT_EQ(platform::HeapAllocate(1000), nullptr);
  platform::HeapRelease(block);
  // Zero takes the limit away again; left in place, it would make larger allocations in later
  // tests fail.
  platform::SetHeapLimitForTest(0);
  EXPECT_EQ(platform::HeapFree(), start);
}

}  // namespace
