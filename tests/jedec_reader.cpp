/*
 * Turns the text of a JEDEC transmission into a fuse vector and works out what GAL devices with
 * those fuses put on their pins. ReadJedec checks the framing and the fields and builds a FuseMap;
 * a Simulator decodes that map once into cells, whose terms name pins instead of columns.
 * Evaluation, for one device or for a Board of several, first describes the pins as numbered nets
 * and then lets Settle compute three-valued levels until they stop changing. The static device
 * tables serve both halves, and their fuse positions depend on one another. Every failure leaves
 * as a std::runtime_error, including fuse patterns that the simulation does not cover.
 */
#include "jedec_reader.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <stdexcept>

namespace jedec {

namespace {

constexpr char kStx = '\x02';
constexpr char kEtx = '\x03';

// Being noreturn, it can end a function that returns a value, as in FactsOf and Bit, without a
// dummy return after it.
[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error("JEDEC: " + what); }

// ---- The devices, table by table as the device facts give them. ----

struct PinColumn {
  unsigned pin;
  unsigned column;  // the true signal; its complement is column + 1
  bool feedback;    // the pin of an output cell: a signal only while that cell is an input
};

// 16V8 in simple mode; pins 15 and 16 have no column.
constexpr PinColumn k16V8Simple[] = {
    {1, 2, false},  {2, 0, false},  {3, 4, false},  {4, 8, false},   {5, 12, false}, {6, 16, false},
    {7, 20, false}, {8, 24, false}, {9, 28, false}, {11, 30, false}, {12, 26, true}, {13, 22, true},
    {14, 18, true}, {17, 14, true}, {18, 10, true}, {19, 6, true},
};

// 16V8 in complex mode; pins 12 and 19 have no column.
constexpr PinColumn k16V8Complex[] = {
    {1, 2, false},  {2, 0, false},  {3, 4, false},  {4, 8, false},   {5, 12, false}, {6, 16, false},
    {7, 20, false}, {8, 24, false}, {9, 28, false}, {11, 30, false}, {13, 26, true}, {14, 22, true},
    {15, 18, true}, {16, 14, true}, {17, 10, true}, {18, 6, true},
};

// 20V8 in simple mode; pins 18 and 19 have no column.
constexpr PinColumn k20V8Simple[] = {
    {1, 2, false},   {2, 0, false},   {3, 4, false},   {4, 8, false},  {5, 12, false},
    {6, 16, false},  {7, 20, false},  {8, 24, false},  {9, 28, false}, {10, 32, false},
    {11, 36, false}, {13, 38, false}, {14, 34, false}, {15, 30, true}, {16, 26, true},
    {17, 22, true},  {20, 18, true},  {21, 14, true},  {22, 10, true}, {23, 6, false},
};

// 20V8 in complex mode; pins 15 and 22 have no column.
constexpr PinColumn k20V8Complex[] = {
    {1, 2, false},   {2, 0, false},   {3, 4, false},   {4, 8, false},  {5, 12, false},
    {6, 16, false},  {7, 20, false},  {8, 24, false},  {9, 28, false}, {10, 32, false},
    {11, 36, false}, {13, 38, false}, {14, 34, false}, {16, 30, true}, {17, 26, true},
    {18, 22, true},  {19, 18, true},  {20, 14, true},  {21, 10, true}, {23, 6, false},
};

// The 22 pins cover all 22 column pairs, so on this device a pair lacks a pin signal only when a
// registered cell feeds it. The pins of the ten output cells sit on columns 2, 6, 10 and so on up
// to 38.
constexpr PinColumn k22V10Columns[] = {
    {1, 0, false},  {2, 4, false},  {3, 8, false},  {4, 12, false},  {5, 16, false},  {6, 20, false},
    {7, 24, false}, {8, 28, false}, {9, 32, false}, {10, 36, false}, {11, 40, false}, {13, 42, false},
    {14, 38, true}, {15, 34, true}, {16, 30, true}, {17, 26, true},  {18, 22, true},  {19, 18, true},
    {20, 14, true}, {21, 10, true}, {22, 6, true},  {23, 2, true},
};

// A pointer and a length let tables of different sizes share one member type. The default, with
// count 0, stands for a table the device does not have.
struct PinColumns {
  const PinColumn* entries = nullptr;
  std::size_t count = 0;
};

template <std::size_t N>
constexpr PinColumns Table(const PinColumn (&entries)[N]) {
  return {entries, N};
}

// A cell's rows in fuse order, k = 0 first. On the 22V10 the first row of
// each cell is its enable row.
struct CellRows {
  unsigned pin;
  unsigned first_row;
  unsigned last_row;
};

// The order matters beyond the rows: a cell's position k in this table also selects its XOR and
// AC1 fuses. Pin 17 is k = 2, so its polarity is fuse 2048 + 2 = 2050.
constexpr CellRows k16V8Cells[] = {
    {19, 0, 7},   {18, 8, 15},  {17, 16, 23}, {16, 24, 31},
    {15, 32, 39}, {14, 40, 47}, {13, 48, 55}, {12, 56, 63},
};

constexpr CellRows k20V8Cells[] = {
    {22, 0, 7},   {21, 8, 15},  {20, 16, 23}, {19, 24, 31},
    {18, 32, 39}, {17, 40, 47}, {16, 48, 55}, {15, 56, 63},
};

// The cells differ in size: pin 23 has an enable row and 8 terms, pin 19 an enable row and 16.
// Rows 0 and 131 of the array belong to no cell and are not read by the simulation.
constexpr CellRows k22V10Cells[] = {
    {23, 1, 9},   {22, 10, 20}, {21, 21, 33},  {20, 34, 48},   {19, 49, 65},
    {18, 66, 82}, {17, 83, 97}, {16, 98, 110}, {15, 111, 121}, {14, 122, 130},
};

// The AND array starts at fuse 0 and runs row by row, so row r, column c is fuse r * columns + c.
// The single-fuse areas follow it: on the 16V8, 64 rows of 32 columns end at fuse 2047 and
// xor_base is 2048.
struct DeviceFacts {
  Device device;
  const char* name;
  unsigned fuse_count;  // QF
  unsigned pins;        // QP
  unsigned columns;     // of the AND array
  PinColumns simple;    // the 22V10's one table
  PinColumns complex;   // 16V8 and 20V8 only
  const CellRows* cells;
  std::size_t cell_count;
  // 16V8 and 20V8 only.
  unsigned xor_base = 0;
  unsigned ac1_base = 0;
  unsigned ptd_base = 0;
  unsigned syn = 0;
  unsigned ac0 = 0;
  // 22V10 only: S0 of cell k at s_base + 2k, S1 right after it.
  unsigned s_base = 0;
  // Eight bytes of eight fuses start here; on the 16V8 they fill 2056 to 2119, right up to
  // ac1_base.
  unsigned signature_base = 0;
};

// The initializers are positional, so a member added to DeviceFacts anywhere but at the end shifts
// the values in all three rows.
const DeviceFacts kDevices[] = {
    {Device::G16V8, "GAL16V8", 2194, 20, 32, Table(k16V8Simple), Table(k16V8Complex), k16V8Cells,
     std::size(k16V8Cells), 2048, 2120, 2128, 2192, 2193, 0, 2056},
    {Device::G20V8, "GAL20V8", 2706, 24, 40, Table(k20V8Simple), Table(k20V8Complex), k20V8Cells,
     std::size(k20V8Cells), 2560, 2632, 2640, 2704, 2705, 0, 2568},
    {Device::G22V10, "GAL22V10", 5892, 24, 44, Table(k22V10Columns), PinColumns{}, k22V10Cells,
     std::size(k22V10Cells), 0, 0, 0, 0, 0, 5808, 5828},
};

const DeviceFacts& FactsOf(Device device) {
  for (const DeviceFacts& facts : kDevices) {
    if (facts.device == device) return facts;
  }
  Fail("unknown device");
}

// ---- The transmission. ----

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The result is a view into the same characters, so it lives only as long as the text passed in.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

unsigned Decimal(std::string_view digits, const std::string& field) {
  // Six digits keep the value at 999999 or less, so neither the multiplication below nor a later
  // address plus length can overflow.
  if (digits.empty() || digits.size() > 6) Fail("bad number in field " + field);
  unsigned value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') Fail("bad number in field " + field);
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value;
}

unsigned Hex4(std::string_view digits, const std::string& what) {
  if (digits.size() != 4) Fail(what + " is not four hex digits");
  unsigned value = 0;
  for (char c : digits) {
    // It needs no initial value, because the one path that does not set it ends in Fail.
    unsigned d;
    if (c >= '0' && c <= '9') {
      d = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      d = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      d = static_cast<unsigned>(c - 'A' + 10);
    } else {
      Fail(what + " is not four hex digits");
    }
    value = value * 16 + d;
  }
  return value;
}

bool Bit(std::string_view digits, const std::string& field) {
  if (digits == "0") return false;
  if (digits == "1") return true;
  Fail("field " + field + " is not 0 or 1");
}

struct LField {
  unsigned address;
  std::string digits;  // '0' and '1' only
};

}  // namespace

const char* DeviceName(Device device) { return FactsOf(device).name; }
unsigned PinCount(Device device) { return FactsOf(device).pins; }
unsigned ColumnCount(Device device) { return FactsOf(device).columns; }

// Stops at the first zero byte, so a shorter signature padded with zeros comes back without its
// padding, and anything after a zero byte is not returned.
std::string Signature(const FuseMap& map) {
  unsigned base = FactsOf(map.device).signature_base;
  std::string text;
  for (unsigned i = 0; i < 8; ++i) {
    unsigned byte = 0;
    // The first fuse of each byte is its highest bit: fuses 0 1 0 0 0 0 0 1 give 0x41, the letter
    // A. FuseChecksum packs its bytes the other way round.
    for (unsigned b = 0; b < 8; ++b) byte = byte << 1 | (map.fuses.at(base + 8 * i + b) ? 1u : 0u);
    if (byte == 0) break;
    text += static_cast<char>(byte);
  }
  return text;
}

// Here the first fuse of each group of eight is the lowest bit, so 1 0 1 followed by zeros adds 5.
// The last group may be short and counts as if filled up with zeros: the 2194 fuses of a 16V8 make
// 274 full groups and one of two fuses.
unsigned FuseChecksum(const std::vector<bool>& fuses) {
  unsigned sum = 0;
  for (std::size_t group = 0; group * 8 < fuses.size(); ++group) {
    unsigned byte = 0;
    for (unsigned i = 0; i < 8 && group * 8 + i < fuses.size(); ++i) {
      if (fuses[group * 8 + i]) byte |= 1u << i;
    }
    sum = (sum + byte) & 0xFFFF;
  }
  return sum;
}

unsigned TransmissionChecksum(std::string_view from_stx_to_etx) {
  unsigned sum = 0;
  // The cast matters where char is signed: a byte of 0x80 or more would otherwise be sign-extended
  // and change the sum.
  for (char c : from_stx_to_etx) sum = (sum + static_cast<unsigned char>(c)) & 0xFFFF;
  return sum;
}

// Works in two passes: the loop collects the fields, then the fuses are filled in once the device
// and the default are known. Each checksum is stored twice, as calculated and as found in the
// text; they are not compared here, so a mismatch does not throw and is left for the caller to
// judge.
FuseMap ReadJedec(std::string_view text) {
  if (text.empty() || text.front() != kStx) Fail("the text does not begin with STX");
  std::size_t etx = text.find(kEtx);
  if (etx == std::string_view::npos) Fail("no ETX");
  // With no second STX find returns npos, which is larger than any position, so the comparison is
  // false. An STX after ETX is caught further down, as text that does not belong there.
  if (text.find(kStx, 1) < etx) Fail("a second STX before ETX");

  FuseMap map;
  // The sum takes in both STX and ETX, hence etx + 1 characters.
  map.transmission_checksum = TransmissionChecksum(text.substr(0, etx + 1));
  std::string_view after = text.substr(etx + 1);
  map.transmission_field =
      Hex4(after.substr(0, std::min<std::size_t>(4, after.size())), "the transmission checksum");
  // Hex4 has already failed if fewer than four characters follow ETX, so substr(4) cannot start
  // past the end.
  if (!Trim(after.substr(4)).empty()) Fail("text after the transmission checksum");

  std::string_view body = text.substr(1, etx - 1);
  std::size_t star = body.find('*');
  if (star == std::string_view::npos) Fail("no field");
  map.header = std::string(body.substr(0, star));
  body.remove_prefix(star + 1);

  // Optionals tell a field that has not come yet from one with the value 0. That is what lets a
  // repeated field and an absent one both be reported.
  std::optional<unsigned> fuse_count;
  std::optional<bool> default_fuse;
  std::vector<LField> lists;
  while (true) {
    std::size_t end = body.find('*');
    if (end == std::string_view::npos) {
      // What follows the last '*' up to ETX holds no field.
      if (!Trim(body).empty()) Fail("a field without its closing '*'");
      break;
    }
    // The closing '*' alone ends a field, so a field can run over several lines; line ends count
    // as blanks.
    std::string_view field = Trim(body.substr(0, end));
    body.remove_prefix(end + 1);
    if (field.empty()) Fail("an empty field");
    std::string name(1, field.front());
    // Fields beginning with Q are told apart by their second letter, the others by their first
    // letter alone.
    if (field.front() == 'Q' && field.size() >= 2) name += field[1];
    if (name == "QF") {
      if (fuse_count) Fail("QF twice");
      fuse_count = Decimal(field.substr(2), name);
    } else if (name == "QP") {
      if (map.pin_field) Fail("QP twice");
      map.pin_field = Decimal(field.substr(2), name);
    } else if (name == "F") {
      if (default_fuse) Fail("F twice");
      default_fuse = Bit(field.substr(1), name);
    } else if (name == "G") {
      if (map.security) Fail("G twice");
      map.security = Bit(field.substr(1), name);
    } else if (name == "C") {
      if (map.fuse_checksum_field) Fail("C twice");
      map.fuse_checksum_field = Hex4(field.substr(1), "field C");
    } else if (name == "L") {
      std::string_view rest = field.substr(1);
      std::size_t digits_end = 0;
      while (digits_end < rest.size() && !IsBlank(rest[digits_end])) ++digits_end;
      // The address ends at the first blank and everything after it is fuse digits, which further
      // blanks may split. "L0032 10 11" gives address 32 and the digits 1011.
      LField list{Decimal(rest.substr(0, digits_end), name), {}};
      for (char c : rest.substr(digits_end)) {
        if (c == '0' || c == '1') {
          list.digits += c;
        } else if (!IsBlank(c)) {
          Fail("field L" + std::to_string(list.address) + " holds a digit other than 0 and 1");
        }
      }
      if (list.digits.empty()) Fail("field L" + std::to_string(list.address) + " holds no fuse");
      // The lists wait until all fields are read, so an L field may come before QF or F without
      // changing the result.
      lists.push_back(std::move(list));
    }
    // Other fields (notes, vectors, ...) do not change the fuses.
  }

  if (!fuse_count) Fail("no QF");
  bool known = false;
  // The fuse count alone identifies the device, which works because the three counts in the table
  // differ.
  for (const auto& facts : kDevices) {
    if (facts.fuse_count == *fuse_count) {
      map.device = facts.device;
      known = true;
    }
  }
  if (!known) Fail("QF" + std::to_string(*fuse_count) + " is none of the three devices");
  // QP is optional; it only confirms the device that QF has chosen.
  if (map.pin_field && *map.pin_field != PinCount(map.device)) {
    Fail("QP" + std::to_string(*map.pin_field) + " does not match QF" + std::to_string(*fuse_count));
  }
  if (!default_fuse) Fail("no F: the fuses that no L field names have no value");
  map.default_fuse = *default_fuse;

  // Every fuse starts at the default and the L fields then overwrite the ones they name.
  map.fuses.assign(*fuse_count, map.default_fuse);
  std::vector<bool> named(*fuse_count, false);
  for (const LField& list : lists) {
    // Ending exactly at the last fuse is allowed: with 2194 fuses, address 2192 takes two digits
    // but not three.
    if (list.address + list.digits.size() > *fuse_count) {
      Fail("field L" + std::to_string(list.address) + " runs past the last fuse");
    }
    for (std::size_t i = 0; i < list.digits.size(); ++i) {
      std::size_t fuse = list.address + i;
      // Naming a fuse twice fails even when both fields give it the same value.
      if (named[fuse]) Fail("fuse " + std::to_string(fuse) + " named by two L fields");
      named[fuse] = true;
      map.fuses[fuse] = list.digits[i] == '1';
    }
  }
  // Calculated over the finished vector, so fuses that hold only the default count as well.
  map.fuse_checksum = FuseChecksum(map.fuses);
  return map;
}

// ---- The simulation. ----

namespace {

// A row as connections to column pairs, before the pairs are given pins.
struct RawTerm {
  unsigned row = 0;
  // The row is constantly false, either because it is switched off or because it ANDs a signal
  // with its own complement.
  bool never = false;
  // Looks at the array fuses only: every one of them is 0. Such a row is also never true, since
  // each pair is connected both ways.
  bool all_connected = false;
  std::vector<std::pair<unsigned, bool>> pairs;  // (column / 2, true signal)
};

// A fuse of 0 is a connection and 1 is none. A row with no connection at all gets no pairs and is
// not marked never, so it is an AND of nothing and constantly true.
RawTerm ReadRow(const FuseMap& map, const DeviceFacts& facts, unsigned row) {
  RawTerm term;
  term.row = row;
  term.all_connected = true;
  for (unsigned c = 0; c < facts.columns; ++c) {
    if (map.fuses[row * facts.columns + c]) term.all_connected = false;
  }
  // On the 16V8 and 20V8 each row has a fuse of its own that switches it off when 0; the 22V10 has
  // none.
  if (facts.device != Device::G22V10 && !map.fuses[facts.ptd_base + row]) term.never = true;
  for (unsigned pair = 0; pair < facts.columns / 2; ++pair) {
    // For row 3 of a 16V8, pair 5 is columns 10 and 11, which are fuses 3 * 32 + 10 = 106 and 107.
    bool with_true = !map.fuses[row * facts.columns + 2 * pair];
    bool with_complement = !map.fuses[row * facts.columns + 2 * pair + 1];
    if (with_true && with_complement) term.never = true;
    if (with_true) term.pairs.emplace_back(pair, true);
    if (with_complement) term.pairs.emplace_back(pair, false);
  }
  // A row that is never true must not seem to read anything. Otherwise a row with everything
  // connected would be refused later for touching a column pair that has no pin.
  if (term.never) term.pairs.clear();
  return term;
}

}  // namespace

// Decodes in a fixed order: the mode, then every cell's role, then the pin on each column pair,
// and only then the terms. A term can read the pin of any cell, so no term can be given pins
// before all roles are known.
Simulator::Simulator(const FuseMap& map) : device_(map.device) {
  const DeviceFacts& facts = FactsOf(device_);
  // The fuse reads from here on are not bounds-checked and rely on this test.
  if (map.fuses.size() != facts.fuse_count) Fail("the fuse vector does not match the device");
  auto fuse = [&](unsigned n) { return static_cast<bool>(map.fuses[n]); };
  auto at_pin = [](unsigned pin) { return " at pin " + std::to_string(pin); };

  PinColumns columns = facts.simple;
  if (device_ != Device::G22V10) {
    // SYN 1 with AC0 0 is simple mode and SYN 1 with AC0 1 is complex mode. The mode decides which
    // pin table applies and whether a cell's first row is an enable.
    bool syn = fuse(facts.syn);
    bool ac0 = fuse(facts.ac0);
    if (!syn) {
      Fail(std::string(facts.name) + " with SYN 0 (" + (ac0 ? "registered mode" : "AC0 0, no mode") +
           "): not simulated");
    }
    mode_ = ac0 ? Mode::kComplex : Mode::kSimple;
    if (ac0) columns = facts.complex;
  }

  // First the role of every cell, which decides which columns carry a signal.
  struct Pending {
    // Holds a cell while its terms still name column pairs; the finished cell moves into cells_ at
    // the end.
    Cell cell;
    bool feeds_pin = true;  // its column, if it has one, carries its pin
    std::optional<RawTerm> enable;
    std::vector<RawTerm> terms;
  };
  std::vector<Pending> pending;
  for (unsigned k = 0; k < facts.cell_count; ++k) {
    const CellRows& rows = facts.cells[k];
    Pending p;
    p.cell.pin = rows.pin;
    p.cell.index = k;
    p.cell.first_row = rows.first_row;
    p.cell.last_row = rows.last_row;
    p.cell.every_row_connected = true;
    // This range includes the enable row. For the second cell of a 16V8, rows 8 to 15 are fuses
    // 256 to 511.
    for (unsigned f = rows.first_row * facts.columns; f < (rows.last_row + 1) * facts.columns; ++f) {
      if (fuse(f)) p.cell.every_row_connected = false;
    }
    unsigned first_term = rows.first_row;
    // Outside simple mode the first row controls the output and takes no part in the sum, so the
    // terms start one row later.
    if (mode_ != Mode::kSimple) {
      p.enable = ReadRow(map, facts, rows.first_row);
      first_term = rows.first_row + 1;
    }
    // An enable that is constantly false leaves the pin to the outside, which makes the cell an
    // input. An enable that is false only for some levels still makes it an output.
    bool can_drive = !p.enable || !p.enable->never;
    if (device_ == Device::G22V10) {
      p.cell.active_high = fuse(facts.s_base + 2 * k);
      p.cell.type_bit = fuse(facts.s_base + 2 * k + 1);
      // A registered cell feeds its column from its register.
      p.feeds_pin = p.cell.type_bit;
      // A registered cell is accepted only while it cannot drive its pin. Its column still carries
      // the register, so a term that reads it is refused later on.
      if (can_drive && !p.cell.type_bit) {
        Fail("the registered cell" + at_pin(rows.pin) + " can drive its pin: not simulated");
      }
    } else {
      p.cell.active_high = fuse(facts.xor_base + k);
      p.cell.type_bit = fuse(facts.ac1_base + k);
      if (mode_ == Mode::kSimple) {
        // Simple mode has no enable row; AC1 alone decides, and 1 makes the pin an input.
        can_drive = !p.cell.type_bit;
      } else if (!p.cell.type_bit) {
        Fail("the cell" + at_pin(rows.pin) + " has AC1 0 in complex mode, which no combinational cell has");
      }
    }
    p.cell.role = can_drive ? Cell::Role::kOutput : Cell::Role::kInput;
    for (unsigned row = first_term; row <= rows.last_row; ++row) p.terms.push_back(ReadRow(map, facts, row));
    pending.push_back(std::move(p));
  }

  // The feedback entries of the pin tables must name pins from the same device's cell table; this
  // is where a mismatch would show.
  auto pending_at = [&](unsigned pin) -> const Pending& {
    for (const Pending& p : pending) {
      if (p.cell.pin == pin) return p;
    }
    Fail("pin " + std::to_string(pin) + " is no output cell");
  };
  // The pin whose signal each column pair carries (0 for none), and for a
  // pair without one, why.
  std::vector<unsigned> pair_pin(facts.columns / 2, 0);
  // Kept per pair so that a refused term can say what its column carries; the default holds for a
  // pair that the mode's table does not list.
  std::vector<std::string> no_signal(facts.columns / 2, "no pin in this mode");
  for (std::size_t i = 0; i < columns.count; ++i) {
    const PinColumn& pc = columns.entries[i];
    unsigned pair = pc.column / 2;
    if (pc.feedback) {
      const Pending& p = pending_at(pc.pin);
      if (p.cell.role == Cell::Role::kInput) input_pins_.push_back(pc.pin);
      if (!p.feeds_pin) {
        no_signal[pair] = "the register of the cell" + at_pin(pc.pin);
        continue;
      }
    } else {
      input_pins_.push_back(pc.pin);
    }
    pair_pin[pair] = pc.pin;
  }
  std::sort(input_pins_.begin(), input_pins_.end());

  // Fails only when a term really reads a pair without a pin signal, so unused columns of that
  // kind do no harm. Pin 0 can mean none because pins count from 1.
  auto give_pins = [&](const RawTerm& raw, unsigned cell_pin) {
    Term term;
    term.row = raw.row;
    term.never = raw.never;
    term.all_connected = raw.all_connected;
    for (auto [pair, positive] : raw.pairs) {
      if (pair_pin[pair] == 0) {
        Fail("row " + std::to_string(raw.row) + " of the cell" + at_pin(cell_pin) + " reads columns " +
             std::to_string(2 * pair) + "/" + std::to_string(2 * pair + 1) + ", which carry " +
             no_signal[pair] + ": not simulated");
      }
      term.literals.push_back({pair_pin[pair], positive});
    }
    return term;
  };
  for (Pending& p : pending) {
    // The terms of an input cell are dropped without being given pins, so fuses left in its rows
    // cannot make the device fail.
    if (p.cell.role == Cell::Role::kOutput) {
      if (p.enable) p.cell.enable = give_pins(*p.enable, p.cell.pin);
      for (const RawTerm& raw : p.terms) p.cell.terms.push_back(give_pins(raw, p.cell.pin));
      // Enable terms count as reads as well, so a pin used only to switch an output is still
      // listed in read_pins_.
      auto note = [&](const Term& term) {
        for (const Literal& literal : term.literals) read_pins_.push_back(literal.pin);
      };
      if (p.cell.enable) note(*p.cell.enable);
      for (const Term& term : p.cell.terms) note(term);
    } else if (p.enable) {
      p.cell.enable = give_pins(*p.enable, p.cell.pin);  // never: it reads no column
    }
    cells_.push_back(std::move(p.cell));
  }
  // The cells were gathered in fuse order, which runs from the highest pin down. Callers get them
  // by rising pin, and index keeps the place in the fuse order.
  std::sort(cells_.begin(), cells_.end(), [](const Cell& a, const Cell& b) { return a.pin < b.pin; });
  std::sort(read_pins_.begin(), read_pins_.end());
  // unique removes only neighbouring duplicates, so the sort has to come first.
  read_pins_.erase(std::unique(read_pins_.begin(), read_pins_.end()), read_pins_.end());
}

// Returns null for a pin without an output cell. The pointer leads into cells_ and is valid only
// as long as the simulator.
const Cell* Simulator::CellAt(unsigned pin) const {
  for (const Cell& cell : cells_) {
    if (cell.pin == pin) return &cell;
  }
  return nullptr;
}

std::vector<unsigned> Simulator::OutputPins() const {
  std::vector<unsigned> pins;
  for (const Cell& cell : cells_) {
    if (cell.role == Cell::Role::kOutput) pins.push_back(cell.pin);
  }
  return pins;
}

// Lists the outputs that some output cell's term or enable reads back, in the rising order of
// read_pins_.
std::vector<unsigned> Simulator::FeedbackPins() const {
  std::vector<unsigned> pins;
  for (unsigned pin : read_pins_) {
    const Cell* cell = CellAt(pin);
    if (cell != nullptr && cell->role == Cell::Role::kOutput) pins.push_back(pin);
  }
  return pins;
}

// ---- Settling: every device's cells evaluated over and over on what the
// nets carry until nothing changes. A level not yet known is X; X only
// ever gives way to a known level, so the nets settle within a pass per
// net, and what is still X then is a loop or a missing level. ----

namespace {

enum class Tri : unsigned char { k0, k1, kX };

// What a net carries.
enum class Wire : unsigned char { kLow, kHigh, kUnknown, kFloat };

// A floating net counts as X for whoever reads it, just like an unknown one; only the net's own
// state keeps the two apart.
Tri TriOf(Wire wire) { return wire == Wire::kLow ? Tri::k0 : wire == Wire::kHigh ? Tri::k1 : Tri::kX; }

using PinWires = std::array<Wire, 25>;

// A three-valued AND: one literal that fails decides the term even beside an unknown one, and no
// literals give 1. With pin 2 unknown and pin 3 high, pin 2 AND NOT pin 3 is 0, not X. This lets
// nets settle although some inputs have no level.
Tri TermValue(const Term& term, const PinWires& pins) {
  if (term.never) return Tri::k0;
  Tri value = Tri::k1;
  for (const Literal& literal : term.literals) {
    Tri level = TriOf(pins[literal.pin]);
    if (level == Tri::kX) {
      value = Tri::kX;
    } else if ((level == Tri::k1) != literal.positive) {
      return Tri::k0;
    }
  }
  return value;
}

// The defaults describe a cell that does not drive; its level then means nothing.
struct CellDrive {
  Tri enable = Tri::k0;
  Tri level = Tri::kX;
};

// The sum is a three-valued OR: a true term wins over unknown ones, and the sum is 0 only when
// every term is 0. A cell without an enable term always drives.
CellDrive DriveOf(const Cell& cell, const PinWires& pins) {
  if (cell.role != Cell::Role::kOutput) return {};
  CellDrive drive;
  drive.enable = cell.enable ? TermValue(*cell.enable, pins) : Tri::k1;
  if (drive.enable == Tri::k0) return drive;
  Tri sum = Tri::k0;
  for (const Term& term : cell.terms) {
    Tri value = TermValue(term, pins);
    if (value == Tri::k1) {
      sum = Tri::k1;
      break;
    }
    if (value == Tri::kX) sum = Tri::kX;
  }
  // Polarity applies after the sum, so an active-low cell with one true term drives 0 and one
  // whose terms are all false drives 1. X stays X.
  if (!cell.active_high && sum != Tri::kX) sum = sum == Tri::k1 ? Tri::k0 : Tri::k1;
  drive.level = sum;
  return drive;
}

// Every pin 1..24 of each device on a net; pins of no net of the caller's
// on a net of their own.
struct Wiring {
  // Device numbers index this vector, net_of and the per-device vectors of Settled alike, so all
  // of them must keep the same order.
  std::vector<const Simulator*> devices;
  std::vector<std::array<std::size_t, 25>> net_of;  // per device, per pin
  std::vector<std::string> net_names;               // "" for a pin's own net
  std::vector<std::optional<bool>> outside;         // per net
  std::function<std::string(std::size_t device, unsigned pin)> pin_name;
};

// The state of the last pass. pins, drives and drivers were all worked out from exactly the levels
// in nets, and the explanations of unknown nets depend on that.
struct Settled {
  std::vector<Wire> nets;
  std::vector<PinWires> pins;                     // per device
  std::vector<std::vector<CellDrive>> drives;     // per device, per cell
  std::vector<std::vector<std::size_t>> drivers;  // per net: devices whose enable is true
};

// Pin 0 does not exist and is filled with a floating value, so that pin numbers can index the
// array directly.
PinWires PinsOf(const Wiring& wiring, const std::vector<Wire>& nets, std::size_t device) {
  PinWires pins;
  for (unsigned pin = 0; pin < 25; ++pin)
    pins[pin] = pin == 0 ? Wire::kFloat : nets[wiring.net_of[device][pin]];
  return pins;
}

// Each pass works out all cells from the levels of the pass before and collects the results in
// next, so the order of devices and cells does not affect the outcome.
Settled Settle(const Wiring& wiring) {
  const std::size_t net_count = wiring.net_names.size();
  Settled s;
  // A net that a cell can drive starts unknown; the others carry the outside's level or float.
  std::vector<bool> drivable(net_count, false);
  // Starting these nets unknown rather than floating keeps a feedback from being taken for an open
  // pin before its cell has been evaluated.
  for (std::size_t d = 0; d < wiring.devices.size(); ++d) {
    for (const Cell& cell : wiring.devices[d]->cells()) {
      if (cell.role == Cell::Role::kOutput) drivable[wiring.net_of[d][cell.pin]] = true;
    }
  }
  s.nets.resize(net_count);
  for (std::size_t n = 0; n < net_count; ++n) {
    s.nets[n] = drivable[n]          ? Wire::kUnknown
                : !wiring.outside[n] ? Wire::kFloat
                : *wiring.outside[n] ? Wire::kHigh
                                     : Wire::kLow;
  }
  for (std::size_t pass = 0; pass <= net_count + 1; ++pass) {
    s.pins.clear();
    s.drives.assign(wiring.devices.size(), {});
    std::vector<std::vector<Tri>> levels(net_count);  // of the drivers whose enable is true
    std::vector<bool> maybe(net_count, false);        // a driver whose enable is unknown
    s.drivers.assign(net_count, {});
    for (std::size_t d = 0; d < wiring.devices.size(); ++d) {
      s.pins.push_back(PinsOf(wiring, s.nets, d));
      for (const Cell& cell : wiring.devices[d]->cells()) {
        CellDrive drive = DriveOf(cell, s.pins.back());
        s.drives[d].push_back(drive);
        std::size_t n = wiring.net_of[d][cell.pin];
        // A driver that may or may not be on leaves the net unknown, even if the other drivers
        // agree.
        if (drive.enable == Tri::kX) maybe[n] = true;
        if (drive.enable == Tri::k1) {
          levels[n].push_back(drive.level);
          s.drivers[n].push_back(d);
        }
      }
    }
    std::vector<Wire> next(net_count);
    for (std::size_t n = 0; n < net_count; ++n) {
      std::vector<Tri>& values = levels[n];
      // The outside counts as one more driver. If it agrees with the cells the net has that level,
      // and if they differ, say 1 against 0, the net becomes unknown. Refusing an outside level on
      // a driven net is up to the callers.
      if (wiring.outside[n]) values.push_back(*wiring.outside[n] ? Tri::k1 : Tri::k0);
      if (maybe[n]) {
        next[n] = Wire::kUnknown;
      } else if (values.empty()) {
        next[n] = Wire::kFloat;
      } else if (std::all_of(values.begin(), values.end(), [&](Tri v) { return v == values.front(); }) &&
                 values.front() != Tri::kX) {
        next[n] = values.front() == Tri::k1 ? Wire::kHigh : Wire::kLow;
      } else {
        next[n] = Wire::kUnknown;
      }
    }
    // Equal nets mean that another pass would calculate the same again.
    if (next == s.nets) return s;
    s.nets = std::move(next);
  }
  Fail("the nets do not settle");  // X only gives way to a level: never reached
}

// Why a net is still unknown once settled: the pins its drivers read that
// carry no level, followed back to a missing level, a floating pin, two
// drivers, or a loop.
std::string WhyUnknown(const Wiring& wiring, const Settled& s, std::size_t net,
                       std::vector<std::size_t>& path, std::vector<std::string>& path_pins) {
  // Searches depth first and returns the first reason found. path holds the nets from the starting
  // one to the current one, and path_pins the matching names for the message.
  for (std::size_t d = 0; d < wiring.devices.size(); ++d) {
    const std::vector<Cell>& cells = wiring.devices[d]->cells();
    for (std::size_t c = 0; c < cells.size(); ++c) {
      const Cell& cell = cells[c];
      const CellDrive& drive = s.drives[d][c];
      if (wiring.net_of[d][cell.pin] != net || drive.enable == Tri::k0) continue;
      // A cell that drives a known level cannot be why the net is unknown.
      if (drive.enable == Tri::k1 && drive.level != Tri::kX) continue;
      std::vector<const Term*> unknown;
      if (drive.enable == Tri::kX) {
        // The enable is present here: without one DriveOf reports 1, never X.
        unknown.push_back(&*cell.enable);
      } else {
        for (const Term& term : cell.terms) {
          if (TermValue(term, s.pins[d]) == Tri::kX) unknown.push_back(&term);
        }
      }
      for (const Term* term : unknown) {
        for (const Literal& literal : term->literals) {
          const std::size_t read = wiring.net_of[d][literal.pin];
          const Wire wire = s.nets[read];
          const std::string who = wiring.pin_name(d, cell.pin);
          const std::string what = wiring.pin_name(d, literal.pin);
          if (wire == Wire::kFloat) {
            const Cell* read_cell = wiring.devices[d]->CellAt(literal.pin);
            // A floating pin is worded in two ways: if an output cell sits there, that cell is
            // switched off, otherwise the caller has left out an input level.
            bool cell_pin = read_cell != nullptr && read_cell->role == Cell::Role::kOutput;
            return who +
                   (cell_pin ? " reads " + what + ", which floats" : " needs a level for input " + what);
          }
          if (wire != Wire::kUnknown) continue;
          auto seen = std::find(path.begin(), path.end(), read);
          if (seen != path.end()) {
            std::string loop;
            // Only the part from the first visit onward is the loop. With nets A, B, C on the path
            // and B read again, the message names B and C and leaves out A, which merely leads
            // there.
            for (std::size_t i = static_cast<std::size_t>(seen - path.begin()); i < path.size(); ++i) {
              loop += path_pins[i] + ", ";
            }
            return "a loop through the feedback of " + loop + "back to " + what;
          }
          // The outside is added in because drivers lists only devices. Such a net is unknown
          // through conflict, so following its terms further would not explain it.
          if (s.drivers[read].size() + (wiring.outside[read] ? 1 : 0) >= 2) {
            return who + " reads " + what + ", driven from two sides";
          }
          path.push_back(read);
          path_pins.push_back(what);
          std::string why = WhyUnknown(wiring, s, read, path, path_pins);
          // Popping keeps path to the current chain; a net reached again along a different branch
          // would otherwise look like a loop.
          path.pop_back();
          path_pins.pop_back();
          if (!why.empty()) return why;
        }
      }
    }
  }
  // Empty tells the caller to try its next literal; at the top level it means that no reason was
  // found.
  return "";
}

[[noreturn]] void FailUnknown(const Wiring& wiring, const Settled& s, std::size_t net,
                              const std::string& pin) {
  // The path starts with the net itself, so a cell that reads its own pin is recognised as a loop
  // at the first step.
  std::vector<std::size_t> path{net};
  std::vector<std::string> path_pins{pin};
  std::string why = WhyUnknown(wiring, s, net, path, path_pins);
  Fail(pin + " does not settle: " + (why.empty() ? "unknown why" : why));
}

}  // namespace

// Treats the device as a board of one, with the pin number as net number, so Settle needs no
// special case. The result has levels for output cells only.
Levels Simulator::Evaluate(const Levels& inputs) const {
  Wiring wiring;
  wiring.devices = {this};
  wiring.net_of.emplace_back();
  for (unsigned pin = 0; pin < 25; ++pin) wiring.net_of[0][pin] = pin;
  wiring.net_names.assign(25, "");
  wiring.outside.assign(inputs.begin(), inputs.end());
  wiring.pin_name = [](std::size_t, unsigned pin) { return "pin " + std::to_string(pin); };
  const Settled s = Settle(wiring);
  Levels out;
  for (std::size_t c = 0; c < cells_.size(); ++c) {
    const Cell& cell = cells_[c];
    if (cell.role != Cell::Role::kOutput) continue;
    // A level for an output pin is accepted while its cell is switched off, and the result then
    // reports that outside level. It is refused as soon as the cell drives, even if both agree.
    if (s.drives[0][c].enable == Tri::k1 && inputs[cell.pin]) {
      Fail("a level given for pin " + std::to_string(cell.pin) + ", which its cell drives at these inputs");
    }
    switch (s.nets[cell.pin]) {
      case Wire::kLow:
        out[cell.pin] = false;
        break;
      case Wire::kHigh:
        out[cell.pin] = true;
        break;
      // The pin keeps no value in the result, which is how a switched-off output with no outside
      // level shows.
      case Wire::kFloat:
        break;
      case Wire::kUnknown:
        FailUnknown(wiring, s, cell.pin, "pin " + std::to_string(cell.pin));
    }
  }
  return out;
}

// Keeps only the address of the device, so the simulator must outlive the board. pin_nets is
// indexed by pin number with entry 0 unused; a shorter list is filled up with empty names, meaning
// pins that connect to nothing else.
void Board::Add(const Simulator& device, std::vector<std::string> pin_nets) {
  pin_nets.resize(25);
  devices_.push_back({&device, std::move(pin_nets)});
}

// Numbers the nets, settles them and reports the named ones. Pins that share a name, on one device
// or on several, share a net; an unnamed pin gets a net to itself.
std::map<std::string, Board::Net> Board::Evaluate(const std::map<std::string, bool>& outside) const {
  Wiring wiring;
  std::map<std::string, std::size_t> named;
  for (std::size_t d = 0; d < devices_.size(); ++d) {
    wiring.devices.push_back(devices_[d].simulator);
    wiring.net_of.emplace_back();
    for (unsigned pin = 0; pin < 25; ++pin) {
      const std::string& name = devices_[d].pin_nets[pin];
      // The number a new net would get. If the name is known already, the pin takes that net's
      // number instead and no new entry is added, which keeps net_names in step with the
      // numbering.
      std::size_t net = wiring.net_names.size();
      if (!name.empty()) {
        auto [at, added] = named.emplace(name, net);
        net = at->second;
        if (!added) {
          wiring.net_of[d][pin] = net;
          continue;
        }
      }
      wiring.net_of[d][pin] = net;
      wiring.net_names.push_back(name);
    }
  }
  wiring.outside.assign(wiring.net_names.size(), std::nullopt);
  for (const auto& [name, level] : outside) {
    auto at = named.find(name);
    // A level for a name that no pin carries would have no effect, so it is reported.
    if (at == named.end()) Fail("no net " + name + " on the board");
    wiring.outside[at->second] = level;
  }
  wiring.pin_name = [&](std::size_t d, unsigned pin) {
    const std::string& net = devices_[d].pin_nets[pin];
    return "device " + std::to_string(d) + " pin " + std::to_string(pin) +
           (net.empty() ? "" : " (" + net + ")");
  };
  const Settled s = Settle(wiring);
  for (std::size_t d = 0; d < devices_.size(); ++d) {
    const std::vector<Cell>& cells = devices_[d].simulator->cells();
    for (std::size_t c = 0; c < cells.size(); ++c) {
      std::size_t net = wiring.net_of[d][cells[c].pin];
      // Agreement does not help here either: an outside level on a net that a device drives is
      // refused whatever its value.
      if (s.drives[d][c].enable == Tri::k1 && wiring.outside[net]) {
        Fail("the outside drives " + wiring.net_names[net] + ", which device " + std::to_string(d) +
             " drives");
      }
      // An unknown net with one certain driver or none is a failure to settle. With two or more
      // drivers it is returned without a level, and its list of drivers lets the caller see the
      // conflict.
      if (cells[c].role == Cell::Role::kOutput && s.nets[net] == Wire::kUnknown &&
          s.drivers[net].size() < 2) {
        FailUnknown(wiring, s, net, wiring.pin_name(d, cells[c].pin));
      }
    }
  }
  std::map<std::string, Net> nets;
  for (const auto& [name, net] : named) {
    Net& result = nets[name];
    // A floating or disputed net leaves level unset; the number of drivers tells the two apart.
    if (s.nets[net] == Wire::kLow || s.nets[net] == Wire::kHigh) result.level = s.nets[net] == Wire::kHigh;
    result.drivers = s.drivers[net];
  }
  return nets;
}

}  // namespace jedec
