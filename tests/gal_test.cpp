// The GAL writer against the device facts: the worked 16V8 example fuse
// for fuse, then a table of devices and shapes read back through a small
// JEDEC field reader (fields and checksums only: what the fuses compute
// is the independent simulator's business, not this file's).
#include "gal/gal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

using gal::Device;

// ---------------------------------------------------------------- reading

struct Jedec {
  // Everything before the first '*', kept untrimmed with its CR LF pairs, because GalText compares
  // it byte for byte.
  std::string header;
  unsigned qf = 0, qp = 0;
  bool f0 = false, g0 = false;
  std::vector<std::pair<unsigned, std::string>> fields;  // *L fields in file order
  // Both start one above the largest 16-bit value, so a file without a *C field can't match
  // FuseChecksum, whose result is masked to 0xFFFF.
  unsigned written_c = 0x10000, written_transmission = 0x10000;
  unsigned computed_transmission = 0;
  // The complete map that the tests index by fuse number. Fuses no *L field covers are '0' here,
  // so a test can look at an unused row that the file leaves out.
  std::string fuses;  // QF digits, F0 filled in
};

// Strips only blanks, CR and LF, the characters found around JEDEC fields. An all-blank string
// returns early, since substr would throw with npos as its start.
std::string Trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \r\n");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \r\n") - first + 1);
}

// Turns JEDEC text into fields and a full fuse map in three steps: frame and sum the transmission,
// split it at each '*', then lay the *L digits over a map of zeros. Faults in the form are
// reported as test failures here. Checksums, counts and flags are only collected, and the callers
// compare them with what they expect.
Jedec Read(const std::string& text) {
  Jedec j;
  const auto stx = text.find('\x02');
  const auto etx = text.find('\x03');
  EXPECT_EQ(stx, 0u);
  EXPECT_NE(etx, std::string::npos);
  // The gtest ASSERT macros need a function returning void, so the frame is checked with EXPECT
  // and followed by an explicit return. Without it the sum and the substr below would run on an
  // npos position.
  if (stx != 0 || etx == std::string::npos) return j;
  // The transmission sum includes the STX and ETX bytes themselves. The cast to unsigned char
  // keeps bytes above 0x7F from being added as negative numbers where char is signed.
  for (std::size_t i = stx; i <= etx; ++i) j.computed_transmission += static_cast<unsigned char>(text[i]);
  j.computed_transmission &= 0xFFFFu;
  // The four hexadecimal digits directly after ETX. They lie outside the summed range, so the sum
  // doesn't depend on itself.
  j.written_transmission = static_cast<unsigned>(std::stoul(text.substr(etx + 1, 4), nullptr, 16));

  std::vector<std::string> pieces;
  std::string piece;
  // A '*' both ends one piece and starts the next: the first piece is the header, and the closing
  // "*" line ends the last field. Only line ends may remain in piece after the loop.
  for (std::size_t i = stx + 1; i < etx; ++i) {
    if (text[i] == '*') {
      pieces.push_back(piece);
      piece.clear();
    } else {
      piece += text[i];
    }
  }
  EXPECT_EQ(Trim(piece), "") << "text after the last field";
  if (pieces.empty()) return j;
  j.header = pieces[0];
  for (std::size_t p = 1; p < pieces.size(); ++p) {
    // Each field is followed by CR LF before the next '*', so the ends are trimmed before the
    // exact comparisons with F0 and G0.
    const std::string f = Trim(pieces[p]);
    if (f.starts_with("QF")) {
      j.qf = static_cast<unsigned>(std::stoul(f.substr(2)));
    } else if (f.starts_with("QP")) {
      j.qp = static_cast<unsigned>(std::stoul(f.substr(2)));
    } else if (f == "F0") {
      j.f0 = true;
    } else if (f == "G0") {
      j.g0 = true;
    } else if (f.starts_with("C")) {
      j.written_c = static_cast<unsigned>(std::stoul(f.substr(1), nullptr, 16));
    } else if (f.starts_with("L")) {
      // For "L1280 1111" the blank is at 5, so substr(1, 4) gives the fuse number 1280 and the
      // digits start at 6.
      const auto blank = f.find(' ');
      j.fields.emplace_back(static_cast<unsigned>(std::stoul(f.substr(1, blank - 1))), f.substr(blank + 1));
    } else {
      // A field kind not listed above fails the test, so the writer can't start emitting another
      // field without this reader being extended.
      ADD_FAILURE() << "unexpected field *" << f;
    }
  }
  // The fill is '0' whether or not *F0 was read. The tests that depend on that default check f0
  // separately.
  j.fuses.assign(j.qf, '0');
  for (const auto& [first, digits] : j.fields) {
    EXPECT_LE(first + digits.size(), j.qf) << "*L" << first;
    EXPECT_EQ(digits.find_first_not_of("01"), std::string::npos) << "*L" << first;
    // A field running past QF has already been reported. It is skipped so the map keeps exactly qf
    // digits and the fuse numbers used by the tests stay aligned.
    if (first + digits.size() <= j.qf) j.fuses.replace(first, digits.size(), digits);
  }
  return j;
}

// Packs the fuses eight to a byte, the lowest fuse number in bit 0, and adds the bytes modulo
// 65536. Fuses 0, 1 and 8 set give 1 + 2 + 1 = 4. A partial last byte, such as the two fuses left
// over from 2194, counts as if padded with zeros.
unsigned FuseChecksum(const std::string& fuses) {
  unsigned sum = 0;
  for (std::size_t f = 0; f < fuses.size(); ++f)
    if (fuses[f] == '1') sum += 1u << (f % 8);
  return sum & 0xFFFFu;
}

// A final newline yields no extra empty string, while a blank line inside the text does. The line
// counts in GalShapes rely on both.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// ------------------------------------------------------ the device facts

struct DeviceFacts {
  // The array takes rows times columns: 64 * 32 = 2048 and 64 * 40 = 2560 on the two V8 devices,
  // 132 * 44 = 5808 on the 22V10. The polarity field starts directly after it, and the other
  // fields bring the total to QF.
  unsigned fuses, pins, columns;
  unsigned polarity, signature;  // first fuse of each field
};

// Written out by hand and not asked of the gal library, so a wrong constant there can't agree with
// itself. The 22V10 leaves the switch by break and is returned below, which gives the function a
// return on each path.
DeviceFacts ExpectedFacts(Device d) {
  switch (d) {
    case Device::G16V8:
      return {2194, 20, 32, 2048, 2056};
    case Device::G20V8:
      return {2706, 24, 40, 2560, 2568};
    case Device::G22V10:
      break;
  }
  return {5892, 24, 44, 5808, 5828};
}

// Cell index in fuse order and first term row of the output pin.
struct CellFacts {
  // On the 22V10 first_term_row skips the enable row, which is the row just before it. For the V8
  // devices it is the first of the cell's eight rows, which holds a term only while no enable row
  // is needed.
  unsigned k, first_term_row;
};

// Cell numbers rise as pin numbers fall: on the 16V8 pin 19 is cell 0 at row 0 and pin 12 is cell
// 7 at row 56. The pin must be an output pin of the device (12 to 19, 15 to 22, or 14 to 23),
// because the subtraction is unsigned and the result indexes a ten-entry table.
CellFacts CellOf(Device d, unsigned pin) {
  switch (d) {
    case Device::G16V8:
      return {19 - pin, 8 * (19 - pin)};
    case Device::G20V8:
      return {22 - pin, 8 * (22 - pin)};
    case Device::G22V10:
      break;
  }
  constexpr std::array<unsigned, 10> first{2, 11, 22, 35, 50, 67, 84, 99, 112, 123};
  // The gap to the next entry, less that cell's enable row, is the cell's capacity: cell 4 starts
  // at 50 and cell 5 at 67, which leaves 16 term rows.
  return {23 - pin, first[23 - pin]};
}

// The V8 devices have one polarity fuse a cell. The 22V10 interleaves two bits a cell with the
// polarity first, so cell 8 is at 5808 + 16 = 5824.
std::string PolarityDigit(const Jedec& j, Device d, unsigned k) {
  const DeviceFacts f = ExpectedFacts(d);
  return j.fuses.substr(f.polarity + (d == Device::G22V10 ? 2 * k : k), 1);
}

// ------------------------------------------------------------ designs

cover::Cube Cube(unsigned value, unsigned care) {
  // A set bit in care means the term reads that address line, and the same bit in value is the
  // level it must have. So Cube(1, 3) is A0 * /A1, and Cube(0, 0) reads nothing and is always
  // true.
  return cover::Cube{static_cast<std::uint16_t>(value), static_cast<std::uint16_t>(care)};
}

// n distinct minterms over `lines` lines.
gal::Output Minterms(unsigned n, unsigned lines, bool active_high = true) {
  gal::Output o{active_high, {}};
  // The terms are distinct only while n is at most 2^lines. Past that the counter wraps and terms
  // repeat: Minterms(15, 3) holds 15 terms of which 8 differ. The placement test that uses it
  // still expects 15 rows, so it also relies on repeats not being merged.
  const unsigned mask = (1u << lines) - 1;
  for (unsigned i = 0; i < n; ++i) o.terms.push_back(Cube(i & mask, mask));
  return o;
}

// Even data bits are made active high and odd ones active low, so each sized design exercises both
// polarities. The terms array gives the cover size of D0 to D7 in order.
gal::Design Sized(Device d, unsigned lines, std::array<unsigned, 8> terms) {
  gal::Design design{d, lines, {}};
  for (unsigned b = 0; b < 8; ++b) design.outputs[b] = Minterms(terms[b], lines, b % 2 == 0);
  return design;
}

// A constant (no terms, or a term without a line below `lines`) is
// written active high whatever the cover's polarity.
bool WrittenActiveHigh(const gal::Design& d, unsigned b) {
  const gal::Output& o = d.outputs[b];
  if (o.terms.empty()) return true;
  // One always-true term makes the whole cover constant, whatever the others are. Lines at or
  // above d.lines are masked off first: with two lines, a care of 0b100 becomes 0 and the term
  // counts as constant.
  for (const cover::Cube& t : o.terms)
    if ((t.care & ((1u << d.lines) - 1)) == 0) return true;
  return o.active_high;
}

// The worked example of the facts file.
gal::Design Example() {
  // Covers the distinct forms with one address line: D0 is A0 active high, D1 is A0 active low, D2
  // is a constant true, and D3 to D7 have no terms and are written as GND.
  gal::Design d{Device::G16V8, 1, {}};
  d.outputs[0] = {true, {Cube(1, 1)}};
  d.outputs[1] = {false, {Cube(1, 1)}};
  d.outputs[2] = {true, {Cube(0, 0)}};
  return d;
}

// ------------------------------------------------------------- tests

TEST(GalWorkedExample, EveryFieldAndTheFuseChecksumAreTheFactsFiles) {
  // Compares both outputs whole, so a change in field order, spacing or line ends fails here even
  // when the fuses still mean the same. The parameterized tests further down go through Read and
  // wouldn't notice some of these.
  const gal::Design d = Example();
  const gal::Placed placed = gal::Place(d);
  const gal::Placement& p = placed.placement();
  ASSERT_TRUE(p.fits);
  const std::string jed = gal::JedecText(placed, "EX", "EX for GAL16V8");

  std::string body = "\x02\r\nEX for GAL16V8\r\n*QF2194\r\n*QP20\r\n*F0\r\n*G0\r\n";
  // Row fields are cell first row times 32: D2 on pin 14 is cell 5, 40 * 32 = 1280, and its
  // all-ones row is the VCC term. D0 and D1 have the same row, with '0' in column 2 for A0, and
  // differ only in the polarity digit of cell 6. The signature digits are the bytes 0x45 0x58 of
  // "EX", high bit first. The set fuses add up to 5472, which is 0x1560.
  for (const char* field :
       {"*L1280 11111111111111111111111111111111", "*L1536 11011111111111111111111111111111",
        "*L1792 11011111111111111111111111111111", "*L2048 11111101",
        "*L2056 0100010101011000000000000000000000000000000000000000000000000000", "*L2120 00000000",
        "*L2128 1111111111111111111111111111111111111111111111111111111111111111", "*L2192 1", "*L2193 0",
        "*C1560", "*"})
    body += std::string(field) + "\r\n";
  body += '\x03';
  // The sum is worked out here from the expected body, STX and ETX included, so the last four
  // digits are checked independently of the writer.
  unsigned sum = 0;
  for (char c : body) sum += static_cast<unsigned char>(c);
  char digits[8];
  std::snprintf(digits, sizeof digits, "%04x", sum & 0xFFFFu);
  EXPECT_EQ(jed, body + digits + "\r\n");

  EXPECT_EQ(gal::SourceText(placed, "EX", "from EX.HEX"),
            "GAL16V8\nEX\n"
            "A0 NC NC NC NC NC NC NC NC GND\n"
            "NC D0 D1 D2 D3 D4 D5 D6 D7 VCC\n"
            "\n"
            "D0 = A0\n/D1 = A0\nD2 = VCC\nD3 = GND\nD4 = GND\nD5 = GND\nD6 = GND\nD7 = GND\n"
            "\nDESCRIPTION\nfrom EX.HEX\n");
}

struct ShapeCase {
  const char* what;
  gal::Design design;
  // lines_fit is only about the address lines, while fits also needs room for the terms. A ninth
  // term on a V8 gives true and false; an eleventh line on the 16V8 gives false for both.
  bool lines_fit, fits;
  // Both are indexed by data bit, not by cell or pin. capacity is the number of term rows in the
  // cell that the bit was given.
  std::array<unsigned, 8> data_pin, capacity;
  std::string pins1, pins2;  // the two pin lines of the source
  // GoogleTest finds this by argument-dependent lookup and prints the case's name in place of a
  // dump of the object's bytes.
  friend void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.what; }
};

class GalShapes : public ::testing::TestWithParam<ShapeCase> {};

// Follows one design through the whole path: the placement against the table, the layout of the
// source, then the JEDEC file read back and compared with the placement row by row. The fuse
// checks use p.data_pin, so once the pins are right they hold for moved outputs as well as for the
// default order.
TEST_P(GalShapes, PlacesChecksAndWritesConsistentFiles) {
  const ShapeCase& c = GetParam();
  const gal::Design& d = c.design;
  const gal::Placed placed = gal::Place(d);
  const gal::Placement& p = placed.placement();
  EXPECT_EQ(p.lines_fit, c.lines_fit);
  EXPECT_EQ(p.fits, c.fits);
  // On the 22V10 a constant ranks by the rows it takes: VCC needs one, GND none. In the case about
  // constants D2 with 15 rows goes first to pin 18. The one-row bits D1, D3, D4, D5 and D7 follow
  // on 19, 17, 20, 16 and 21, and the GND bits D0 and D6 get the ten-row cells on 15 and 22.
  EXPECT_EQ(p.data_pin, c.data_pin);
  EXPECT_EQ(p.capacity, c.capacity);
  // Every line these covers read has a pin where the device has one for
  // it; past those, only where the lines fit.
  for (unsigned k = 0; k < 12; ++k) {
    // Three reasons for no pin: the line isn't in the design, the design has more than 12 lines
    // and gets no pins at all, or the line is beyond the dedicated inputs of a design that doesn't
    // fit. With eleven lines on the 16V8, A0 to A9 still have pins and A10 has 0.
    if (k >= d.lines || d.lines > 12 || (k >= gal::InputCount(d.device) && !c.lines_fit)) {
      EXPECT_EQ(p.address_pin[k], 0u) << "A" << k;
    } else {
      EXPECT_NE(p.address_pin[k], 0u) << "A" << k;
    }
  }

  const std::string source = gal::SourceText(placed, "SHAPE", "made from SHAPE.HEX");
  const std::string jed = gal::JedecText(placed, "SHAPE", "veska\nSHAPE");
  // A design that doesn't fit must give empty text from both writers, never a partial file. The
  // test ends here because there is nothing to parse.
  if (!c.fits) {
    EXPECT_EQ(source, "");
    EXPECT_EQ(jed, "");
    return;
  }

  const std::vector<std::string> lines = Lines(source);
  // Protects the fixed indices below, since a fatal failure here stops the test before a short
  // vector is indexed.
  ASSERT_GE(lines.size(), 7u);
  EXPECT_EQ(lines[0], gal::DeviceName(d.device));
  EXPECT_EQ(lines[1], "SHAPE");
  EXPECT_EQ(lines[2], c.pins1);
  EXPECT_EQ(lines[3], c.pins2);
  EXPECT_EQ(lines[4], "");
  EXPECT_EQ(lines[lines.size() - 2], "DESCRIPTION");
  EXPECT_EQ(lines.back(), "made from SHAPE.HEX");
  // One equation a data bit, in bit order, with as many lines as rows.
  std::size_t at = 5;
  for (unsigned b = 0; b < 8; ++b) {
    // at depends on the rows of the earlier bits, so a missing equation is caught here before
    // lines[at] is read.
    ASSERT_LT(at, lines.size());
    const std::string name = "D" + std::to_string(b) + " = ";
    EXPECT_TRUE(lines[at].starts_with(name) || lines[at].starts_with("/" + name)) << lines[at];
    // An equation has one line for each row, but GND has no row and still needs its own line,
    // hence the minimum of 1.
    const std::size_t count = std::max(p.rows[b], 1u);
    for (std::size_t t = 1; t < count; ++t) EXPECT_TRUE(lines[at + t].starts_with("+ ")) << lines[at + t];
    at += count;
  }
  EXPECT_EQ(lines[at], "");
  // Three lines must remain: the blank one, DESCRIPTION and the description text. Together with
  // the running count this rules out extra lines between equations.
  EXPECT_EQ(at + 3, lines.size());

  const Jedec j = Read(jed);
  const DeviceFacts f = ExpectedFacts(d.device);
  EXPECT_EQ(j.qf, f.fuses);
  EXPECT_EQ(j.qp, f.pins);
  EXPECT_TRUE(j.f0);
  EXPECT_TRUE(j.g0);
  // The written *C is compared with a sum over the filled-in map, so a nonzero row left out of the
  // *L fields would show up here too.
  EXPECT_EQ(j.written_c, FuseChecksum(j.fuses));
  EXPECT_EQ(j.written_transmission, j.computed_transmission);
  EXPECT_EQ(Trim(j.header), "veska\r\nSHAPE");

  // Array rows: one field for every row holding a term or a VCC, and on
  // the 22V10 for the enable row of each used cell; nothing else.
  const unsigned array = f.columns * (d.device == Device::G22V10 ? 132 : 64);
  // The 22V10 starts at 8 because each of the eight used cells has an enable row with all fuses
  // '1', which must be written since the default is '0'. A VCC adds one row through p.rows and a
  // GND adds none.
  unsigned expected_rows = d.device == Device::G22V10 ? 8 : 0;
  for (unsigned b = 0; b < 8; ++b) expected_rows += p.rows[b];
  unsigned array_fields = 0;
  unsigned previous = 0;
  for (const auto& [first, digits] : j.fields) {
    EXPECT_GE(first, previous) << "fields in fuse order";
    previous = first;
    // Fields from here on are polarity, signature and mode bits. They still take part in the order
    // check above but aren't whole array rows.
    if (first >= array) continue;
    ++array_fields;
    // An array field has to start on a row boundary and hold exactly one row, so that counting
    // fields is the same as counting rows.
    EXPECT_EQ(first % f.columns, 0u);
    EXPECT_EQ(digits.size(), f.columns);
  }
  EXPECT_EQ(array_fields, expected_rows);
  for (unsigned b = 0; b < 8; ++b) {
    const CellFacts cell = CellOf(d.device, p.data_pin[b]);
    EXPECT_EQ(PolarityDigit(j, d.device, cell.k), WrittenActiveHigh(d, b) ? "1" : "0")
        << "polarity of D" << b;
    // A '0' connects a column. A row of zeros therefore joins each line with its own complement
    // and is always false, which is how unused rows drop out of the OR. A used row has at least
    // one '1', because a term doesn't read both levels of a line. So the used rows must be the
    // first p.rows[b] of the cell, without gaps.
    for (unsigned r = 0; r < p.capacity[b]; ++r) {
      const std::string row = j.fuses.substr((cell.first_term_row + r) * f.columns, f.columns);
      EXPECT_EQ(row.find('1') != std::string::npos, r < p.rows[b]) << "D" << b << " row " << r;
    }
    // With no column connected the enable term is always true, so the output is driven
    // permanently. These designs have no enables.
    if (d.device == Device::G22V10) {
      EXPECT_EQ(j.fuses.substr((cell.first_term_row - 1) * f.columns, f.columns), std::string(f.columns, '1'))
          << "enable row of D" << b;
      EXPECT_EQ(j.fuses[f.polarity + 2 * cell.k + 1], '1') << "S1 of D" << b;
    }
  }
  if (d.device == Device::G22V10) {
    // AR, SP and the two unused cells stay all connected, both bits 0.
    EXPECT_EQ(j.fuses.substr(0, 44), std::string(44, '0'));
    // Row 131 is the last of the array, after the eight term rows of cell 9. Row 0, checked above,
    // comes before the enable row of cell 0.
    EXPECT_EQ(j.fuses.substr(131 * 44, 44), std::string(44, '0'));
    for (unsigned pin = 14; pin <= 23; ++pin) {
      if (std::find(p.data_pin.begin(), p.data_pin.end(), pin) != p.data_pin.end()) continue;
      const CellFacts cell = CellOf(d.device, pin);
      // The exclusive end of the cell's rows is the enable row of the next cell, which is on the
      // next lower pin. Pin 23 covers rows 1 to 9, since pin 22 has its first term in row 11. Cell
      // 9 is on the lowest pin and has no next cell: asking CellOf for pin 13 would index past its
      // table, so its end is row 131.
      const unsigned end = cell.k == 9 ? 131 : CellOf(d.device, pin - 1).first_term_row - 1;
      for (unsigned r = cell.first_term_row - 1; r < end; ++r)
        EXPECT_EQ(j.fuses.substr(r * 44, 44), std::string(44, '0')) << "pin " << pin << " row " << r;
      EXPECT_EQ(j.fuses.substr(f.polarity + 2 * cell.k, 2), "00") << "pin " << pin;
    }
  }
}

// The moved 22V10 cases are sorted by rows, largest first, into cells sorted by capacity, where
// pins 18 and 19 hold 16, 17 and 20 hold 14, 16 and 21 hold 12, and 15 and 22 hold 10. For sizes
// {1, 16, 3, 16, 14, 2, 2, 0} the order is D1, D3, D4, D2, D5, D6, D0, D7, which gives pins 18,
// 19, 17, 20, 16, 21, 15, 22. Refused cases have empty pin lines because no source is written.
INSTANTIATE_TEST_SUITE_P(
    Cases, GalShapes,
    ::testing::Values(
        ShapeCase{"16V8 with ten lines and eight terms a cell",
                  Sized(Device::G16V8, 10, {8, 8, 8, 8, 8, 8, 8, 8}),
                  true,
                  true,
                  {12, 13, 14, 15, 16, 17, 18, 19},
                  {8, 8, 8, 8, 8, 8, 8, 8},
                  "A0 A1 A2 A3 A4 A5 A6 A7 A8 GND",
                  "A9 D0 D1 D2 D3 D4 D5 D6 D7 VCC"},
        ShapeCase{"16V8 with three lines",
                  Sized(Device::G16V8, 3, {1, 2, 3, 0, 5, 6, 7, 8}),
                  true,
                  true,
                  {12, 13, 14, 15, 16, 17, 18, 19},
                  {8, 8, 8, 8, 8, 8, 8, 8},
                  "A0 A1 A2 NC NC NC NC NC NC GND",
                  "NC D0 D1 D2 D3 D4 D5 D6 D7 VCC"},
        ShapeCase{"16V8 refuses an eleventh line",
                  Sized(Device::G16V8, 11, {1, 1, 1, 1, 1, 1, 1, 1}),
                  false,
                  false,
                  {12, 13, 14, 15, 16, 17, 18, 19},
                  {8, 8, 8, 8, 8, 8, 8, 8},
                  "",
                  ""},
        ShapeCase{"16V8 refuses a ninth term",
                  Sized(Device::G16V8, 4, {1, 1, 1, 1, 1, 9, 1, 1}),
                  true,
                  false,
                  {12, 13, 14, 15, 16, 17, 18, 19},
                  {8, 8, 8, 8, 8, 8, 8, 8},
                  "",
                  ""},
        ShapeCase{"20V8 with twelve lines",
                  Sized(Device::G20V8, 12, {8, 7, 6, 5, 4, 3, 2, 1}),
                  true,
                  true,
                  {15, 16, 17, 18, 19, 20, 21, 22},
                  {8, 8, 8, 8, 8, 8, 8, 8},
                  "A0 A1 A2 A3 A4 A5 A6 A7 A8 A9 A10 GND",
                  "A11 NC D0 D1 D2 D3 D4 D5 D6 D7 NC VCC"},
        ShapeCase{"20V8 refuses a thirteenth line",
                  Sized(Device::G20V8, 13, {1, 1, 1, 1, 1, 1, 1, 1}),
                  false,
                  false,
                  {0, 0, 0, 0, 0, 0, 0, 0},
                  {0, 0, 0, 0, 0, 0, 0, 0},
                  "",
                  ""},
        ShapeCase{"20V8 refuses a ninth term",
                  Sized(Device::G20V8, 5, {9, 1, 1, 1, 1, 1, 1, 1}),
                  true,
                  false,
                  {15, 16, 17, 18, 19, 20, 21, 22},
                  {8, 8, 8, 8, 8, 8, 8, 8},
                  "",
                  ""},
        ShapeCase{"22V10 gives the largest covers the largest cells",
                  Sized(Device::G22V10, 5, {1, 16, 3, 16, 14, 2, 2, 0}),
                  true,
                  true,
                  {15, 18, 20, 19, 17, 16, 21, 22},
                  {10, 16, 14, 16, 14, 12, 12, 10},
                  "A0 A1 A2 A3 A4 NC NC NC NC NC NC GND",
                  "NC NC D0 D5 D4 D1 D3 D2 D6 D7 NC VCC"},
        ShapeCase{"22V10 keeps D0 to D7 on pins 15 to 22 where they fit",
                  Sized(Device::G22V10, 12, {2, 2, 2, 2, 2, 2, 2, 2}),
                  true,
                  true,
                  {15, 16, 17, 18, 19, 20, 21, 22},
                  {10, 12, 14, 16, 16, 14, 12, 10},
                  "A0 A1 A2 A3 A4 A5 A6 A7 A8 A9 A10 GND",
                  "A11 NC D0 D1 D2 D3 D4 D5 D6 D7 NC VCC"},
        ShapeCase{"22V10 moves them all, breaking ties by the lower bit and the lower pin",
                  Sized(Device::G22V10, 12, {2, 2, 2, 2, 2, 2, 2, 15}),
                  true,
                  true,
                  {19, 17, 20, 16, 21, 15, 22, 18},
                  {16, 14, 14, 12, 12, 10, 10, 16},
                  "A0 A1 A2 A3 A4 A5 A6 A7 A8 A9 A10 GND",
                  "A11 NC D5 D3 D1 D7 D0 D2 D4 D6 NC VCC"},
        ShapeCase{"22V10 with every used cell full",
                  Sized(Device::G22V10, 6, {10, 14, 16, 12, 10, 14, 12, 16}),
                  true,
                  true,
                  {15, 17, 18, 16, 22, 20, 21, 19},
                  {10, 14, 16, 12, 10, 14, 12, 16},
                  "A0 A1 A2 A3 A4 A5 NC NC NC NC NC GND",
                  "NC NC D0 D3 D1 D2 D7 D5 D6 D4 NC VCC"},
        ShapeCase{"22V10 refuses a third cover of fifteen terms, showing the default pinout",
                  Sized(Device::G22V10, 4, {15, 15, 15, 1, 1, 1, 1, 1}),
                  true,
                  false,
                  {15, 16, 17, 18, 19, 20, 21, 22},
                  {10, 12, 14, 16, 16, 14, 12, 10},
                  "",
                  ""},
        ShapeCase{"22V10 ranks constants by their rows",
                  gal::Design{Device::G22V10,
                              3,
                              {gal::Output{true, {}}, gal::Output{false, {}}, Minterms(15, 3), Minterms(1, 3),
                               Minterms(1, 3), Minterms(1, 3), gal::Output{false, {Cube(0, 0)}},
                               gal::Output{true, {Cube(1, 1), Cube(0, 0)}}}},
                  true,
                  true,
                  {15, 19, 18, 17, 20, 16, 22, 21},
                  {10, 16, 16, 14, 14, 12, 10, 12},
                  "A0 A1 A2 NC NC NC NC NC NC NC NC GND",
                  "NC NC D0 D5 D3 D2 D1 D4 D7 D6 NC VCC"},
        ShapeCase{
            "no address lines at all",
            gal::Design{Device::G20V8,
                        0,
                        {gal::Output{true, {Cube(0, 0)}}, gal::Output{false, {Cube(0, 0)}}, gal::Output{},
                         gal::Output{false, {}}, gal::Output{}, gal::Output{}, gal::Output{}, gal::Output{}}},
            true,
            true,
            {15, 16, 17, 18, 19, 20, 21, 22},
            {8, 8, 8, 8, 8, 8, 8, 8},
            "NC NC NC NC NC NC NC NC NC NC NC GND",
            "NC NC D0 D1 D2 D3 D4 D5 D6 D7 NC VCC"}));

// The equations and the rows that hold them, for designs whose every
// literal is chosen to land on a different column.
struct EquationCase {
  const char* what;
  gal::Design design;
  std::string equations;                               // the source between the pins and DESCRIPTION
  // Pairs of first fuse and digits in fuse order. The whole vector is compared, so an unexpected
  // extra row fails as much as a wrong one.
  std::vector<std::pair<unsigned, std::string>> rows;  // array fields expected, all of them
  // Starts with the cell on the highest pin, so on the V8 devices D7 comes first and D0 last. On
  // the 22V10 it has two digits a cell and includes the two unused cells.
  std::string polarity;                                // the polarity field
  friend void PrintTo(const EquationCase& c, std::ostream* os) { *os << c.what; }
};

class GalEquations : public ::testing::TestWithParam<EquationCase> {};

// Checks the same terms in both outputs: as text between the pin lines and DESCRIPTION, and as *L
// rows in the array. Terms must keep the order of the cover in both, and the literals within a
// term go by line number, not by fuse column.
TEST_P(GalEquations, WritesTermsInRowOrderWithLiteralsInLineOrder) {
  const EquationCase& c = GetParam();
  const gal::Placed placed = gal::Place(c.design);
  const gal::Placement& p = placed.placement();
  ASSERT_TRUE(p.fits);
  const std::string source = gal::SourceText(placed, "EQ", "");
  // The first blank line ends the pin lines. The end is found at the newline that forms the blank
  // line before DESCRIPTION, so the substring keeps the newline of the last equation.
  const auto from = source.find("\n\n") + 2;
  const auto to = source.find("\nDESCRIPTION\n");
  ASSERT_NE(to, std::string::npos);
  EXPECT_EQ(source.substr(from, to - from), c.equations);
  EXPECT_TRUE(source.ends_with("\nDESCRIPTION\n"));

  const Jedec j = Read(gal::JedecText(placed, "EQ", ""));
  const DeviceFacts f = ExpectedFacts(c.design.device);
  // The array is what remains of QF after the other fields: 5892 - 84 = 5808 on the 22V10, 2194 -
  // 146 = 2048 on the 16V8 and 2706 - 146 = 2560 on the 20V8.
  const unsigned array = j.qf - (c.design.device == Device::G22V10 ? 84 : 146);
  std::vector<std::pair<unsigned, std::string>> rows;
  for (const auto& field : j.fields)
    if (field.first < array) rows.push_back(field);
  EXPECT_EQ(rows, c.rows);
  EXPECT_EQ(j.fuses.substr(f.polarity, c.polarity.size()), c.polarity);
  EXPECT_EQ(j.written_c, FuseChecksum(j.fuses));
}

// A 32-column row of the 16V8 (40 on the 20V8, 44 on the 22V10) with
// '0' at the given columns.
std::string Row(unsigned columns, std::vector<unsigned> connected) {
  // Starts with nothing connected, which is the always-true row. The order of the listed columns
  // doesn't matter, so the cases can list them by address line, but each must be below columns.
  std::string row(columns, '1');
  for (unsigned c : connected) row[c] = '0';
  return row;
}

// The cases list a line's column for a true literal and the next column for its complement. On the
// 16V8 A0 has columns 2 and 3 and A1 has 0 and 1, so A0 * /A1 is Row(32, {2, 1}). With only two
// lines, Cube(0b0101, 0b1111) loses its upper two literals and becomes that same term, while
// Cube(0b100, 0b100) loses its only one and turns into VCC.
INSTANTIATE_TEST_SUITE_P(
    Cases, GalEquations,
    ::testing::Values(
        EquationCase{
            "16V8: a long active-low equation continues on lines beginning with +",
            gal::Design{Device::G16V8,
                        10,
                        {gal::Output{false, {Cube(0b01, 0b11), Cube(0b100, 0b100), Cube(0, 0b1000000101)}},
                         gal::Output{}, gal::Output{}, gal::Output{}, gal::Output{}, gal::Output{},
                         gal::Output{}, gal::Output{true, {Cube(0b1000000000, 0b1100000000)}}}},
            "/D0 = A0 * /A1\n+ A2\n+ /A0 * /A2 * /A9\nD1 = GND\nD2 = GND\nD3 = GND\nD4 = GND\n"
            "D5 = GND\nD6 = GND\nD7 = /A8 * A9\n",
            // D7 on pin 19 is cell 0; D0 on pin 12 is cell 7. A0 pin 1 column 2, A1 pin 2
            // column 0, A2 pin 3 column 4, A8 pin 9 column 28, A9 pin 11 column 30.
            {{0, Row(32, {29, 30})},
             {1792, Row(32, {2, 1})},
             {1824, Row(32, {4})},
             {1856, Row(32, {3, 5, 31})}},
            "11111110"},
        EquationCase{
            "16V8: lines above the PROM's are neither written nor fused",
            gal::Design{Device::G16V8,
                        2,
                        {gal::Output{true, {Cube(0b0101, 0b1111)}}, gal::Output{true, {Cube(0b100, 0b100)}},
                         gal::Output{false, {Cube(0b1000, 0b1000)}}, gal::Output{}, gal::Output{},
                         gal::Output{}, gal::Output{}, gal::Output{}}},
            "D0 = A0 * /A1\nD1 = VCC\nD2 = GND\nD3 = GND\nD4 = GND\nD5 = GND\nD6 = GND\nD7 = GND\n",
            {{1536, Row(32, {})}, {1792, Row(32, {2, 1})}},
            "11111111"},
        EquationCase{
            "20V8: the high lines' columns, both polarities",
            gal::Design{Device::G20V8,
                        12,
                        {gal::Output{true, {Cube(0b101000000000, 0b111000000000)}},
                         gal::Output{false, {Cube(0b010111111111, 0b111111111111)}}, gal::Output{},
                         gal::Output{false, {}}, gal::Output{}, gal::Output{}, gal::Output{}, gal::Output{}}},
            "D0 = A9 * /A10 * A11\n"
            "/D1 = A0 * A1 * A2 * A3 * A4 * A5 * A6 * A7 * A8 * /A9 * A10 * /A11\n"
            "D2 = GND\nD3 = VCC\nD4 = GND\nD5 = GND\nD6 = GND\nD7 = GND\n",
            // D0 pin 15 is cell 7 (row 56), D1 pin 16 cell 6 (row 48), D3 pin 18 cell 4 (row 32).
            {{32 * 40, Row(40, {})},
             {48 * 40, Row(40, {2, 0, 4, 8, 12, 16, 20, 24, 28, 33, 36, 39})},
             {56 * 40, Row(40, {32, 37, 38})}},
            "11111101"},
        EquationCase{
            "22V10: every line's column, in a small and a large cell",
            gal::Design{Device::G22V10,
                        12,
                        {gal::Output{true, {Cube(0, 0b111111111111), Cube(0b100000000001, 0b100000000001)}},
                         gal::Output{false, {Cube(0b111111111111, 0b111111111111)}}, gal::Output{},
                         gal::Output{}, gal::Output{}, gal::Output{}, gal::Output{}, gal::Output{}}},
            "D0 = /A0 * /A1 * /A2 * /A3 * /A4 * /A5 * /A6 * /A7 * /A8 * /A9 * /A10 * /A11\n"
            "+ A0 * A11\n/D1 = A0 * A1 * A2 * A3 * A4 * A5 * A6 * A7 * A8 * A9 * A10 * A11\n"
            "D2 = GND\nD3 = GND\nD4 = GND\nD5 = GND\nD6 = GND\nD7 = GND\n",
            // D0 takes pin 15 (cell 8, enable row 111), D1 pin 16 (cell 7, enable row 98), the
            // rest pins 17 to 22 (enable rows 83, 66, 49, 34, 21, 10).
            {{10 * 44, Row(44, {})},
             {21 * 44, Row(44, {})},
             {34 * 44, Row(44, {})},
             {49 * 44, Row(44, {})},
             {66 * 44, Row(44, {})},
             {83 * 44, Row(44, {})},
             {98 * 44, Row(44, {})},
             {99 * 44, Row(44, {0, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 42})},
             {111 * 44, Row(44, {})},
             {112 * 44, Row(44, {1, 5, 9, 13, 17, 21, 25, 29, 33, 37, 41, 43})},
             {113 * 44, Row(44, {0, 42})}},
            // S0 S1 of cells 0 (pin 23, unused) to 9 (pin 14, unused).
            "00111111111111011100"}));

// The first half compares two written files and the second flips each fuse in the map that was
// read back. One fuse changes the sum by a power of two from 1 to 128, which can't vanish modulo
// 65536, so a single flip is bound to be noticed.
TEST(GalChecksum, AFlippedFuseChangesTheFuseChecksum) {
  gal::Design a = Sized(Device::G22V10, 4, {3, 1, 4, 1, 5, 9, 2, 6});
  gal::Design b = a;
  // D3 has one term that reads lines, so it isn't a constant and its polarity reaches the fuses.
  // It is on pin 18, cell 5, fuse 5808 + 10 = 5818, which is bit 2 of its byte: the checksum rises
  // by 4.
  b.outputs[3].active_high = !b.outputs[3].active_high;  // one polarity fuse apart
  const Jedec ja = Read(gal::JedecText(gal::Place(a), "CHK", ""));
  const Jedec jb = Read(gal::JedecText(gal::Place(b), "CHK", ""));
  // Also keeps the loops below from passing on an empty map.
  ASSERT_EQ(ja.fuses.size(), 5892u);
  unsigned apart = 0;
  for (std::size_t f = 0; f < ja.fuses.size(); ++f) apart += ja.fuses[f] != jb.fuses[f];
  EXPECT_EQ(apart, 1u);
  EXPECT_NE(ja.written_c, jb.written_c);
  EXPECT_EQ(ja.written_c, FuseChecksum(ja.fuses));
  EXPECT_EQ(jb.written_c, FuseChecksum(jb.fuses));
  // Any single fuse flipped in the map no longer matches the *C written.
  for (std::size_t f = 0; f < ja.fuses.size(); ++f) {
    std::string flipped = ja.fuses;
    flipped[f] = flipped[f] == '1' ? '0' : '1';
    ASSERT_NE(FuseChecksum(flipped), ja.written_c) << "fuse " << f;
  }
}

// The description and the header are given with mixed line ends on purpose: each writer must
// convert them to its own form, not copy them through.
TEST(GalText, LineEndsAreLfInTheSourceAndCrLfInTheFuseMap) {
  for (Device device : {Device::G16V8, Device::G20V8, Device::G22V10}) {
    const gal::Placed placed = gal::Place(Sized(device, 5, {3, 1, 4, 1, 5, 7, 2, 6}));
    const std::string source = gal::SourceText(placed, "ENDS", "line one\r\nline two");
    EXPECT_EQ(source.find('\r'), std::string::npos) << gal::DeviceName(device);
    EXPECT_TRUE(source.ends_with("DESCRIPTION\nline one\nline two\n")) << gal::DeviceName(device);

    const std::string jed = gal::JedecText(placed, "ENDS", "veska\r\nfrom ENDS*HEX\n");
    ASSERT_FALSE(jed.empty());
    EXPECT_TRUE(jed.ends_with("\r\n"));
    // Counts halves of a broken pair from both sides, an LF without a CR before it and a CR
    // without an LF after it. Looking at one side only would miss the other kind.
    std::size_t bare = 0;
    for (std::size_t i = 0; i < jed.size(); ++i) {
      if (jed[i] == '\n' && (i == 0 || jed[i - 1] != '\r')) ++bare;
      if (jed[i] == '\r' && (i + 1 == jed.size() || jed[i + 1] != '\n')) ++bare;
    }
    EXPECT_EQ(bare, 0u) << gal::DeviceName(device);
    // The header's own '*' would end it early: it is dropped.
    EXPECT_TRUE(jed.starts_with("\x02\r\nveska\r\nfrom ENDSHEX\r\n*QF")) << gal::DeviceName(device);
    // Reading the file back shows that the dropped '*' really leaves the header in one piece. Had
    // it stayed, Read would have ended the header after "ENDS" and reported the rest as an
    // unexpected field.
    EXPECT_EQ(Read(jed).header, "\r\nveska\r\nfrom ENDSHEX\r\n");
  }
}

// The device field is 64 fuses, eight bytes with the high bit first: 'A' is 0x41 and gives
// 01000001. The source line is cut to the same eight characters so that both files name the same
// signature.
TEST(GalText, TheSignatureIsCutToEightCharactersInBothFiles) {
  for (Device device : {Device::G16V8, Device::G20V8, Device::G22V10}) {
    const gal::Placed placed = gal::Place(Sized(device, 4, {1, 1, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(Lines(gal::SourceText(placed, "ABCDEFGHIJ", "x"))[1], "ABCDEFGH");
    const Jedec j = Read(gal::JedecText(placed, "ABCDEFGHIJ", ""));
    const unsigned at = ExpectedFacts(device).signature;
    EXPECT_EQ(j.fuses.substr(at, 64),
              "0100000101000010010000110100010001000101010001100100011101001000")  // A..H
        << gal::DeviceName(device);
    // A short one is padded with zero bytes.
    const Jedec s = Read(gal::JedecText(placed, "Z9", ""));
    // "Z9" is 0x5A 0x39, which gives 16 digits; the remaining 48 are zero bits, not blanks or
    // ones.
    EXPECT_EQ(s.fuses.substr(at, 64), "0101101000111001" + std::string(48, '0')) << gal::DeviceName(device);
  }
}

// Each design uses as many lines as the device has dedicated inputs, so all of those pins are
// taken. The numbering skips the ground pin, 10 on the 16V8 and 12 on the other two, which is why
// the last line goes to 11 or 13.
TEST(GalPlace, AddressLinesTakeTheDevicesInputPins) {
  struct Case {
    Device device;
    std::vector<unsigned> pins;
  };
  for (const Case& c : {Case{Device::G16V8, {1, 2, 3, 4, 5, 6, 7, 8, 9, 11}},
                        Case{Device::G20V8, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13}},
                        Case{Device::G22V10, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13}}}) {
    EXPECT_EQ(gal::InputCount(c.device), c.pins.size());
    const gal::Design d = Sized(c.device, static_cast<unsigned>(c.pins.size()), {1, 1, 1, 1, 1, 1, 1, 1});
    const gal::Placed placed = gal::Place(d);
    const gal::Placement& p = placed.placement();
    EXPECT_TRUE(p.fits);
    // Runs over all 12 entries, so on the 16V8 the entries for A10 and A11 are required to be 0.
    for (std::size_t k = 0; k < 12; ++k)
      EXPECT_EQ(p.address_pin[k], k < c.pins.size() ? c.pins[k] : 0u)
          << gal::DeviceName(c.device) << " A" << k;
  }
}

// A placement reaches the writers only inside the placed design it was
// made with: none can be paired with another design, stale or foreign.
static_assert(!std::is_constructible_v<gal::Placed, gal::Design, gal::Placement>);
// Checked at compile time, so a signature that accepts the two parts separately breaks the build.
// Taking the address like this also requires each writer to be a single function: an overload
// would make decltype ambiguous.
static_assert(!std::is_invocable_v<decltype(&gal::JedecText), const gal::Design&, const gal::Placement&,
                                   std::string_view, std::string_view>);
static_assert(!std::is_invocable_v<decltype(&gal::SourceText), const gal::Design&, const gal::Placement&,
                                   std::string_view, std::string_view>);

// Shows that Place keeps its own copy of the design. D7 with 16 terms doesn't fit its default
// cell, which moves the bits and puts D1 on pin 17 with 14 rows. Changing the caller's D1 to 16
// terms afterwards must not alter the text or the stored design.
TEST(GalPlace, APlacedDesignWritesTheDesignItWasPlacedFrom) {
  gal::Design design = Sized(Device::G22V10, 4, {1, 1, 1, 1, 1, 1, 1, 16});
  const gal::Placed placed = gal::Place(design);  // D1 on a cell of 14 rows
  ASSERT_TRUE(placed.fits());
  const std::string source = gal::SourceText(placed, "X", "");
  design.outputs[1] = Minterms(16, 4);  // too large for that cell now
  // The text is written again after the change, so a Placed that referred to the caller's design
  // would give a different D1 here.
  EXPECT_EQ(gal::SourceText(placed, "X", ""), source);
  EXPECT_EQ(placed.design().outputs[1].terms.size(), 1u);
}

// The "GAL" prefix is optional, may appear once and only in full, and the rest has to match
// exactly apart from case. Blanks aren't trimmed, and a name with a known prefix but another
// suffix, like 16V10, gives no device.
TEST(GalDevice, ParsesTheThreeNamesInAnyCase) {
  struct Case {
    const char* text;
    std::optional<Device> device;
  };
  for (const Case& c :
       {Case{"16v8", Device::G16V8}, Case{"16V8", Device::G16V8}, Case{"GAL22V10", Device::G22V10},
        Case{"gal20V8", Device::G20V8}, Case{"Gal22v10", Device::G22V10}, Case{"20v8", Device::G20V8},
        Case{"22V8", std::nullopt}, Case{"", std::nullopt}, Case{"GAL", std::nullopt},
        Case{"XGAL16V8", std::nullopt}, Case{"GALGAL16V8", std::nullopt}, Case{" 16V8", std::nullopt},
        Case{"16V8 ", std::nullopt}, Case{"G16V8", std::nullopt}, Case{"16V10", std::nullopt}}) {
    EXPECT_EQ(gal::ParseDevice(c.text), c.device) << '"' << c.text << '"';
  }
  // DeviceName returns a C string, so the comparison has to be by content and not by pointer. The
  // spelling matters because it is the first line of the source.
  EXPECT_STREQ(gal::DeviceName(Device::G16V8), "GAL16V8");
  EXPECT_STREQ(gal::DeviceName(Device::G20V8), "GAL20V8");
  EXPECT_STREQ(gal::DeviceName(Device::G22V10), "GAL22V10");
}

// The placement rules one by one: lines on their own pins unless no cover
// reads them, the lines without one and the enables on free dedicated
// pins and then on cell pins with feedback, complex mode only where it is
// needed, and outputs moved to the output-only pins first.
struct PlaceCase {
  const char* what;
  Device device;
  unsigned lines;
  // A mask of address lines. A line below `lines` whose bit is clear is part of the design but
  // read by no cover: with 11 lines and 0x3FF, A10 gets no pin and the design still fits.
  unsigned read;  // the lines every placed cover reads
  // A mask of the data bits to place. 0x1F places D0 to D4 and leaves the cells of the others free
  // for inputs; a bit that isn't placed has data pin 0.
  std::uint8_t bits;
  unsigned enables;
  // Holds exactly `lines` entries. A 0 stands both for a line no cover reads and for a line that
  // found no pin; fits and why tell the two apart.
  std::vector<unsigned> address_pin;  // A0.. of the PROM; 0: none
  std::vector<unsigned> data_pin;     // D0..D7
  std::vector<unsigned> enable_pin;
  gal::Mode mode;
  bool default_pinout, fits;
  // The exact message, empty when the design fits. Its numbers count needed pins against usable
  // ones: 11 inputs and 8 data bits take 19, while the 16V8 has 10 inputs and 8 cells, 18 in all.
  std::string why;
  friend void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.what; }
};

class GalPlaceRules : public ::testing::TestWithParam<PlaceCase> {};

// Builds a design with one term a bit, so capacity is never the limit and only the pin rules
// decide. All parts of the placement are compared, including the ones filled in when the design is
// refused.
TEST_P(GalPlaceRules, PutsEachSignalWhereTheRulesSay) {
  const PlaceCase& c = GetParam();
  gal::Design d{c.device, c.lines, {}};
  d.bits = c.bits;
  // All eight covers are set, also for bits outside c.bits, so a writer or placer that ignored the
  // mask would produce data pins the table doesn't expect.
  for (unsigned b = 0; b < 8; ++b) d.outputs[b] = gal::Output{true, {Cube(c.read, c.read)}};
  // Names run from E1 and alternate, with E1 and E3 active low and E2 and E4 active high.
  for (unsigned e = 0; e < c.enables; ++e) d.enables.push_back({"E" + std::to_string(e + 1), e % 2 == 0});
  const gal::Placed placed = gal::Place(d);
  const gal::Placement& p = placed.placement();
  // Only the first c.lines entries are compared, and a case must therefore not have more lines
  // than address_pin has entries.
  EXPECT_EQ(std::vector<unsigned>(p.address_pin.begin(), p.address_pin.begin() + c.lines), c.address_pin);
  EXPECT_EQ(std::vector<unsigned>(p.data_pin.begin(), p.data_pin.end()), c.data_pin);
  EXPECT_EQ(std::vector<unsigned>(p.enable_pin.begin(), p.enable_pin.begin() + c.enables), c.enable_pin);
  EXPECT_EQ(p.mode, c.mode);
  EXPECT_EQ(p.default_pinout, c.default_pinout);
  EXPECT_EQ(p.fits, c.fits);
  EXPECT_EQ(p.why, c.why);
  // Ties the writer to the verdict in both directions: text exactly when the design fits.
  EXPECT_EQ(gal::JedecText(placed, "R", "").empty(), !c.fits);
}

using gal::Mode;

// On the 16V8 simple mode can't read pins 15 and 16, and complex mode can't read 12 and 19. With
// ten lines, four data bits and four enables, the default pins 12 to 15 would leave only 16, 17
// and 18 readable. D0 and D1 therefore take 12 and 19, D2 and D3 take 13 and 14, and the enables
// get 15 to 18, with default_pinout false.
INSTANTIATE_TEST_SUITE_P(
    Cases, GalPlaceRules,
    ::testing::Values(PlaceCase{"16V8: A10 on the first free cell pin with feedback",
                                Device::G16V8,
                                11,
                                0x7FF,
                                0x1F,
                                0,
                                {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 17},
                                {12, 13, 14, 15, 16, 0, 0, 0},
                                {},
                                Mode::kSimple,
                                true,
                                true,
                                ""},
                      PlaceCase{"16V8: A10 and A11",
                                Device::G16V8,
                                12,
                                0xFFF,
                                0x1F,
                                0,
                                {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 17, 18},
                                {12, 13, 14, 15, 16, 0, 0, 0},
                                {},
                                Mode::kSimple,
                                true,
                                true,
                                ""},
                      // Pin 16 spare: only complex mode lets it float, and reads it.
                      PlaceCase{"16V8: a spare pin 16 takes complex mode, and A10",
                                Device::G16V8,
                                11,
                                0x7FF,
                                0x0F,
                                0,
                                {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 16},
                                {12, 13, 14, 15, 0, 0, 0, 0},
                                {},
                                Mode::kComplex,
                                true,
                                true,
                                ""},
                      PlaceCase{"16V8: a spare pin 16 takes complex mode, and A10; A11 the next",
                                Device::G16V8,
                                12,
                                0xFFF,
                                0x0F,
                                0,
                                {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 16, 17},
                                {12, 13, 14, 15, 0, 0, 0, 0},
                                {},
                                Mode::kComplex,
                                true,
                                true,
                                ""},
                      PlaceCase{"16V8: A10 read, every cell an output",
                                Device::G16V8,
                                11,
                                0x7FF,
                                0xFF,
                                0,
                                {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 0},
                                {12, 13, 14, 15, 16, 17, 18, 19},
                                {},
                                Mode::kSimple,
                                true,
                                false,
                                "no pin is left for A10: 11 inputs and 8 data bits take 19 pins, and the "
                                "GAL16V8 has 18"},
                      PlaceCase{"16V8: A10 read by no cover needs no pin",
                                Device::G16V8,
                                11,
                                0x3FF,
                                0xFF,
                                0,
                                {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 0},
                                {12, 13, 14, 15, 16, 17, 18, 19},
                                {},
                                Mode::kSimple,
                                true,
                                true,
                                ""},
                      PlaceCase{"16V8: only pins 15 and 16 left, which complex mode reads",
                                Device::G16V8,
                                11,
                                0x7FF,
                                0xE7,
                                0,
                                {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 15},
                                {12, 13, 14, 0, 0, 17, 18, 19},
                                {},
                                Mode::kComplex,
                                true,
                                true,
                                ""},
                      PlaceCase{"an unused line keeps its pin empty; the enable takes the next",
                                Device::G16V8,
                                4,
                                0b1011,
                                0xFF,
                                1,
                                {1, 2, 0, 4},
                                {12, 13, 14, 15, 16, 17, 18, 19},
                                {5},
                                Mode::kComplex,
                                true,
                                true,
                                ""},
                      PlaceCase{"16V8: four enables move the outputs to the output-only pins first",
                                Device::G16V8,
                                10,
                                0x3FF,
                                0x0F,
                                4,
                                {1, 2, 3, 4, 5, 6, 7, 8, 9, 11},
                                {12, 19, 13, 14, 0, 0, 0, 0},
                                {15, 16, 17, 18},
                                Mode::kComplex,
                                false,
                                true,
                                ""},
                      PlaceCase{"20V8: enables on pins 14 and 23 beside twelve lines",
                                Device::G20V8,
                                12,
                                0xFFF,
                                0x0F,
                                2,
                                {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13},
                                {15, 16, 17, 18, 0, 0, 0, 0},
                                {14, 23},
                                Mode::kComplex,
                                true,
                                true,
                                ""},
                      PlaceCase{"22V10: enables on the two cells the outputs leave",
                                Device::G22V10,
                                12,
                                0xFFF,
                                0xFF,
                                2,
                                {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13},
                                {15, 16, 17, 18, 19, 20, 21, 22},
                                {14, 23},
                                Mode::kSimple,
                                true,
                                true,
                                ""},
                      PlaceCase{"22V10: a third enable finds no pin",
                                Device::G22V10,
                                12,
                                0xFFF,
                                0xFF,
                                3,
                                {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13},
                                {15, 16, 17, 18, 19, 20, 21, 22},
                                {14, 23, 0},
                                Mode::kSimple,
                                true,
                                false,
                                "no pin is left for E3: 15 inputs and 8 data bits take 23 pins, and the "
                                "GAL22V10 has 22"}));

// The enable rows and mode fuses, and the source's three-state form.
TEST(GalEnables, EnableRowsHoldTheEnableLiteralsAndUnusedCellsFloat) {
  // 16V8 complex: D0 on pin 12 (cell 7, rows 56..63, row 56 its enable);
  // A2 and A3, read by no cover, leave pins 3 and 4 empty, so /E1 takes
  // pin 5 (column 12, complement 13) and E2 pin 6 (column 16).
  gal::Design d{Device::G16V8, 4, {}};
  // Only D0 is placed, so the seven other cells show what the writer does with cells that have no
  // output.
  d.bits = 0x01;
  d.outputs[0] = gal::Output{false, {Cube(0b0001, 0b0011)}};  // /D0 = A0 * /A1
  // The flag is true for an active-low enable: E1 is used as /E1 and connects its complement
  // column, E2 connects its true column.
  d.enables = {{"E1", true}, {"E2", false}};
  const gal::Placed placed = gal::Place(d);
  const gal::Placement& p = placed.placement();
  ASSERT_TRUE(p.fits) << p.why;
  EXPECT_EQ(p.enable_pin[0], 5u);
  EXPECT_EQ(p.enable_pin[1], 6u);
  const Jedec j = Read(gal::JedecText(placed, "EN", ""));
  // Both enables share one row, so the output is driven only when E1 is low and E2 is high. In
  // complex mode this row is the first of the cell's eight, and the terms start one row later than
  // in simple mode.
  EXPECT_EQ(j.fuses.substr(56 * 32, 32), Row(32, {13, 16})) << "the enable row";
  EXPECT_EQ(j.fuses.substr(57 * 32, 32), Row(32, {2, 1})) << "the first term row";
  // A zero row is always false. That holds for the enable rows of cells 0 to 6 as well, so their
  // outputs are never driven and the pins float.
  for (unsigned r = 0; r < 56; ++r)
    EXPECT_EQ(j.fuses.substr(r * 32, 32), std::string(32, '0')) << "row " << r;
  // The eight digits are all 0 for two different reasons: D0 is active low, and the cells without
  // an output stay at the default.
  EXPECT_EQ(j.fuses.substr(2048, 8), "00000000") << "XOR";
  EXPECT_EQ(j.fuses.substr(2120, 8), "11111111") << "AC1: every cell an output or floating";
  EXPECT_EQ(j.fuses.substr(2192, 2), "11") << "SYN, AC0: complex mode";
  // With enables the equation is split in two: .T holds the data terms and .E the product of the
  // enables. Pins without a signal are NC, including 3 and 4, which A2 and A3 leave empty.
  EXPECT_EQ(gal::SourceText(placed, "EN", ""),
            "GAL16V8\nEN\nA0 A1 NC NC E1 E2 NC NC NC GND\nNC D0 NC NC NC NC NC NC NC VCC\n\n"
            "/D0.T = A0 * /A1\nD0.E = /E1 * E2\n\nDESCRIPTION\n");

  // 22V10: the enable row of D0 (pin 15, cell 8, row 111) and S1 1 on
  // every cell, those without an output too.
  d.device = Device::G22V10;
  // The same design object is placed again for the other device. The earlier placed design isn't
  // affected, because it holds its own copy.
  const gal::Placed placed_22v10 = gal::Place(d);
  const gal::Placement& q = placed_22v10.placement();
  ASSERT_TRUE(q.fits) << q.why;
  const Jedec k = Read(gal::JedecText(placed_22v10, "EN", ""));
  // The pins are the same as on the 16V8 but the columns aren't: pin 5 has 16 and 17 here, pin 6
  // has 20 and 21, so /E1 * E2 connects 17 and 20.
  EXPECT_EQ(k.fuses.substr(111 * 44, 44), Row(44, {17, 20})) << "the enable row";
  EXPECT_EQ(k.fuses.substr(112 * 44, 44), Row(44, {0, 5})) << "the first term row";
  // Ten pairs, one a cell, all "01". In GalShapes, where the designs have no enables and place all
  // eight bits, the unused cells are expected to read "00" instead.
  EXPECT_EQ(k.fuses.substr(5808, 20), "01010101010101010101")
      << "S0 S1: D0 active low, the rest set as inputs";
}

}  // namespace
