// ReadProm and ParseProm: record by record, every rule of the reader and
// each of its errors.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <ctime>

#include "phase_support.h"
#include "platform/platform.h"
#include "veska.h"

namespace {

using support::Image;
using support::Record;

// Parses the text in-process; 0 on success, else the error code.
IntTyp Parse(const std::string& text) {
  // Several parses may run within one process, so the tables of an earlier one are released before
  // the next is built.
  support::ReleaseTables();
  return support::CallPhase([&] { ParseProm(text.data(), text.size()); });
}

// Turns the global table back into an image and checks its form on the way: LG is 2^NI, a defined
// entry has DC 0x00FF with its byte in OZ, and an undefined one has zero in both. The checks are
// EXPECTs because an ASSERT can't be used in a function that returns a value.
Image Table() {
  EXPECT_EQ(PROM.OS, 1);
  EXPECT_EQ(PROM.LG, 1u << NI);
  Image image(PROM.LG);
  for (IntTyp a = 0; a < PROM.LG; ++a) {
    if (PROM.DC[a] == 0x00FF) {
      image[a] = static_cast<std::uint8_t>(PROM.OZ[a]);
    } else {
      EXPECT_EQ(PROM.DC[a], 0) << a;
      EXPECT_EQ(PROM.OZ[a], 0) << a;
    }
  }
  return image;
}

// A text that must fail, with the one code it must give. Several texts hold two faults, and the
// code then tells which is found first.
struct Rejected {
  const char* why;
  std::string text;
  IntTyp code;
  friend void PrintTo(const Rejected& c, std::ostream* os) { *os << c.why; }
};

// The Intel HEX end record: no data, address 0, type 01. Its bytes, checksum included, add up to
// 0x100, which is 0 in the low eight bits.
const std::string kEnd = ":00000001FF\n";

class RejectedFile : public ::testing::TestWithParam<Rejected> {};

TEST_P(RejectedFile, GivesItsCode) { EXPECT_EQ(Parse(GetParam().text), GetParam().code) << GetParam().why; }

// 102 is a missing or malformed field or a refused type, 103 a text that ends without its end
// record, 104 a wrong checksum and 105 an address past 4095. Type, range and data fields are
// judged before the checksum, and the start address before the data: 0x1001 gives 105 although GG
// alone would give 102. Two bytes at 0x0FFF fail because the second falls on 4096. A segment value
// is shifted left by four, so 0x0101 is 4112 and fails at once, while 0x0100 is 4096 and fails
// only when data follows.
INSTANTIATE_TEST_SUITE_P(
    Reader, RejectedFile,
    ::testing::Values(
        Rejected{"empty file", "", 103}, Rejected{"no colon", std::string(500, 'x') + "\n", 103},
        Rejected{"no end record", Record(0, 0, {1, 2}), 103},
        Rejected{"Ctrl-Z before the end record", Record(0, 0, {1}) + "\x1A" + kEnd, 103},
        Rejected{"ends inside the header", ":0100", 102},
        Rejected{"ends before a data field", ":01000000", 102},
        Rejected{"ends before the checksum", ":0100000001", 102},
        Rejected{"header field not hex", ":0G00000001FE\n" + kEnd, 102},
        Rejected{"data field broken by a stray character", ":020000000@0203\n" + kEnd, 102},
        Rejected{"0x prefix without a digit", ":0x00000000\n", 102},
        Rejected{"record type 3", ":0400000300000000F9\n" + kEnd, 102},
        Rejected{"record type 4", ":020000040000FA\n" + kEnd, 102},
        Rejected{"record type 5", ":0400000500000000F7\n" + kEnd, 102},
        Rejected{"bad type is found before a bad checksum", ":0100000300FF\n", 102},
        Rejected{"bad data field is found before a bad checksum", ":0200000001ZZ00\n", 102},
        Rejected{"bad checksum", ":0100000001FF\n" + kEnd, 104},
        Rejected{"bad checksum of the end record", ":00000001FE\n", 104},
        Rejected{"end record of length 2 takes its first byte as checksum", ":020000010000FD\n", 104},
        Rejected{"byte at 4096", Record(0, 0x1000, {0}) + kEnd, 105},
        Rejected{"record running past 4095", Record(0, 0x0FFF, {1, 2}) + kEnd, 105},
        Rejected{"range is found before a bad checksum", ":02 0FFF 00 0102 00\n", 105},
        Rejected{"start at 4097 is refused before any data field", ":011001 00 GG GG\n", 105},
        Rejected{"segment base above 4096 before its checksum", ":020000020101FF\n", 105},
        Rejected{"data after the segment base 4096", ":020000020100FB\n" + Record(0, 0, {1}) + kEnd, 105},
        Rejected{"segment fields negative", ":02000002-1-100\n", 105}));

// A text that must parse, with the number of address lines and the bytes it must leave in the
// table.
struct Accepted {
  const char* why;
  std::string text;
  IntTyp ni;
  std::vector<std::pair<unsigned, std::uint8_t>> defined;  // all other entries undefined
  friend void PrintTo(const Accepted& c, std::ostream* os) { *os << c.why; }
};

class AcceptedFile : public ::testing::TestWithParam<Accepted> {};

TEST_P(AcceptedFile, BuildsTheTable) {
  const Accepted& c = GetParam();
  // Has to be an ASSERT: after a failed parse there is no finished table for Table() to read.
  ASSERT_EQ(Parse(c.text), 0) << c.why;
  EXPECT_EQ(NI, c.ni) << c.why;
  // Starts with all 2^ni entries undefined, so the comparison also catches a byte stored where
  // none belongs.
  Image expected(std::size_t{1} << c.ni);
  for (auto [address, byte] : c.defined) expected[address] = byte;
  EXPECT_EQ(Table(), expected) << c.why;
  support::ResetState();
}

// The four bytes and their count add up to 0x1B7, and the checksum 0x49 used in the records below
// brings that to 0x200.
const std::vector<std::pair<unsigned, std::uint8_t>> kDemo = {{0, 0x5A}, {1, 0x5A}, {2, 0x0F}, {3, 0xF0}};

// Gives the expected entries as address and byte pairs, while Bytes gives the same values without
// addresses for building a record. Run(0x10, 8, 0x80) is thus what a record at 0x10 with Bytes(8,
// 0x80) must store.
std::vector<std::pair<unsigned, std::uint8_t>> Run(unsigned from, unsigned count, std::uint8_t base) {
  std::vector<std::pair<unsigned, std::uint8_t>> bytes;
  for (unsigned i = 0; i < count; ++i) bytes.emplace_back(from + i, static_cast<std::uint8_t>(base + i));
  return bytes;
}

std::vector<std::uint8_t> Bytes(unsigned count, std::uint8_t base) {
  std::vector<std::uint8_t> bytes;
  for (unsigned i = 0; i < count; ++i) bytes.push_back(static_cast<std::uint8_t>(base + i));
  return bytes;
}

// The runs cover 0x00 to 0x0F, 0x10 to 0x17 and 0x20 to 0x2F, so 0x18 to 0x1F stay undefined. In
// the text the middle run comes last and must fill in below the top without disturbing its
// neighbours. The highest address, 47, needs 6 lines.
std::vector<std::pair<unsigned, std::uint8_t>> Overlapped() {
  auto bytes = Run(0x00, 0x10, 0x00);
  for (auto b : Run(0x10, 0x08, 0x80)) bytes.push_back(b);
  for (auto b : Run(0x20, 0x10, 0x20)) bytes.push_back(b);
  return bytes;
}

// Defines all 4096 addresses, in records of 32 bytes. Neighbouring entries differ by 7, so a byte
// stored one place off shows.
std::string FullPromText() {
  Image full(4096);
  for (unsigned a = 0; a < 4096; ++a) full[a] = static_cast<std::uint8_t>(a * 7 + 3);
  return support::HexFor(full, 32);
}

// Segment value 0x00FF gives base 4080, and offset 15 then reaches 4095, the last entry. A segment
// record with the single byte 01 gives base 16, and one without data sets the base back to 0. In
// the one-digit checksum, 01 + F7 + 8 makes 0x100, and the semicolon ends the field. The data
// field -1 is stored as 0xFF, which with the count 01 needs checksum 00. With no data at all, NI
// is 0 and the table is one undefined entry.
INSTANTIATE_TEST_SUITE_P(
    Reader, AcceptedFile,
    ::testing::Values(
        Accepted{"upper case", ":040000005A5A0FF049\n" + kEnd, 2, kDemo},
        Accepted{"lower case", ":040000005a5a0ff049\n:00000001ff\n", 2, kDemo},
        Accepted{"blanks between fields", ": 04 0000 00 5A 5A\t0F F0 49\n: 00 00 00 01 FF", 2, kDemo},
        Accepted{"record broken across lines", ":04000000\n5A5A\n\n0FF0\n49\n:00000001\nFF", 2, kDemo},
        Accepted{"CR LF line ends", ":040000005A5A0FF049\r\n:00000001FF\r\n", 2, kDemo},
        Accepted{"text around records", "PROM dump\n:040000005A5A0FF049 four bytes\n" + kEnd + "trailing", 2,
                 kDemo},
        Accepted{"one-digit checksum before other text", ":01000000F78;note\n" + kEnd, 0, {{0, 0xF7}}},
        Accepted{"negative data field keeps its low eight bits", ":01000000-100\n" + kEnd, 0, {{0, 0xFF}}},
        Accepted{
            "segment base 4080", ":0200000200FFFD\n" + Record(0, 0x000F, {0xAB}) + kEnd, 12, {{4095, 0xAB}}},
        Accepted{"segment base 4096 with no data after it", ":020000020100FB\n" + kEnd, 0, {}},
        Accepted{"segment of length 1", Record(2, 0, {0x01}) + Record(0, 0, {9}) + kEnd, 5, {{16, 9}}},
        Accepted{"segment of length 0 resets the base",
                 ":020000020001FB\n" + Record(2, 0, {}) + Record(0, 0, {9}) + kEnd,
                 0,
                 {{0, 9}}},
        Accepted{"zero-length data record ends the input",
                 Record(0, 0, {1}) + ":0000000000\nGARBAGE :zz",
                 0,
                 {{0, 1}}},
        Accepted{"overlapping records keep every byte stored",
                 Record(0, 0x00, Bytes(16, 0x00)) + Record(0, 0x20, Bytes(16, 0x20)) +
                     Record(0, 0x10, Bytes(8, 0x80)) + kEnd,
                 6, Overlapped()},
        Accepted{"a later record wins", Record(0, 0, {1, 2}) + Record(0, 1, {9}) + kEnd, 1, {{0, 1}, {1, 9}}},
        Accepted{"gap stays undefined", Record(0, 0, {1}) + Record(0, 4, {2}) + kEnd, 3, {{0, 1}, {4, 2}}},
        Accepted{"three bytes", Record(0, 0, {1, 2, 3}) + kEnd, 2, {{0, 1}, {1, 2}, {2, 3}}},
        Accepted{"one byte at 0", Record(0, 0, {0x42}) + kEnd, 0, {{0, 0x42}}},
        Accepted{"one byte at 4095", Record(0, 0x0FFF, {7}) + kEnd, 12, {{4095, 7}}},
        Accepted{"no data record", kEnd, 0, {}}));

TEST(Reader, Holds4096BytesAtAddresses0To4095) {
  std::string text = FullPromText();
  ASSERT_EQ(Parse(text), 0);
  EXPECT_EQ(NI, 12);
  Image table = Table();
  // Stops at the first wrong entry, where an EXPECT could report thousands.
  for (unsigned a = 0; a < 4096; ++a) ASSERT_EQ(table[a], static_cast<std::uint8_t>(a * 7 + 3)) << a;
  support::ResetState();
}

TEST(Reader, HeapBalancesOverAFullReadAndRelease) {
  support::ResetState();
  LdxTyp start = platform::HeapFree();
  ASSERT_EQ(Parse(FullPromText()), 0);
  // Shows that the tables are really counted in the heap. Without this, the final comparison would
  // also hold if nothing had been charged to it.
  EXPECT_LT(platform::HeapFree(), start);
  support::ResetState();
  EXPECT_EQ(platform::HeapFree(), start);
}

TEST(Reader, AFailedAllocationIsError100) {
  for (LdxTyp limit : {1u, 100u, 2000u}) {  // the first block, a gap, growth byte by byte
    // Every limit starts from a reset state, so what the previous failed parse left behind can't
    // influence where this one runs out.
    support::ResetState();
    platform::SetHeapLimitForTest(limit);
    // The 16 bytes at 0 and the byte at 0x400 leave a gap of 1008 entries, and the full PROM then
    // takes the table on to 4096. Each limit must be met somewhere along this way.
    std::string text = Record(0, 0, Bytes(16, 1)) + Record(0, 0x400, {1}) + FullPromText();
    EXPECT_EQ(Parse(text), 100) << limit;
  }
  support::ResetState();
}

// ReadProm itself: the file, its time and the clock.
class ReadPromFile : public ::testing::Test {
 protected:
  void SetUp() override {
    support::ResetState();
    // Without the extension: the tests create DEMO.HEX, and ReadProm has to add the ending itself.
    // snprintf keeps a long path within the buffer.
    std::snprintf(Filename, sizeof Filename, "%s", (dir_ / "DEMO").c_str());
  }
  void TearDown() override { support::ResetState(); }

  IntTyp Read() { return support::CallPhase(ReadProm); }

  // googletest builds a new fixture for each test, so each gets its own folder and finds no
  // DEMO.HEX from another.
  support::TempDir dir_;
};

TEST_F(ReadPromFile, TakesBothTimeTexts) {
  std::string name = (dir_ / "DEMO.HEX").string();
  support::Spit(name, ":040000005A5A0FF049\r\n:00000001FF\r\n");
  // Set after the file is written, because writing would change the time again.
  support::SetFileTime(name, support::LocalTime(1994, 3, 1, 9, 5, 5));
  platform::SetClockForTest(support::LocalTime(2026, 12, 22, 7, 8, 9));

  ASSERT_EQ(Read(), 0);
  // The file's seconds come out in steps of two, rounded down, so 5 reads as 4. The clock's text
  // below keeps its odd 9.
  EXPECT_STREQ(InFileTime, "03/01/1994  09:05:04");
  EXPECT_STREQ(ThisTime, "12/22/2026  07:08:09");
  EXPECT_EQ(NI, 2);
}

TEST_F(ReadPromFile, MissingFileOrDirectoryIs101) {
  EXPECT_EQ(Read(), 101);
  // The name now exists but is no file that can be read, and it must give the same code as a
  // missing one.
  std::filesystem::create_directory(dir_ / "DEMO.HEX");
  EXPECT_EQ(Read(), 101);
}

}  // namespace
