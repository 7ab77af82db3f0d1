// The fuse-map reader and the GAL source reader of the tests, held against
// fuse maps and sources written out by hand from the device facts, before
// they are trusted to check the program's output.
#include "jedec_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <tuple>

#include "gal_source.h"

namespace {

using jedec::Levels;
using jedec::ReadJedec;
using jedec::Simulator;

std::string Hex4(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04x", value & 0xFFFF);
  return text;
}

// A transmission laid out as the device facts show it: STX, a line end, the
// header, one field per line, a line "*", ETX and the transmission checksum.
std::string Transmission(const std::string& header, const std::vector<std::string>& fields) {
  std::string text = "\x02\r\n" + header + "\r\n";
  for (const std::string& field : fields) text += "*" + field + "\r\n";
  text += "*\r\n\x03";
  return text + Hex4(jedec::TransmissionChecksum(text));
}

// A well-formed transmission of any fuse vector: every fuse in one L field.
std::string FromFuses(const std::vector<bool>& fuses) {
  std::string digits;
  for (bool fuse : fuses) digits += fuse ? '1' : '0';
  return Transmission("made by the test", {"F0", "G0", "QF" + std::to_string(fuses.size()), "L0 " + digits,
                                           "C" + Hex4(jedec::FuseChecksum(fuses))});
}

std::string Ones(std::size_t n) { return std::string(n, '1'); }

// The worked example of the device facts, byte for byte: A0 on pin 1,
// D0 = A0 (pin 12), /D1 = A0 (pin 13), D2 = VCC (pin 14), D3 to D7 = GND.
const std::vector<std::string> kExampleFields = {
    "F0",
    "G0",
    "QF2194",
    "L1280 " + Ones(32),
    "L1536 11011111111111111111111111111111",
    "L1792 11011111111111111111111111111111",
    "L2048 11111101",
    "L2056 0100010101011000000000000000000000000000000000000000000000000000",
    "L2120 00000000",
    "L2128 " + Ones(64),
    "L2192 1",
    "L2193 0",
    "C1560",
};
const std::string kExample =
    "\x02\r\nEX for GAL16V8\r\n*F0\r\n*G0\r\n*QF2194\r\n"
    "*L1280 11111111111111111111111111111111\r\n"
    "*L1536 11011111111111111111111111111111\r\n"
    "*L1792 11011111111111111111111111111111\r\n"
    "*L2048 11111101\r\n"
    "*L2056 0100010101011000000000000000000000000000000000000000000000000000\r\n"
    "*L2120 00000000\r\n"
    "*L2128 1111111111111111111111111111111111111111111111111111111111111111\r\n"
    "*L2192 1\r\n*L2193 0\r\n*C1560\r\n*\r\n\x03"
    "4420";

Levels Inputs(std::initializer_list<std::pair<unsigned, bool>> levels) {
  Levels in;
  for (auto [pin, level] : levels) in[pin] = level;
  return in;
}

TEST(JedecReader, TheWorkedExampleVerifiesBothChecksums) {
  ASSERT_EQ(Transmission("EX for GAL16V8", kExampleFields), kExample);  // the helper lays out the same bytes
  jedec::FuseMap map = ReadJedec(kExample);
  EXPECT_EQ(map.device, jedec::Device::G16V8);
  EXPECT_EQ(map.header, "\r\nEX for GAL16V8\r\n");
  EXPECT_FALSE(map.default_fuse);
  EXPECT_EQ(map.security, false);
  EXPECT_EQ(map.pin_field, std::nullopt);
  EXPECT_EQ(map.fuse_checksum_field, 0x1560u);
  EXPECT_EQ(map.fuse_checksum, 0x1560u);
  EXPECT_EQ(map.transmission_field, 0x4420u);
  EXPECT_EQ(map.transmission_checksum, 0x4420u);
  EXPECT_TRUE(map.FuseChecksumVerifies());
  EXPECT_TRUE(map.TransmissionChecksumVerifies());
  ASSERT_EQ(map.fuses.size(), 2194u);
  EXPECT_FALSE(map.fuses[1280 - 1]);
  EXPECT_TRUE(map.fuses[1280]);
  EXPECT_FALSE(map.fuses[1536 + 2]);
  EXPECT_TRUE(map.fuses[1536 + 3]);
  EXPECT_TRUE(map.fuses[2192]);
  EXPECT_FALSE(map.fuses[2193]);
}

TEST(JedecReader, TheWorkedExampleDrivesEachPinAsItsEquationSays) {
  Simulator simulator(ReadJedec(kExample));
  EXPECT_EQ(simulator.InputPins(), (std::vector<unsigned>{1, 2, 3, 4, 5, 6, 7, 8, 9, 11}));
  ASSERT_EQ(simulator.cells().size(), 8u);
  const jedec::Cell* d0 = simulator.CellAt(12);
  ASSERT_NE(d0, nullptr);
  EXPECT_EQ(d0->index, 7u);
  ASSERT_EQ(d0->terms.size(), 8u);
  EXPECT_EQ(d0->terms[0].row, 56u);
  EXPECT_FALSE(d0->terms[0].never);
  EXPECT_EQ(d0->terms[0].literals, (std::vector<jedec::Literal>{{1, true}}));
  EXPECT_FALSE(d0->terms[0].all_connected);
  for (std::size_t r = 1; r < 8; ++r) EXPECT_TRUE(d0->terms[r].never && d0->terms[r].all_connected) << r;
  EXPECT_EQ(d0->first_row, 56u);
  EXPECT_EQ(d0->last_row, 63u);
  EXPECT_FALSE(d0->type_bit);
  EXPECT_EQ(jedec::Signature(ReadJedec(kExample)), "EX");
  EXPECT_FALSE(simulator.CellAt(13)->active_high);
  EXPECT_TRUE(simulator.CellAt(14)->terms[0].literals.empty());

  for (bool a0 : {false, true}) {
    // The other inputs at random-looking levels: no term reads them.
    Levels out = simulator.Evaluate(Inputs({{1, a0},
                                            {2, true},
                                            {3, false},
                                            {4, true},
                                            {5, true},
                                            {6, false},
                                            {7, false},
                                            {8, true},
                                            {9, true},
                                            {11, false}}));
    EXPECT_EQ(out[12], a0) << "D0 = A0";
    EXPECT_EQ(out[13], !a0) << "/D1 = A0";
    EXPECT_EQ(out[14], true) << "D2 = VCC";
    for (unsigned pin = 15; pin <= 19; ++pin) EXPECT_EQ(out[pin], false) << "pin " << pin;
  }
}

// A fuse flipped anywhere, the transmission checksum made right again: only
// the fuse checksum can tell, and it must.
TEST(JedecReader, AFlippedFuseBreaksTheFuseChecksumWhereverItIs) {
  struct Flip {
    const char* where;
    std::size_t field;  // index in kExampleFields, or SIZE_MAX: add an L field
    std::size_t digit;  // within the field's digits
    unsigned fuse;
  };
  const Flip flips[] = {
      {"a fuse left to F0, the first", SIZE_MAX, 0, 0},
      {"a fuse left to F0 inside the array", SIZE_MAX, 0, 1000},
      {"a connected column of a term", 5, 2, 1794},
      {"an open column of a term", 5, 31, 1823},
      {"an always-true row", 3, 17, 1297},
      {"a polarity bit", 6, 6, 2054},
      {"a signature bit", 7, 1, 2057},
      {"a cell type bit", 8, 0, 2120},
      {"a product-term disable bit", 9, 63, 2191},
      {"SYN", 10, 0, 2192},
      {"AC0, the last fuse, alone in its group", 11, 0, 2193},
  };
  const jedec::FuseMap original = ReadJedec(kExample);
  for (const Flip& flip : flips) {
    std::vector<std::string> fields = kExampleFields;
    if (flip.field == SIZE_MAX) {
      fields.insert(fields.end() - 1, "L" + std::to_string(flip.fuse) + " 1");
    } else {
      std::string& field = fields[flip.field];
      std::size_t at = field.find(' ') + 1 + flip.digit;
      field[at] = field[at] == '0' ? '1' : '0';
    }
    jedec::FuseMap map = ReadJedec(Transmission("EX for GAL16V8", fields));
    std::vector<bool> expected = original.fuses;
    expected[flip.fuse] = !expected[flip.fuse];
    EXPECT_EQ(map.fuses, expected) << flip.where;
    EXPECT_TRUE(map.TransmissionChecksumVerifies()) << flip.where;
    EXPECT_EQ(map.fuse_checksum_field, 0x1560u) << flip.where;
    EXPECT_NE(map.fuse_checksum, 0x1560u) << flip.where;
    EXPECT_FALSE(map.FuseChecksumVerifies()) << flip.where;
  }
}

TEST(JedecReader, AChangedByteBreaksTheTransmissionChecksumOnly) {
  const std::pair<const char*, std::string> changes[] = {
      {"the header", "\x02\r\nEX for GAL16V9\r\n"},
      {"a line end", "\x02\n\nEX for GAL16V8\r\n"},
  };
  for (const auto& [where, head] : changes) {
    std::string text = kExample;
    text.replace(0, head.size(), head);
    jedec::FuseMap map = ReadJedec(text);
    EXPECT_TRUE(map.FuseChecksumVerifies()) << where;
    EXPECT_FALSE(map.TransmissionChecksumVerifies()) << where;
    EXPECT_NE(map.transmission_checksum, 0x4420u) << where;
  }
  std::string wrong = kExample;
  wrong.back() = '1';
  EXPECT_FALSE(ReadJedec(wrong).TransmissionChecksumVerifies());
  EXPECT_EQ(ReadJedec(wrong).transmission_checksum, 0x4420u);
  // A line end after the checksum is outside the sum.
  EXPECT_TRUE(ReadJedec(kExample + "\r\n").TransmissionChecksumVerifies());
}

TEST(JedecReader, RefusesWhatIsNoWellFormedTransmission) {
  auto with = [](std::size_t index, const std::string& field) {
    std::vector<std::string> fields = kExampleFields;
    if (index < fields.size()) {
      fields[index] = field;
    } else {
      fields.insert(fields.end() - 1, field);
    }
    return Transmission("EX for GAL16V8", fields);
  };
  const std::pair<const char*, std::string> cases[] = {
      {"no STX first", kExample.substr(1)},
      {"no ETX", kExample.substr(0, kExample.find('\x03'))},
      {"a short transmission checksum", kExample.substr(0, kExample.size() - 1)},
      {"text after the transmission checksum", kExample + "\r\nmore"},
      {"no field",
       "\x02\r\nonly a header\r\n\x03"
       "0000"},
      {"no QF", with(2, "N no fuse count")},
      {"a fuse count of no device", with(2, "QF2195")},
      {"QP of another device", with(99, "QP24")},
      {"no F", with(0, "N no default")},
      {"an L field past the last fuse", with(99, "L2193 00")},
      {"an L field with a digit other than 0 and 1", with(99, "L0 0120")},
      {"an L field without digits", with(99, "L12")},
      {"a fuse in two L fields", with(99, "L2048 1")},
      {"a fuse checksum that is not hex", with(12, "C15g0")},
      {"a fuse checksum of three digits", with(12, "C156")},
      {"C twice", with(99, "C1560")},
      {"an empty field", with(99, "")},
  };
  for (const auto& [what, text] : cases) EXPECT_THROW(ReadJedec(text), std::runtime_error) << what;
  // Fields this reader does not know are passed over; a missing C leaves the check failing.
  EXPECT_TRUE(ReadJedec(with(99, "N a note")).FuseChecksumVerifies());
  jedec::FuseMap without_c = ReadJedec(with(12, "N no checksum"));
  EXPECT_EQ(without_c.fuse_checksum_field, std::nullopt);
  EXPECT_FALSE(without_c.FuseChecksumVerifies());
  EXPECT_EQ(ReadJedec(with(99, "QP20")).pin_field, 20u);
}

// SYN 0 is the registered mode (or, with AC0 0, none); SYN 1 with AC0 1 is
// complex mode, where the example's cells, AC1 0, are no combinational cells.
TEST(JedecReader, RefusesTheExampleOutsideSimpleMode) {
  const std::vector<bool> example = ReadJedec(kExample).fuses;
  const std::pair<bool, bool> modes[] = {{false, false}, {false, true}, {true, true}};  // SYN, AC0
  for (auto [syn, ac0] : modes) {
    std::vector<bool> fuses = example;
    fuses[2192] = syn;
    fuses[2193] = ac0;
    EXPECT_THROW(Simulator{ReadJedec(FromFuses(fuses))}, std::runtime_error)
        << "SYN " << syn << " AC0 " << ac0;
  }
}

// Pin 19's cell switched to an input, read by a second term of pin 12's
// cell: pin 12 = A0 + /pin19, and with its first row's PTD off, /pin19 alone.
TEST(JedecReader, ACellSwitchedToAnInputFeedsItsColumn) {
  std::vector<bool> fuses = ReadJedec(kExample).fuses;
  fuses[2120] = true;  // AC1 of cell 0, pin 19
  for (unsigned c = 0; c < 32; ++c) fuses[57 * 32 + c] = c != 7;
  {
    Simulator simulator(ReadJedec(FromFuses(fuses)));
    EXPECT_EQ(simulator.InputPins(), (std::vector<unsigned>{1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 19}));
    EXPECT_EQ(simulator.CellAt(19)->role, jedec::Cell::Role::kInput);
    for (unsigned a = 0; a < 4; ++a) {
      bool a0 = a & 1, p19 = a & 2;
      Levels out = simulator.Evaluate(Inputs({{1, a0}, {19, p19}}));
      EXPECT_EQ(out[12], a0 || !p19) << a;
      EXPECT_EQ(out[19], std::nullopt) << "an input is not driven";
      EXPECT_EQ(out[13], !a0);
    }
    EXPECT_THROW(simulator.Evaluate(Inputs({{1, false}})), std::runtime_error) << "pin 19 has no level";
    EXPECT_EQ(simulator.Evaluate(Inputs({{1, true}}))[12], true) << "A0 decides without pin 19";
  }
  fuses[2128 + 56] = false;  // PTD of row 56
  {
    Simulator simulator(ReadJedec(FromFuses(fuses)));
    EXPECT_TRUE(simulator.CellAt(12)->terms[0].never);
    for (unsigned a = 0; a < 4; ++a) {
      bool a0 = a & 1, p19 = a & 2;
      EXPECT_EQ(simulator.Evaluate(Inputs({{1, a0}, {19, p19}}))[12], !p19) << a;
    }
  }
  // Pin 19 an output again: its column carries what it drives, GND, so
  // pin 12 = /pin19 = 1; with pin 19's polarity low, 0.
  fuses[2120] = false;
  {
    Simulator simulator(ReadJedec(FromFuses(fuses)));
    EXPECT_EQ(simulator.FeedbackPins(), std::vector<unsigned>{19});
    Levels out = simulator.Evaluate(Inputs({{1, false}}));
    EXPECT_EQ(out[19], false);
    EXPECT_EQ(out[12], true);
    fuses[2048] = false;
    out = Simulator(ReadJedec(FromFuses(fuses))).Evaluate(Inputs({{1, false}}));
    EXPECT_EQ(out[19], true);
    EXPECT_EQ(out[12], false);
    EXPECT_THROW(simulator.Evaluate(Inputs({{1, false}, {19, true}})), std::runtime_error)
        << "a level on a driven pin";
  }
  // Pins 15 and 16 have no column even as inputs.
  fuses = ReadJedec(kExample).fuses;
  fuses[2123] = fuses[2124] = true;
  EXPECT_EQ(Simulator(ReadJedec(FromFuses(fuses))).InputPins(),
            (std::vector<unsigned>{1, 2, 3, 4, 5, 6, 7, 8, 9, 11}));
}

// GAL20V8, pin 22 (cell 0, row 0) = pin 23 * /pin 13: columns 6 and 39.
TEST(JedecReader, AHandWritten20V8MapWithOneTerm) {
  std::string row(40, '1');
  row[6] = row[39] = '0';
  std::string polarity = "10000000";
  jedec::FuseMap map =
      ReadJedec(Transmission("one term", {"F0", "G0", "QF2706", "QP24", "L0 " + row, "L2560 " + polarity,
                                          "L2640 " + Ones(64), "L2704 10", "C0C35"}));
  EXPECT_EQ(map.device, jedec::Device::G20V8);
  // 1s: row 0 but columns 6 and 39 (bytes 0-4: 0xBF 0xFF 0xFF 0xFF 0x7F), the
  // polarity of cell 0 (fuse 2560 = byte 320 bit 0), PTD 2640-2703 (bytes
  // 330-337) and SYN (2704 = byte 338 bit 0).
  EXPECT_EQ(map.fuse_checksum, 0xBFu + 3 * 0xFF + 0x7F + 1 + 8 * 0xFF + 1);
  EXPECT_TRUE(map.FuseChecksumVerifies()) << "upper-case hex digits";
  Simulator simulator(map);
  EXPECT_EQ(simulator.InputPins(), (std::vector<unsigned>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 23}));
  for (unsigned a = 0; a < 4; ++a) {
    bool p23 = a & 1, p13 = a & 2;
    Levels out = simulator.Evaluate(Inputs({{23, p23}, {13, p13}}));
    EXPECT_EQ(out[22], p23 && !p13) << a;
    // The other cells, active low with every row false, drive their pins high.
    for (unsigned pin = 15; pin <= 21; ++pin) EXPECT_EQ(out[pin], true) << "pin " << pin << ", " << a;
  }
}

// GAL22V10, pin 23 (cell 0) = pin 1 * /pin 2: the enable row 1 all 1, the
// term in row 2 on columns 0 and 5, S0 and S1 of cell 0 set; every other
// cell with no row and both bits 0, so it drives nothing.
TEST(JedecReader, AHandWritten22V10MapWithOneTerm) {
  std::string term = Ones(44);
  term[0] = term[5] = '0';
  const std::string text = Transmission("one term", {"F0", "G0", "QF5892", "QP24", "L0044 " + Ones(44),
                                                     "L0088 " + term, "L5808 11000000000000000000", "C0ad7"});
  jedec::FuseMap map = ReadJedec(text);
  // 1s: fuses 44-87 (0xF0, then 5 x 0xFF), 89-92 and 94-131 (0xDE, 4 x 0xFF,
  // 0x0F) and 5808-5809 (byte 726, 0x03): 240 + 1275 + 222 + 1020 + 15 + 3.
  EXPECT_EQ(map.device, jedec::Device::G22V10);
  EXPECT_EQ(map.fuse_checksum, 2775u);
  EXPECT_TRUE(map.FuseChecksumVerifies());
  EXPECT_TRUE(map.TransmissionChecksumVerifies());

  Simulator simulator(map);
  ASSERT_EQ(simulator.cells().size(), 10u);
  const jedec::Cell* cell = simulator.CellAt(23);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->role, jedec::Cell::Role::kOutput);
  ASSERT_TRUE(cell->enable.has_value());
  EXPECT_EQ(cell->enable->row, 1u);
  EXPECT_TRUE(cell->enable->literals.empty());
  ASSERT_EQ(cell->terms.size(), 8u);
  EXPECT_EQ(cell->terms[0].literals, (std::vector<jedec::Literal>{{1, true}, {2, false}}));
  for (unsigned pin = 14; pin <= 22; ++pin) EXPECT_EQ(simulator.CellAt(pin)->role, jedec::Cell::Role::kInput);
  EXPECT_EQ(simulator.InputPins(), (std::vector<unsigned>{1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                                          13, 14, 15, 16, 17, 18, 19, 20, 21, 22}));
  for (unsigned a = 0; a < 4; ++a) {
    bool p1 = a & 1, p2 = a & 2;
    Levels out = simulator.Evaluate(Inputs({{1, p1}, {2, p2}}));
    EXPECT_EQ(out[23], p1 && !p2) << a;
    for (unsigned pin = 14; pin <= 22; ++pin) EXPECT_EQ(out[pin], std::nullopt) << "pin " << pin;
  }
}

// GAL22V10, pin 22 (cell 1) driven while pin 13 is high, active low, its
// one term reading pin 14, whose cell is an input.
TEST(JedecReader, A22V10EnableRowPolarityAndFeedback) {
  std::vector<bool> fuses(5892, false);
  auto row = [](std::vector<bool>& map, unsigned r, std::initializer_list<unsigned> connected) {
    for (unsigned c = 0; c < 44; ++c) map[r * 44 + c] = true;
    for (unsigned c : connected) map[r * 44 + c] = false;
  };
  row(fuses, 10, {42});                     // enable: pin 13
  row(fuses, 11, {38});                     // pin 14, through the column of its cell
  fuses[5811] = true;                       // S1 of cell 1: combinational; S0 0: active low
  fuses[5826] = false, fuses[5827] = true;  // cell 9 (pin 14): an input
  for (unsigned b : {1, 4, 5, 6, 7, 9, 12, 14, 15}) fuses[5828 + b] = true;  // "OK": 01001111 01001011
  {
    jedec::FuseMap map = ReadJedec(FromFuses(fuses));
    EXPECT_EQ(jedec::Signature(map), "OK");
    Simulator simulator(map);
    EXPECT_FALSE(simulator.CellAt(22)->active_high);
    EXPECT_EQ(simulator.CellAt(22)->first_row, 10u);
    EXPECT_EQ(simulator.CellAt(22)->last_row, 20u);
    EXPECT_TRUE(simulator.CellAt(22)->type_bit);
    EXPECT_TRUE(simulator.CellAt(14)->type_bit);
    EXPECT_FALSE(simulator.CellAt(23)->type_bit);
    for (unsigned a = 0; a < 4; ++a) {
      bool p13 = a & 1, p14 = a & 2;
      Levels out = simulator.Evaluate(Inputs({{13, p13}, {14, p14}}));
      EXPECT_EQ(out[22], p13 ? std::optional<bool>(!p14) : std::nullopt) << a;
    }
  }
  std::vector<bool> registered = fuses;
  registered[5811] = false;
  EXPECT_THROW(Simulator{ReadJedec(FromFuses(registered))}, std::runtime_error) << "a registered cell";
  // Pin 22 reading its own column: /pin22 = pin22 while pin 13 enables
  // it, which never settles; floating otherwise.
  std::vector<bool> loop = fuses;
  row(loop, 11, {6});
  {
    Simulator simulator(ReadJedec(FromFuses(loop)));
    EXPECT_EQ(simulator.FeedbackPins(), std::vector<unsigned>{22});
    EXPECT_EQ(simulator.Evaluate(Inputs({{13, false}, {14, true}}))[22], std::nullopt);
    try {
      simulator.Evaluate(Inputs({{13, true}, {14, true}}));
      ADD_FAILURE() << "a loop settled";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("loop through the feedback of pin 22"), std::string::npos)
          << e.what();
    }
  }
  // A registered cell that never drives its pin is only an input.
  std::vector<bool> quiet(5892, false);
  quiet[5808] = true;
  EXPECT_EQ(Simulator(ReadJedec(FromFuses(quiet))).CellAt(23)->role, jedec::Cell::Role::kInput);
}

// ---- Fuse maps built from the device facts: complex mode, enables, cell pins as inputs. ----

// The fuse numbers of the device facts: an array cell is fuse row * columns
// + column; polarity, cell type (AC1 or S1), PTD, SYN and AC0 at theirs.
class MapBuilder {
 public:
  explicit MapBuilder(jedec::Device device) : device_(device) {
    switch (device) {
      case jedec::Device::G16V8:
        fuses_.assign(2194, false);
        columns_ = 32, xor_ = 2048, ac1_ = 2120, ptd_ = 2128, syn_ = 2192;
        break;
      case jedec::Device::G20V8:
        fuses_.assign(2706, false);
        columns_ = 40, xor_ = 2560, ac1_ = 2632, ptd_ = 2640, syn_ = 2704;
        break;
      case jedec::Device::G22V10:
        fuses_.assign(5892, false);
        columns_ = 44;
        return;
    }
    for (unsigned r = 0; r < 64; ++r) fuses_[ptd_ + r] = true;
    fuses_[syn_] = true;  // simple mode until Complex()
  }
  MapBuilder& Complex() { return Set(syn_ + 1, true); }  // AC0 follows SYN
  // Every column of the row open but `connected`.
  MapBuilder& Row(unsigned row, std::initializer_list<unsigned> connected) {
    for (unsigned c = 0; c < columns_; ++c) fuses_[row * columns_ + c] = true;
    for (unsigned c : connected) fuses_[row * columns_ + c] = false;
    return *this;
  }
  // Polarity (XOR, S0) and type (AC1, S1) of cell k.
  MapBuilder& Cell(unsigned k, bool active_high, bool type) {
    bool v10 = device_ == jedec::Device::G22V10;
    Set(v10 ? 5808 + 2 * k : xor_ + k, active_high);
    return Set(v10 ? 5809 + 2 * k : ac1_ + k, type);
  }
  MapBuilder& Ptd(unsigned row, bool on) { return Set(ptd_ + row, on); }
  MapBuilder& Set(unsigned fuse, bool value) {
    fuses_.at(fuse) = value;
    return *this;
  }
  const std::vector<bool>& fuses() const { return fuses_; }

 private:
  jedec::Device device_;
  std::vector<bool> fuses_;
  unsigned columns_ = 0, xor_ = 0, ac1_ = 0, ptd_ = 0, syn_ = 0;
};

constexpr std::optional<bool> Z = std::nullopt;

// The cell pins of a device with their levels: "12:1 13:Z ...".
std::string Show(jedec::Device device, const Levels& levels) {
  unsigned first = device == jedec::Device::G16V8 ? 12 : device == jedec::Device::G20V8 ? 15 : 14;
  unsigned last = device == jedec::Device::G16V8 ? 19 : device == jedec::Device::G20V8 ? 22 : 23;
  std::string text;
  for (unsigned pin = first; pin <= last; ++pin) {
    text += std::to_string(pin) + ":" + (levels[pin] ? (*levels[pin] ? "1" : "0") : "Z") + " ";
  }
  return text;
}

using Level = std::function<bool(unsigned)>;  // of an input pin

struct MapCase {
  const char* what;
  jedec::Device device;
  std::vector<bool> fuses;
  jedec::Mode mode;
  std::vector<unsigned> varied;  // the inputs given levels, in every combination; no other
  std::vector<unsigned> input_pins;
  std::vector<unsigned> read_pins;
  std::vector<unsigned> output_pins;
  unsigned enabled_pin;  // a cell with an enable of literals, and those literals
  std::vector<jedec::Literal> enable;
  std::function<Levels(const Level&)> expected;  // every cell pin
};

std::vector<MapCase> MapCases() {
  std::vector<MapCase> cases;
  // 16V8 complex mode (columns of that mode): A0 pin 1 (2), /CE1 pin 2 (0),
  // /CE2 pin 3 (4), A1 on pin 13 (26), its cell an input.
  //   pin 12 (cell 7, rows 56-63): /D0 = A0 * /A1 while /CE1 * /CE2;
  //   pin 16 (cell 3, rows 24-31): D2 = /CE1 while A1, an enable on a cell pin;
  //   pin 19 (cell 0, rows 0-7): D1 = /A0 + A1, its enable row all 1;
  //   pin 17 (cell 2): its enable row A0 * /A0, pin 18 (cell 1): its
  //   enable row's PTD off, both with a true term; the rest inputs.
  MapBuilder v8(jedec::Device::G16V8);
  v8.Complex();
  for (unsigned k = 0; k < 8; ++k) v8.Cell(k, false, true);
  v8.Row(56, {1, 5}).Row(57, {2, 27});
  v8.Cell(3, true, true).Row(24, {26}).Row(25, {1});
  v8.Cell(0, true, true).Row(0, {}).Row(1, {3}).Row(2, {26});
  v8.Cell(2, true, true).Row(16, {2, 3}).Row(17, {});
  v8.Cell(1, true, true).Row(8, {}).Ptd(8, false).Row(9, {});
  cases.push_back({"16V8 complex mode",
                   jedec::Device::G16V8,
                   v8.fuses(),
                   jedec::Mode::kComplex,
                   {1, 2, 3, 13},
                   {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 13, 14, 15, 17, 18},
                   {1, 2, 3, 13},
                   {12, 16, 19},
                   12,
                   {{2, false}, {3, false}},
                   [](const Level& in) {
                     Levels out;
                     if (!in(2) && !in(3)) out[12] = !(in(1) && !in(13));
                     if (in(13)) out[16] = !in(2);
                     out[19] = !in(1) || in(13);
                     return out;
                   }});

  // 20V8 complex mode: /CE1 pin 23 (6), /CE2 pin 13 (38), A0 pin 14 (34),
  // A1 on pin 16 (30), its cell (6) an input.
  //   pin 15 (cell 7, rows 56-63, output only): D0 = A0 * A1 while /CE1 * /CE2;
  //   pin 22 (cell 0, rows 0-7, output only): /D1 = A0 + /A1, always;
  //   the other cells inputs.
  MapBuilder v20(jedec::Device::G20V8);
  v20.Complex();
  for (unsigned k = 0; k < 8; ++k) v20.Cell(k, false, true);
  v20.Cell(7, true, true).Row(56, {7, 39}).Row(57, {34, 30});
  v20.Row(0, {}).Row(1, {34}).Row(2, {31});
  cases.push_back({"20V8 complex mode",
                   jedec::Device::G20V8,
                   v20.fuses(),
                   jedec::Mode::kComplex,
                   {13, 14, 16, 23},
                   {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 16, 17, 18, 19, 20, 21, 23},
                   {13, 14, 16, 23},
                   {15, 22},
                   15,
                   {{23, false}, {13, false}},
                   [](const Level& in) {
                     Levels out;
                     if (!in(23) && !in(13)) out[15] = in(14) && in(16);
                     out[22] = !(in(14) || !in(16));
                     return out;
                   }});

  // 20V8 simple mode: pin 17 (cell 5, column 22) an input, read by pin 18
  // (cell 4, rows 32-39, output only in this mode): D = pin 17 * /pin 1.
  // The other cells, AC1 0 and every row false, drive: active low, high.
  MapBuilder s20(jedec::Device::G20V8);
  s20.Cell(5, false, true).Cell(4, true, false).Row(32, {22, 3});
  cases.push_back({"20V8 simple mode, pin 17 an input",
                   jedec::Device::G20V8,
                   s20.fuses(),
                   jedec::Mode::kSimple,
                   {1, 17},
                   {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 17, 23},
                   {1, 17},
                   {15, 16, 18, 19, 20, 21, 22},
                   0,
                   {},
                   [](const Level& in) {
                     Levels out;
                     for (unsigned pin : {15, 16, 19, 20, 21, 22}) out[pin] = true;
                     out[18] = in(17) && !in(1);
                     return out;
                   }});

  // 22V10: A0 pin 1 (0), A1 pin 2 (4), /CE1 pin 13 (42), /CE2 on pin 14
  // (38), its cell (9, rows 122-130) an input: S1 1, every row 0.
  //   pin 23 (cell 0, rows 1-9): D0 = A0 * A1 + /A0 * /A1 while /CE1 * /CE2;
  //   pin 19 (cell 4, rows 49-65): /D1 = A0, its enable row all 1;
  //   the other cells unused: S0 S1 0, every row 0, never driven.
  MapBuilder v10(jedec::Device::G22V10);
  v10.Cell(9, false, true);
  v10.Cell(0, true, true).Row(1, {43, 39}).Row(2, {0, 4}).Row(3, {1, 5});
  v10.Cell(4, false, true).Row(49, {}).Row(50, {0});
  cases.push_back({"22V10 enable row",
                   jedec::Device::G22V10,
                   v10.fuses(),
                   jedec::Mode::kSingle,
                   {1, 2, 13, 14},
                   {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15, 16, 17, 18, 20, 21, 22},
                   {1, 2, 13, 14},
                   {19, 23},
                   23,
                   {{14, false}, {13, false}},  // in column order
                   [](const Level& in) {
                     Levels out;
                     if (!in(13) && !in(14)) out[23] = in(1) == in(2);
                     out[19] = !in(1);
                     return out;
                   }});
  return cases;
}

TEST(JedecReader, EnablesAndCellPinsAsInputsReadBackAsBuilt) {
  for (const MapCase& c : MapCases()) {
    jedec::FuseMap map = ReadJedec(FromFuses(c.fuses));
    ASSERT_EQ(map.device, c.device) << c.what;
    Simulator simulator(map);
    EXPECT_EQ(simulator.mode(), c.mode) << c.what;
    EXPECT_EQ(simulator.InputPins(), c.input_pins) << c.what;
    EXPECT_EQ(simulator.ReadPins(), c.read_pins) << c.what;
    EXPECT_EQ(simulator.OutputPins(), c.output_pins) << c.what;
    for (const jedec::Cell& cell : simulator.cells()) {
      bool output = std::count(c.output_pins.begin(), c.output_pins.end(), cell.pin) != 0;
      EXPECT_EQ(cell.role == jedec::Cell::Role::kOutput, output) << c.what << ", pin " << cell.pin;
      EXPECT_EQ(cell.enable.has_value(), c.mode != jedec::Mode::kSimple) << c.what << ", pin " << cell.pin;
      if (output) {
        EXPECT_EQ(cell.terms.size(), cell.last_row - cell.first_row + (cell.enable ? 0u : 1u))
            << c.what << ", pin " << cell.pin;
      } else {
        EXPECT_TRUE(cell.terms.empty()) << c.what << ", pin " << cell.pin;
        if (cell.enable) {
          EXPECT_TRUE(cell.enable->never) << c.what << ", pin " << cell.pin;
        }
      }
    }
    if (c.enabled_pin != 0) {
      const jedec::Cell* cell = simulator.CellAt(c.enabled_pin);
      ASSERT_TRUE(cell && cell->enable) << c.what;
      EXPECT_EQ(cell->enable->row, cell->first_row) << c.what;
      EXPECT_EQ(cell->enable->literals, c.enable) << c.what;
      EXPECT_FALSE(cell->AlwaysDriven()) << c.what;
      EXPECT_EQ(cell->terms.front().row, cell->first_row + 1) << c.what;
    }
    for (unsigned combination = 0; combination < (1u << c.varied.size()); ++combination) {
      Levels in;
      for (std::size_t i = 0; i < c.varied.size(); ++i) in[c.varied[i]] = ((combination >> i) & 1) != 0;
      Level level = [&](unsigned pin) { return *in.at(pin); };
      EXPECT_EQ(Show(c.device, simulator.Evaluate(in)), Show(c.device, c.expected(level)))
          << c.what << ", inputs " << combination;
    }
  }
}

// The cells of the 16V8 case in detail: polarity, rows and what reads false.
TEST(JedecReader, AComplexModeCellKeepsItsEnableRowApartFromItsSevenTerms) {
  Simulator simulator(ReadJedec(FromFuses(MapCases()[0].fuses)));
  const jedec::Cell& d0 = *simulator.CellAt(12);
  EXPECT_EQ(d0.index, 7u);
  EXPECT_FALSE(d0.active_high);
  EXPECT_TRUE(d0.type_bit);
  ASSERT_EQ(d0.terms.size(), 7u);
  EXPECT_EQ(d0.terms[0].row, 57u);
  EXPECT_EQ(d0.terms[0].literals, (std::vector<jedec::Literal>{{1, true}, {13, false}}));
  for (std::size_t r = 1; r < 7; ++r) EXPECT_TRUE(d0.terms[r].never && d0.terms[r].all_connected) << r;
  EXPECT_TRUE(simulator.CellAt(19)->AlwaysDriven());
  EXPECT_TRUE(simulator.CellAt(19)->enable->literals.empty());
  EXPECT_FALSE(simulator.CellAt(19)->every_row_connected);
  // The input cell as the writer leaves it: AC1 1, every row 0.
  const jedec::Cell& a1 = *simulator.CellAt(13);
  EXPECT_EQ(a1.role, jedec::Cell::Role::kInput);
  EXPECT_TRUE(a1.every_row_connected);
  EXPECT_FALSE(a1.AlwaysDriven());
  // Pins 17 and 18 hold a true term but can never be driven.
  for (unsigned pin : {17u, 18u}) {
    EXPECT_EQ(simulator.CellAt(pin)->role, jedec::Cell::Role::kInput) << pin;
    EXPECT_FALSE(simulator.CellAt(pin)->every_row_connected) << pin;
  }
}

// The column of every pin in every mode, typed again from the device facts'
// table: -1 where the pin has none (GND, VCC, output only, no such pin).
struct PinRow {
  unsigned pin;
  int column[5];  // 16V8 simple, 16V8 complex, 20V8 simple, 20V8 complex, 22V10
};
constexpr PinRow kPinColumns[] = {
    {1, {2, 2, 2, 2, 0}},       {2, {0, 0, 0, 0, 4}},       {3, {4, 4, 4, 4, 8}},
    {4, {8, 8, 8, 8, 12}},      {5, {12, 12, 12, 12, 16}},  {6, {16, 16, 16, 16, 20}},
    {7, {20, 20, 20, 20, 24}},  {8, {24, 24, 24, 24, 28}},  {9, {28, 28, 28, 28, 32}},
    {10, {-1, -1, 32, 32, 36}}, {11, {30, 30, 36, 36, 40}}, {12, {26, -1, -1, -1, -1}},
    {13, {22, 26, 38, 38, 42}}, {14, {18, 22, 34, 34, 38}}, {15, {-1, 18, 30, -1, 34}},
    {16, {-1, 14, 26, 30, 30}}, {17, {14, 10, 22, 26, 26}}, {18, {10, 6, -1, 22, 22}},
    {19, {6, -1, -1, 18, 18}},  {20, {-1, -1, 18, 14, 14}}, {21, {-1, -1, 14, 10, 10}},
    {22, {-1, -1, 10, -1, 6}},  {23, {-1, -1, 6, 6, 2}},
};

// One design per pin and mode: the pin, its cell (if any) an input, read
// true by one output and complemented by another, on pins that cannot be
// inputs where the mode has them; every other cell an input.
TEST(JedecReader, EveryPinReadsThroughItsOwnColumnInEveryMode) {
  struct Variant {
    const char* what;
    jedec::Device device;
    bool complex;
    std::vector<unsigned> outputs;  // of the true and the complemented literal
  };
  const Variant variants[] = {
      {"16V8 simple", jedec::Device::G16V8, false, {15, 16}},
      {"16V8 complex", jedec::Device::G16V8, true, {12, 19}},
      {"20V8 simple", jedec::Device::G20V8, false, {18, 19}},
      {"20V8 complex", jedec::Device::G20V8, true, {15, 22}},
      {"22V10", jedec::Device::G22V10, false, {23, 22}},
  };
  const unsigned k22V10FirstRow[] = {1, 10, 21, 34, 49, 66, 83, 98, 111, 122};
  for (std::size_t v = 0; v < std::size(variants); ++v) {
    const Variant& variant = variants[v];
    const bool v10 = variant.device == jedec::Device::G22V10;
    const unsigned last_cell = v10 ? 23 : variant.device == jedec::Device::G20V8 ? 22 : 19;
    const unsigned first_cell = last_cell - (v10 ? 9 : 7);
    for (const PinRow& tested : kPinColumns) {
      if (tested.column[v] < 0) continue;
      std::vector<unsigned> outputs = variant.outputs;
      if (v10 && (tested.pin == 23 || tested.pin == 22)) outputs = {14, 15};
      MapBuilder m(variant.device);
      if (variant.complex) m.Complex();
      for (unsigned pin = first_cell; pin <= last_cell; ++pin) {
        unsigned k = last_cell - pin;
        unsigned row = v10 ? k22V10FirstRow[k] : 8 * k;
        unsigned o = pin == outputs[0] ? 0 : pin == outputs[1] ? 1 : 2;
        // AC1 or S1 1: an input, or with rows as below an output; a
        // simple-mode output has AC1 0.
        m.Cell(k, true, o == 2 || v10 || variant.complex);
        if (o == 2) continue;
        if (v10 || variant.complex) m.Row(row++, {});  // its enable: always
        m.Row(row, {static_cast<unsigned>(tested.column[v]) + o});
      }
      const std::string what = std::string(variant.what) + ", pin " + std::to_string(tested.pin);
      Simulator simulator(ReadJedec(FromFuses(m.fuses())));
      EXPECT_EQ(simulator.mode(), v10               ? jedec::Mode::kSingle
                                  : variant.complex ? jedec::Mode::kComplex
                                                    : jedec::Mode::kSimple)
          << what;
      std::vector<unsigned> inputs;
      for (const PinRow& row : kPinColumns) {
        bool output = row.pin == outputs[0] || row.pin == outputs[1];
        if (row.column[v] >= 0 && !output) inputs.push_back(row.pin);
      }
      EXPECT_EQ(simulator.InputPins(), inputs) << what;
      EXPECT_EQ(simulator.ReadPins(), std::vector<unsigned>{tested.pin}) << what;
      EXPECT_EQ(simulator.OutputPins(),
                (std::vector<unsigned>{std::min(outputs[0], outputs[1]), std::max(outputs[0], outputs[1])}))
          << what;
      EXPECT_EQ(simulator.CellAt(outputs[0])->terms.at(0).literals,
                (std::vector<jedec::Literal>{{tested.pin, true}}))
          << what;
      EXPECT_EQ(simulator.CellAt(outputs[1])->terms.at(0).literals,
                (std::vector<jedec::Literal>{{tested.pin, false}}))
          << what;
      for (bool level : {false, true}) {
        Levels expected;
        expected[outputs[0]] = level;
        expected[outputs[1]] = !level;
        EXPECT_EQ(Show(variant.device, simulator.Evaluate(Inputs({{tested.pin, level}}))),
                  Show(variant.device, expected))
            << what;
      }
    }
  }
}

TEST(JedecReader, EvaluateRefusesAMissingLevelAndALevelOnADrivenPin) {
  Simulator simulator(ReadJedec(FromFuses(MapCases()[0].fuses)));
  // Enables off: pin 12 reads neither A0 nor A1; pin 19 reads both.
  EXPECT_THROW(simulator.Evaluate(Inputs({{2, true}, {3, true}, {13, false}})), std::runtime_error);
  EXPECT_NO_THROW(simulator.Evaluate(Inputs({{1, false}, {2, true}, {3, true}, {13, false}})));
  // A level on pin 12 while it floats is the outside's; while it is driven, a conflict.
  EXPECT_NO_THROW(simulator.Evaluate(Inputs({{1, false}, {2, true}, {3, true}, {13, false}, {12, true}})));
  EXPECT_THROW(simulator.Evaluate(Inputs({{1, false}, {2, false}, {3, false}, {13, false}, {12, true}})),
               std::runtime_error);
  EXPECT_THROW(simulator.Evaluate(Inputs({{1, false}, {2, true}, {3, true}, {13, false}, {19, true}})),
               std::runtime_error);
}

// The fuses of a case of MapCases() changed in one place.
std::vector<bool> Changed(const MapCase& base, const std::function<void(MapBuilder&)>& change) {
  MapBuilder builder(base.device);
  for (std::size_t f = 0; f < base.fuses.size(); ++f) builder.Set(f, base.fuses[f]);
  change(builder);
  return builder.fuses();
}

// Each a case of MapCases() changed in one place into what is refused.
TEST(JedecReader, RefusesWhatACombinationalDesignNeverNeeds) {
  const std::vector<MapCase> base = MapCases();
  auto changed = [&](std::size_t which, const std::function<void(MapBuilder&)>& change) {
    return Changed(base[which], change);
  };
  struct Change {
    const char* what;
    std::size_t which;  // of MapCases()
    std::function<void(MapBuilder&)> change;
    unsigned pin = 0;  // the pin read, where it is read
  };
  const Change refused[] = {
      {"16V8 registered mode", 0, [](MapBuilder& m) { m.Set(2192, false); }},
      {"20V8 registered mode", 1, [](MapBuilder& m) { m.Set(2704, false); }},
      {"20V8 SYN 0 and AC0 0", 2, [](MapBuilder& m) { m.Set(2704, false); }},
      {"16V8 complex mode, a cell with AC1 0", 0, [](MapBuilder& m) { m.Set(2120 + 5, false); }},
      {"22V10, a term reads the column of a registered cell that never drives", 3,
       [](MapBuilder& m) { m.Row(51, {6}); }},
      {"22V10, a registered cell with an enable row of literals", 3,
       [](MapBuilder& m) { m.Set(5809, false); }},
  };
  for (const Change& c : refused) {
    EXPECT_THROW(Simulator{ReadJedec(FromFuses(changed(c.which, c.change)))}, std::runtime_error) << c.what;
  }
  // The same reads once the pin they read is an input.
  const Change read[] = {
      {"16V8 complex, an enable reads pin 16, never enabled", 0,
       [](MapBuilder& m) {
         m.Row(24, {0, 1}).Row(56, {1, 5, 14});
       },
       16},
      {"22V10, a term reads pin 22 once its cell is combinational", 3,
       [](MapBuilder& m) { m.Set(5811, true).Row(51, {6}); }, 22},
  };
  for (const Change& c : read) {
    Simulator simulator(ReadJedec(FromFuses(changed(c.which, c.change))));
    EXPECT_EQ(simulator.CellAt(c.pin)->role, jedec::Cell::Role::kInput) << c.what;
    EXPECT_EQ(std::count(simulator.ReadPins().begin(), simulator.ReadPins().end(), c.pin), 1) << c.what;
  }
}

// A level of a pin, or the start of the refusal that a settle ends in.
struct Outcome {
  Levels levels;        // of the pins checked
  std::string refusal;  // a part of the message, where the pins do not settle
};

Outcome Settles(Levels levels) { return {levels, ""}; }
Outcome Refused(const char* part) { return {{}, part}; }

// Cases of MapCases() changed so that a row reads a cell pin that can be
// driven: its column carries what is on the pin, the cell's own level
// while it drives, and a loop or a floating pin read is said.
TEST(JedecReader, AColumnOfADrivenPinCarriesItsLevel) {
  const std::vector<MapCase> base = MapCases();
  struct Case {
    const char* what;
    std::size_t which;  // of MapCases()
    std::function<void(MapBuilder&)> change;
    std::vector<unsigned> varied;
    std::vector<unsigned> feedback;
    std::vector<unsigned> checked;
    std::function<Outcome(const Level&)> expected;
  };
  const Case cases[] = {
      // Column 26, pin 12's in simple mode, is pin 13's in complex mode:
      // pin 13 enabled always, GND active low, so /D0 = A0 * /pin13 never.
      {"16V8 complex, a term reads pin 13, which drives 1",
       0,
       [](MapBuilder& m) { m.Row(48, {}); },
       {1, 2, 3},
       {13},
       {12, 13, 16, 19},
       [](const Level& in) {
         Levels out;
         out[13] = true;
         if (!in(2) && !in(3)) out[12] = true;
         out[16] = !in(2);
         out[19] = true;
         return Settles(out);
       }},
      // Pin 12 enabled by /CE1 * /CE2 * pin16, where pin 16 drives only while A1.
      {"16V8 complex, an enable reads pin 16, three-state",
       0,
       [](MapBuilder& m) {
         m.Row(56, {1, 5, 14});
       },
       {1, 2, 3, 13},
       {16},
       {12, 16, 19},
       [](const Level& in) {
         if (!in(2) && !in(3) && !in(13))
           return Refused("pin 12 does not settle: pin 12 reads pin 16, which floats");
         Levels out;
         if (!in(2) && !in(3)) out[12] = true;
         if (in(13)) out[16] = !in(2);
         out[19] = !in(1) || in(13);
         return Settles(out);
       }},
      // D2 = /CE1 + D2 while A1: set by /CE1, kept by nothing.
      {"16V8 complex, a term reads its own pin",
       0,
       [](MapBuilder& m) { m.Row(26, {14}); },
       {1, 2, 3, 13},
       {16},
       {16},
       [](const Level& in) {
         if (in(13) && in(2)) return Refused("pin 16 does not settle: a loop through the feedback of pin 16");
         Levels out;
         if (in(13)) out[16] = true;
         return Settles(out);
       }},
      // Pin 15 (column 30 in simple mode) drives 1; pin 18 = pin17 * /pin1 + pin15.
      {"20V8 simple, a term reads pin 15, which drives 1",
       2,
       [](MapBuilder& m) { m.Row(33, {30}); },
       {1, 17},
       {15},
       {15, 18},
       [](const Level&) {
         Levels out;
         out[15] = out[18] = true;
         return Settles(out);
       }},
      // Pin 21 enabled always drives 1 (GND active low); pin 15 = A0 * A1 + pin21.
      {"20V8 complex, a term reads pin 21, which drives 1",
       1,
       [](MapBuilder& m) { m.Row(8, {}).Row(58, {10}); },
       {13, 14, 16, 23},
       {21},
       {15, 21, 22},
       [](const Level& in) {
         Levels out;
         out[21] = true;
         if (!in(23) && !in(13)) out[15] = true;
         out[22] = !(in(14) || !in(16));
         return Settles(out);
       }},
      // Pin 23 enabled by /CE1 * /CE2 * pin23: nothing decides whether it drives.
      {"22V10, an enable row reads its own pin",
       3,
       [](MapBuilder& m) {
         m.Row(1, {43, 39, 2});
       },
       {1, 2, 13, 14},
       {23},
       {19, 23},
       [](const Level& in) {
         if (!in(13) && !in(14))
           return Refused("pin 23 does not settle: a loop through the feedback of pin 23");
         Levels out;
         out[19] = !in(1);
         return Settles(out);
       }},
  };
  for (const Case& c : cases) {
    Simulator simulator(ReadJedec(FromFuses(Changed(base[c.which], c.change))));
    EXPECT_EQ(simulator.FeedbackPins(), c.feedback) << c.what;
    for (unsigned a = 0; a < 1u << c.varied.size(); ++a) {
      Levels in;
      for (std::size_t i = 0; i < c.varied.size(); ++i) in[c.varied[i]] = (a >> i & 1) != 0;
      const Level level = [&](unsigned pin) { return *in.at(pin); };
      const Outcome expected = c.expected(level);
      const std::string what = std::string(c.what) + ", inputs " + std::to_string(a);
      try {
        Levels out = simulator.Evaluate(in);
        EXPECT_EQ(expected.refusal, "") << what << " settles";
        Levels checked;
        for (unsigned pin : c.checked) checked[pin] = out[pin];
        EXPECT_EQ(Show(base[c.which].device, checked), Show(base[c.which].device, expected.levels)) << what;
      } catch (const std::runtime_error& e) {
        EXPECT_NE(expected.refusal, "") << what << ": " << e.what();
        EXPECT_NE(std::string(e.what()).find(expected.refusal), std::string::npos)
            << what << ": " << e.what();
      }
    }
  }
}

// Two passes on each device and mode: O = A0 * A1 + E, where E = A2 * /A0
// + /A1 * /A2 is summed in a second cell and read back through its pin's
// column. Both take the enable /CE where the mode has enable rows, so
// that both float together.
TEST(JedecReader, AnOutputReadsASecondCellsSumThroughItsPin) {
  struct Variant {
    const char* what;
    jedec::Device device;
    bool complex;
    unsigned o_cell, o_row, e_cell, e_row;  // k and first row of each
    unsigned o_pin, e_pin;
    unsigned e_column;
    std::array<unsigned, 4> columns;  // of A0, A1, A2, CE (pins 2 to 5)
    bool o_active_high;
  };
  const Variant variants[] = {
      {"16V8 simple", jedec::Device::G16V8, false, 7, 56, 6, 48, 12, 13, 22, {0, 4, 8, 12}, true},
      {"16V8 complex", jedec::Device::G16V8, true, 7, 56, 5, 40, 12, 14, 22, {0, 4, 8, 12}, false},
      {"20V8 simple", jedec::Device::G20V8, false, 4, 32, 5, 40, 18, 17, 22, {0, 4, 8, 12}, true},
      {"20V8 complex", jedec::Device::G20V8, true, 0, 0, 1, 8, 22, 21, 10, {0, 4, 8, 12}, true},
      {"22V10", jedec::Device::G22V10, false, 5, 66, 9, 122, 18, 14, 38, {4, 8, 12, 16}, false},
  };
  for (const Variant& v : variants) {
    const bool enables = v.complex || v.device == jedec::Device::G22V10;
    const auto [a0, a1, a2, ce] = v.columns;
    MapBuilder m(v.device);
    if (v.complex) m.Complex();
    if (v.device != jedec::Device::G22V10) {
      for (unsigned k = 0; k < 8; ++k) m.Cell(k, false, true);  // inputs
    }
    const bool type = v.device == jedec::Device::G22V10 || v.complex;
    m.Cell(v.o_cell, v.o_active_high, type).Cell(v.e_cell, true, type);
    unsigned o = v.o_row, e = v.e_row;
    if (enables) m.Row(o++, {ce + 1}).Row(e++, {ce + 1});
    m.Row(o, {a0, a1}).Row(o + 1, {v.e_column});
    m.Row(e, {a2, a0 + 1}).Row(e + 1, {a1 + 1, a2 + 1});

    Simulator simulator(ReadJedec(FromFuses(m.fuses())));
    EXPECT_EQ(simulator.FeedbackPins(), std::vector<unsigned>{v.e_pin}) << v.what;
    EXPECT_EQ(simulator.CellAt(v.o_pin)->terms.at(1).literals, (std::vector<jedec::Literal>{{v.e_pin, true}}))
        << v.what;
    for (unsigned a = 0; a < 16; ++a) {
      const bool A0 = a & 1, A1 = a & 2, A2 = a & 4, CE = a & 8;
      if (!enables && CE) continue;
      Levels in = Inputs({{2, A0}, {3, A1}, {4, A2}});
      if (enables) in[5] = CE;
      const Levels out = simulator.Evaluate(in);
      const bool sum = (A2 && !A0) || (!A1 && !A2);
      const bool o_sum = (A0 && A1) || sum;
      Levels expected;
      if (!CE) {
        expected[v.e_pin] = sum;
        expected[v.o_pin] = v.o_active_high ? o_sum : !o_sum;
      }
      Levels checked;
      checked[v.o_pin] = out[v.o_pin];
      checked[v.e_pin] = out[v.e_pin];
      EXPECT_EQ(Show(v.device, checked), Show(v.device, expected)) << v.what << ", inputs " << a;
    }
  }
}

// Two 22V10 maps on one board, A0 on pin 1 and A3 on pin 2 of both, D0 on
// pin 23 of both: map A drives A0 while /A3, map B /A0 while A3, and B's
// pin 22 carries D0 back from the wire (B's pin 23 floating while A drives).
TEST(JedecReader, TwoMapsOnOneBoardShareTheirDataNets) {
  auto map = [](bool high_half, bool always, bool feedback = true) {
    MapBuilder m(jedec::Device::G22V10);
    m.Cell(0, true, true).Row(2, {high_half ? 1u : 0u});
    if (always) {
      m.Row(1, {});
    } else {
      m.Row(1, {high_half ? 4u : 5u});
    }
    // Pin 22 = D0 read from pin 23's column, always driven, not on the board.
    if (feedback) m.Cell(1, true, true).Row(10, {}).Row(11, {2});
    return ReadJedec(FromFuses(m.fuses()));
  };
  const Simulator a(map(false, false)), b(map(true, false));
  const Simulator a_alone(map(false, false, false)), b_always(map(true, true, false));
  std::vector<std::string> pins(25);
  pins[1] = "A0", pins[2] = "A3", pins[23] = "D0";
  jedec::Board board;
  board.Add(a, pins);
  board.Add(b, pins);
  for (unsigned address = 0; address < 4; ++address) {
    const bool A0 = address & 1, A3 = address & 2;
    const auto nets = board.Evaluate({{"A0", A0}, {"A3", A3}});
    EXPECT_EQ(nets.at("D0"), (jedec::Board::Net{A3 ? !A0 : A0, {A3 ? 1u : 0u}})) << address;
    EXPECT_EQ(nets.at("A0"), (jedec::Board::Net{A0, {}})) << address;
    EXPECT_EQ(nets.size(), 3u);
  }
  // B's pin 22 reads the wire: A's level while A drives it.
  jedec::Board feedback;
  std::vector<std::string> with_22 = pins;
  with_22[22] = "B22";
  feedback.Add(a, pins);
  feedback.Add(b, with_22);
  for (unsigned address = 0; address < 4; ++address) {
    const bool A0 = address & 1, A3 = address & 2;
    EXPECT_EQ(feedback.Evaluate({{"A0", A0}, {"A3", A3}}).at("B22").level, A3 ? !A0 : A0) << address;
  }
  // A map that drives D0 always fights A wherever A drives.
  jedec::Board fight;
  fight.Add(a_alone, pins);
  fight.Add(b_always, pins);
  for (unsigned address = 0; address < 4; ++address) {
    const bool A0 = address & 1, A3 = address & 2;
    const jedec::Board::Net d0 = fight.Evaluate({{"A0", A0}, {"A3", A3}}).at("D0");
    const std::vector<std::size_t> drivers =
        A3 ? std::vector<std::size_t>{1} : std::vector<std::size_t>{0, 1};
    EXPECT_EQ(d0.drivers, drivers) << address;
    EXPECT_EQ(d0.level, A3 ? std::optional<bool>(!A0) : std::nullopt) << address << ": A0 against /A0";
  }
  // Pin 22 then reads a net that two drive, which is said.
  jedec::Board fight_read;
  fight_read.Add(a, pins);
  fight_read.Add(b_always, pins);
  try {
    fight_read.Evaluate({{"A0", true}, {"A3", false}});
    ADD_FAILURE() << "a pin read a fought-over net and settled";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("device 0 pin 22 reads device 0 pin 23 (D0), driven from two sides"),
              std::string::npos)
        << e.what();
  }
  // A loop through two devices: device 0 drives X = /Y, device 1 Y = X,
  // each reading the other's wire through a cell pin it leaves as input.
  MapBuilder inverter(jedec::Device::G22V10), follower(jedec::Device::G22V10);
  inverter.Cell(1, false, true).Row(10, {}).Row(11, {10}).Cell(2, false, true);
  follower.Cell(2, true, true).Row(21, {}).Row(22, {6}).Cell(1, false, true);
  const Simulator inverts(ReadJedec(FromFuses(inverter.fuses()))),
      follows(ReadJedec(FromFuses(follower.fuses())));
  std::vector<std::string> ring(25);
  ring[21] = "Y", ring[22] = "X";
  jedec::Board loop;
  loop.Add(inverts, ring);
  loop.Add(follows, ring);
  try {
    loop.Evaluate({});
    ADD_FAILURE() << "a ring of an odd number of inversions settled";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(
        std::string(e.what()).find("a loop through the feedback of device 0 pin 22 (X), device 0 pin 21 (Y), "
                                   "back to device 1 pin 22 (X)"),
        std::string::npos)
        << e.what();
  }
  // One map alone leaves D0 floating on its other half, and the outside may not drive a driven net.
  jedec::Board alone;
  alone.Add(a_alone, pins);
  EXPECT_EQ(alone.Evaluate({{"A0", true}, {"A3", true}}).at("D0"), (jedec::Board::Net{std::nullopt, {}}));
  EXPECT_NO_THROW(alone.Evaluate({{"A0", true}, {"A3", true}, {"D0", false}}));
  jedec::Board reads_floating;
  reads_floating.Add(a, pins);
  EXPECT_THROW(reads_floating.Evaluate({{"A0", true}, {"A3", true}}), std::runtime_error)
      << "pin 22 reads D0 while nothing drives it";
  EXPECT_EQ(reads_floating.Evaluate({{"A0", true}, {"A3", true}, {"D0", false}}).at("D0").level, false);
  EXPECT_THROW(alone.Evaluate({{"A0", true}, {"A3", false}, {"D0", false}}), std::runtime_error);
  EXPECT_THROW(alone.Evaluate({{"A0", true}}), std::runtime_error) << "A3 has no level";
  EXPECT_THROW(alone.Evaluate({{"A1", true}}), std::runtime_error) << "no net A1";
}

TEST(JedecReader, ARefusalSaysWhy) {
  auto message = [](const std::vector<bool>& fuses) {
    try {
      Simulator{ReadJedec(FromFuses(fuses))};
    } catch (const std::runtime_error& e) {
      return std::string(e.what());
    }
    return std::string("no refusal");
  };
  std::vector<bool> registered = MapCases()[3].fuses;
  registered[5809] = false;
  EXPECT_NE(message(registered).find("registered cell at pin 23 can drive"), std::string::npos)
      << message(registered);
  std::vector<bool> reads = MapCases()[3].fuses;
  for (unsigned c = 0; c < 44; ++c) reads[51 * 44 + c] = c != 6;
  EXPECT_NE(message(reads).find("register of the cell at pin 22"), std::string::npos) << message(reads);
  std::vector<bool> ac1 = MapCases()[0].fuses;
  ac1[2125] = false;
  EXPECT_NE(message(ac1).find("pin 14 has AC1 0 in complex mode"), std::string::npos) << message(ac1);
}

// ---- The GAL source. ----

const std::string kSource =
    "GAL16V8\n"
    "HAND\n"
    "A0 A1 A2 NC NC NC NC NC NC GND\n"
    "NC D0 D1 D2 D3 NC NC NC NC VCC\n"
    "; a comment line\n"
    "\n"
    "D0 = A0 * /A1    ; a comment after a term\n"
    "   + A2\n"
    "/D1 = A0 +\n"
    "      A1\n"
    "D2 = VCC\n"
    "D3 = GND\n"
    "DESCRIPTION\n"
    "made by hand\n"
    "D3 = VCC\n";

TEST(GalSource, ReadsTheHandWrittenSource) {
  galsource::Source source = galsource::ReadSource(kSource);
  EXPECT_EQ(source.device, "GAL16V8");
  EXPECT_EQ(source.signature, "HAND");
  ASSERT_EQ(source.pins.size(), 21u);
  EXPECT_EQ(source.PinOf("A0"), 1u);
  EXPECT_EQ(source.PinOf("A2"), 3u);
  EXPECT_EQ(source.PinOf("GND"), 10u);
  EXPECT_EQ(source.PinOf("D0"), 12u);
  EXPECT_EQ(source.PinOf("D3"), 15u);
  EXPECT_EQ(source.PinOf("VCC"), 20u);
  EXPECT_EQ(source.PinOf("D4"), 0u);
  ASSERT_EQ(source.equations.size(), 4u);
  const galsource::Equation& d0 = source.equations[0];
  EXPECT_EQ(d0.output, "D0");
  EXPECT_EQ(d0.pin, 12u);
  EXPECT_FALSE(d0.active_low);
  EXPECT_EQ(d0.terms,
            (std::vector<std::vector<galsource::Literal>>{{{"A0", true}, {"A1", false}}, {{"A2", true}}}));
  EXPECT_TRUE(source.equations[1].active_low);
  EXPECT_EQ(source.equations[2].terms, (std::vector<std::vector<galsource::Literal>>{{}}));
  EXPECT_TRUE(source.equations[3].terms.empty());
  EXPECT_EQ(source.description, "made by hand\nD3 = VCC\n");
}

TEST(GalSource, EvaluatesEveryEquationAtEveryInput) {
  galsource::Source source = galsource::ReadSource(kSource);
  for (unsigned a = 0; a < 8; ++a) {
    bool a0 = a & 1, a1 = a & 2, a2 = a & 4;
    std::map<std::string, bool> out = galsource::Evaluate(source, {{"A0", a0}, {"A1", a1}, {"A2", a2}});
    EXPECT_EQ(out, (std::map<std::string, bool>{
                       {"D0", (a0 && !a1) || a2}, {"D1", !(a0 || a1)}, {"D2", true}, {"D3", false}}))
        << a;
  }
  EXPECT_THROW(galsource::Evaluate(source, {{"A0", true}, {"A1", true}}), std::runtime_error);
}

TEST(GalSource, RefusesWhatIsNoWellFormedSource) {
  auto replaced = [](const std::string& from, const std::string& to) {
    std::string text = kSource;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  const std::pair<const char*, std::string> cases[] = {
      {"CR LF line ends", replaced("GAL16V8\n", "GAL16V8\r\n")},
      {"an unknown device", replaced("GAL16V8", "GAL16V9")},
      {"a device line with more", replaced("GAL16V8", "GAL16V8 x")},
      {"nine names on a pin line", replaced("A2 NC", "A2")},
      {"eleven names on a pin line", replaced("D3 NC", "D3 NC NC")},
      {"GND off its pin", replaced("A0 A1", "GND A1")},
      {"no GND at its pin", replaced("NC GND", "NC NC")},
      {"a name twice", replaced("A1 A2", "A1 A1")},
      {"a name of nine characters", replaced("A2 NC", "ABCDEFGHI NC")},
      {"a name starting with a digit", replaced("A2 NC", "2A NC")},
      {"no DESCRIPTION", kSource.substr(0, kSource.find("DESCRIPTION"))},
      {"DESCRIPTION with more on its line", replaced("DESCRIPTION\n", "DESCRIPTION x\n")},
      {"no LF at the end", kSource.substr(0, kSource.size() - 1)},
      {"an output that is no pin", replaced("D3 = GND", "D4 = GND")},
      {"an output NC", replaced("D3 = GND", "NC = GND")},
      {"a second equation for one output", replaced("D3 = GND", "D2 = GND")},
      {"a name that is no pin", replaced("* /A1", "* /A7")},
      {"NC in a term", replaced("* /A1", "* NC")},
      {"/VCC", replaced("D2 = VCC", "D2 = /VCC")},
      {"VCC in a term", replaced("D2 = VCC", "D2 = A0 * VCC")},
      {"GND beside a term", replaced("D3 = GND", "D3 = GND + A0")},
      {"two equations on one line", replaced("D2 = VCC\nD3", "D2 = VCC D3")},
      {"no '='", replaced("D3 = GND", "D3 GND")},
      {"an operator at the end", replaced("D3 = GND", "D3 = A0 *")},
      {"a character of no token", replaced("D3 = GND", "D3 = A0 & A1")},
  };
  for (const auto& [what, text] : cases) {
    EXPECT_THROW(galsource::ReadSource(text), std::runtime_error) << what;
  }
}

// ---- Three-state outputs in the GAL source. ----

// The design of the 16V8 case of MapCases() in the assemblers' form.
const std::string kThreeState =
    "GAL16V8\n"
    "TRISTATE\n"
    "A0 CE1 CE2 NC NC NC NC NC ABCDEFGH GND\n"
    "Q D0 A1 NC NC D2 NC NC D1 VCC\n"
    "/D0.T = A0 * /A1   ; active low\n"
    "D0.E = /CE1 *\n"
    "       /CE2\n"
    "D1.T = /A0\n"
    "     + A1\n"
    "D2.T = /CE1\n"
    "D2.E = A1\n"
    "DESCRIPTION\n";

TEST(GalSource, ReadsThreeStateOutputsAndTheirEnables) {
  using Terms = std::vector<std::vector<galsource::Literal>>;
  galsource::Source source = galsource::ReadSource(kThreeState);
  EXPECT_EQ(source.PinOf("ABCDEFGH"), 9u);
  EXPECT_EQ(source.PinOf("Q"), 11u);
  ASSERT_EQ(source.equations.size(), 3u) << "an enable belongs to its output's equation";
  const galsource::Equation& d0 = source.equations[0];
  EXPECT_EQ(d0.output, "D0");
  EXPECT_EQ(d0.pin, 12u);
  EXPECT_TRUE(d0.three_state);
  EXPECT_TRUE(d0.active_low);
  EXPECT_EQ(d0.terms, (Terms{{{"A0", true}, {"A1", false}}}));
  EXPECT_EQ(d0.enable, (Terms{{{"CE1", false}, {"CE2", false}}}));
  const galsource::Equation& d1 = source.equations[1];
  EXPECT_TRUE(d1.three_state);
  EXPECT_FALSE(d1.active_low);
  EXPECT_EQ(d1.terms, (Terms{{{"A0", false}}, {{"A1", true}}}));
  EXPECT_EQ(d1.enable, std::nullopt);
  EXPECT_EQ(source.equations[2].enable, (Terms{{{"A1", true}}}));
  // The plain form of the older sources is no three-state output.
  EXPECT_FALSE(galsource::ReadSource(kSource).equations[0].three_state);
  EXPECT_EQ(galsource::ReadSource(kSource).equations[0].enable, std::nullopt);

  // Constant enables.
  std::string constants = kThreeState;
  constants.replace(constants.find("D2.E = A1"), 9, "D2.E = GND");
  constants.replace(constants.find("D1.T = /A0\n     + A1\n"), 21, "D1.T = /A0\n     + A1\nD1.E = VCC\n");
  galsource::Source with = galsource::ReadSource(constants);
  EXPECT_EQ(with.equations[1].enable, (Terms{{}}));
  EXPECT_EQ(with.equations[2].enable, (Terms{}));
  for (bool a1 : {false, true}) {
    auto drives = galsource::EvaluateDrives(with, {{"A0", true}, {"A1", a1}, {"CE1", false}, {"CE2", false}});
    EXPECT_TRUE(drives.at("D1").enabled);
    EXPECT_FALSE(drives.at("D2").enabled);
  }
}

// The source and the map built by hand for the same design agree at every
// input, levels and high impedance alike.
TEST(GalSource, AThreeStateSourceAgreesWithItsHandBuiltMap) {
  galsource::Source source = galsource::ReadSource(kThreeState);
  EXPECT_EQ(galsource::AssemblerMode(source), galsource::Mode::kComplex);
  Simulator simulator(ReadJedec(FromFuses(MapCases()[0].fuses)));
  const std::pair<const char*, unsigned> inputs[] = {{"A0", 1}, {"CE1", 2}, {"CE2", 3}, {"A1", 13}};
  unsigned floating = 0;
  for (unsigned combination = 0; combination < 16; ++combination) {
    std::map<std::string, bool> names;
    Levels in;
    for (unsigned i = 0; i < 4; ++i) {
      names[inputs[i].first] = ((combination >> i) & 1) != 0;
      in[inputs[i].second] = names[inputs[i].first];
    }
    std::map<std::string, galsource::Drive> drives = galsource::EvaluateDrives(source, names);
    ASSERT_EQ(drives.size(), 3u);
    Levels out = simulator.Evaluate(in);
    for (const auto& [name, drive] : drives) {
      std::optional<bool> expected = drive.enabled ? std::optional<bool>(drive.level) : Z;
      EXPECT_EQ(out[source.PinOf(name)], expected) << name << ", inputs " << combination;
      floating += drive.enabled ? 0 : 1;
    }
    // Evaluate gives the levels alone, whatever the enables.
    std::map<std::string, bool> levels = galsource::Evaluate(source, names);
    for (const auto& [name, drive] : drives) EXPECT_EQ(levels.at(name), drive.level) << name;
  }
  EXPECT_EQ(floating, 12u + 8u) << "D0 floats at 12 of the 16, D2 at 8";
}

TEST(GalSource, RefusesEnablesTheAssemblersRefuse) {
  auto replaced = [](const std::string& from, const std::string& to) {
    std::string text = kThreeState;
    std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
  };
  const std::pair<const char*, std::string> cases[] = {
      {"a negated enable", replaced("D2.E", "/D2.E")},
      {"an enable before its output", replaced("D2.T = /CE1\nD2.E = A1\n", "D2.E = A1\nD2.T = /CE1\n")},
      {"an enable of an output written without .T", replaced("D2.T = /CE1", "D2 = /CE1")},
      {"an enable twice", replaced("D2.E = A1\n", "D2.E = A1\nD2.E = A0\n")},
      {"an enable of two terms", replaced("D2.E = A1", "D2.E = A1 + A0")},
      {"an enable of two terms on two lines", replaced("D2.E = A1", "D2.E = A1\n + A0")},
      {"GND inside an enable", replaced("D2.E = A1", "D2.E = A1 * GND")},
      {"an enable of a name that is no pin", replaced("D2.E = A1", "D2.E = CE3")},
      {"a registered output", replaced("D2.T", "D2.R")},
      {"a suffix that is no letter of the assemblers", replaced("D2.T", "D2.X")},
      {"a suffix inside a term", replaced("D2.E = A1", "D2.E = A1.T")},
      {"a plain and a three-state equation for one output", replaced("DESCRIPTION", "D2 = A0\nDESCRIPTION")},
      {"an output on a dedicated input pin", replaced("D2.T = /CE1\nD2.E = A1", "CE2.T = /CE1")},
      {"complex mode reading pin 12", replaced("D2.E = A1", "D2.E = D0")},
      {"complex mode reading pin 19", replaced("D2.T = /CE1", "D2.T = /D1")},
  };
  for (const auto& [what, text] : cases) {
    EXPECT_THROW(galsource::ReadSource(text), std::runtime_error) << what;
  }
  // 20V8: pins 15 and 22 are output only in complex mode.
  const std::string v20 =
      "GAL20V8\nV20\nA0 A1 A2 A3 A4 A5 A6 A7 A8 A9 A10 GND\n"
      "A11 A12 D0 D1 D2 D3 D4 D5 D6 D7 A13 VCC\n";
  EXPECT_NO_THROW(galsource::ReadSource(v20 + "D1.T = A13 * D2\nDESCRIPTION\n"));
  EXPECT_THROW(galsource::ReadSource(v20 + "D1.T = D0\nDESCRIPTION\n"), std::runtime_error);
  EXPECT_THROW(galsource::ReadSource(v20 + "D1.T = A0\nD1.E = /D7\nDESCRIPTION\n"), std::runtime_error);
}

TEST(GalSource, TellsTheModeTheAssemblersChoose) {
  const std::string v16 = "GAL16V8\nMODE\nA0 A1 A2 NC NC NC NC NC NC GND\nNC D0 D1 D2 D3 D4 D5 D6 D7 VCC\n";
  const std::string v20 =
      "GAL20V8\nMODE\nA0 A1 A2 A3 A4 A5 A6 A7 A8 A9 A10 GND\n"
      "A11 A12 D0 D1 D2 D3 D4 D5 D6 D7 A13 VCC\n";
  const std::string v10 =
      "GAL22V10\nMODE\nA0 A1 A2 A3 A4 A5 A6 A7 A8 A9 A10 GND\n"
      "A11 D0 D1 D2 D3 D4 D5 D6 D7 NC NC VCC\n";
  using galsource::Mode;
  const std::tuple<const char*, std::string, Mode> cases[] = {
      {"16V8, plain outputs", v16 + "D0 = A0\nD3 = A1\nD4 = /A2\n", Mode::kSimple},
      {"16V8, one .T among plain outputs", v16 + "D0 = A0\nD7.T = A1\n", Mode::kComplex},
      {"16V8, an input on pin 15", v16 + "D0 = D3\n", Mode::kComplex},
      {"16V8, pin 16 an output that an equation reads", v16 + "D4 = A0\nD0 = A1 * /D4\n", Mode::kComplex},
      {"16V8, inputs on pins with feedback in simple mode", v16 + "D3 = D0 + D1 * D2 + D5 * D6 * D7\n",
       Mode::kSimple},
      {"20V8, plain outputs", v20 + "D0 = A13 * A12\nD3 = A11\n", Mode::kSimple},
      {"20V8, a .T", v20 + "D0.T = A0\n", Mode::kComplex},
      {"20V8, an input on pin 18", v20 + "D0 = D3\n", Mode::kComplex},
      {"20V8, an input on pin 19", v20 + "D7 = /D4\n", Mode::kComplex},
      {"20V8, an input on pin 17", v20 + "D0 = D2\n", Mode::kSimple},
      {"22V10, a .T", v10 + "D0.T = A0\nD0.E = A11\n", Mode::kSingle},
  };
  for (const auto& [what, text, mode] : cases) {
    EXPECT_EQ(galsource::AssemblerMode(galsource::ReadSource(text + "DESCRIPTION\n")), mode) << what;
  }
}

}  // namespace
