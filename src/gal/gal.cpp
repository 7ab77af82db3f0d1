// The GAL target's tables and writers. Fuse numbers, columns and rows
// are the devices' own (row x columns + column; '0' connects a column
// to its row); the choices made on top of them are in gal.h.
#include "gal.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>

#include "facts.h"
#include "pinout.h"

namespace gal {

namespace {

using Kind = Written::Kind;

// Also serves as the "no data bit" value in FuseMap, being one past the last valid index.
constexpr unsigned kBits = 8;

std::string_view Signature(std::string_view signature) { return signature.substr(0, 8); }

std::string TermText(const cover::Cube& term, unsigned lines, const Placement& placement) {
  std::string text;
  for (unsigned k = 0; k < lines; ++k) {
    if ((term.care >> k & 1u) == 0) continue;
    if (!text.empty()) text += " * ";
    if ((term.value >> k & 1u) == 0) text += '/';
    text += placement.address_name[k];
  }
  return text;
}

// Four digits is a minimum width, not a limit: fuse 32 becomes "0032", while 10000 keeps its five
// digits.
std::string FuseNumber(unsigned fuse) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%04u", fuse);
  return digits;
}

std::string Hex4(unsigned value) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%04x", value & 0xFFFFu);
  return digits;
}

const Placement::Expander* ExpanderAt(const Placement& placement, unsigned pin) {
  for (const Placement::Expander& x : placement.expanders)
    if (x.pin == pin) return &x;
  return nullptr;
}

// The whole fuse map as '0'/'1' digits, fuse 0 first.
std::string FuseMap(const Design& design, const Placement& placement, std::string_view signature) {
  // The map starts as all '0', every fuse connected, and the code below only has to write what
  // differs. A row left untouched therefore has each signal ANDed with its complement and reads
  // false.
  const DeviceFacts& f = FactsOf(design.device);
  const Mode mode = placement.mode;
  std::string fuses(f.fuses, '0');
  auto row_at = [&](unsigned row) { return fuses.begin() + row * f.columns; };
  // The complement of a pin sits in the column right after its true one. The pin must have a
  // column in this mode, because kNoColumn is not checked for here.
  auto column = [&](unsigned pin, bool positive) {
    return static_cast<unsigned>(facts::Column(f, mode, pin)) + (positive ? 0 : 1);
  };
  auto set_type = [&](unsigned k, bool one) { fuses[f.type_base + f.type_stride * k] = one ? '1' : '0'; };

  for (unsigned k = 0; k < f.cell_count; ++k) {
    const CellFacts& cell = f.cells[k];
    // Finds what the cell carries: a data bit, an expander, or neither when bit stays kBits and no
    // expander has this pin.
    unsigned bit = kBits;
    for (unsigned b = 0; b < kBits; ++b)
      if (placement.data_pin[b] == cell.pin) bit = b;
    const Placement::Expander* expander = ExpanderAt(placement, cell.pin);
    if (bit == kBits && expander == nullptr) {
      // No output: an input's cell is set as one, and so is a spare
      // cell wherever it can be one, so that it floats; the 22V10's
      // floats with its enable row connected.
      bool input = false;
      for (unsigned pin : placement.address_pin) input |= pin == cell.pin;
      for (unsigned pin : placement.enable_pin) input |= pin == cell.pin;
      set_type(k, input || !design.enables.empty() || mode == Mode::kComplex ||
                      (f.has_modes && facts::Column(f, mode, cell.pin) != kNoColumn));
      // The polarity fuse and the rows keep the '0' of the initial fill.
      continue;
    }
    // An expander is put in the form of an active-high output, so that its terms go through the
    // same steps as an output's.
    const Written w =
        expander != nullptr ? Written{Kind::kTerms, true, expander->terms} : placement.written[bit];
    if (facts::HasEnableRow(f, mode)) {
      auto row = row_at(cell.first_row);
      // Disconnecting the whole row makes its AND true, so without enables the cell drives
      // permanently. Each enable then connects one literal, the complement column for an
      // active-low one.
      std::fill_n(row, f.columns, '1');
      for (unsigned e = 0; e < design.enables.size(); ++e)
        row[column(placement.enable_pin[e], !design.enables[e].active_low)] = '0';
    }
    const unsigned first = facts::FirstTermRow(f, mode, cell);
    // A constant 1 has no terms for the loop below to write; its single row with nothing connected
    // is an AND of no literals, hence true.
    if (w.kind == Kind::kVcc) std::fill_n(row_at(first), f.columns, '1');
    for (std::size_t t = 0; t < w.terms.size(); ++t) {
      auto row = row_at(first + static_cast<unsigned>(t));
      // The row must be fully disconnected before the literals are connected, or the untouched '0'
      // fuses would hold the product at 0.
      std::fill_n(row, f.columns, '1');
      for (unsigned line = 0; line < design.lines; ++line) {
        if ((w.terms[t].care >> line & 1u) == 0) continue;
        row[column(placement.address_pin[line], (w.terms[t].value >> line & 1u) != 0)] = '0';
      }
    }
    // The output's expanders, each a term of one literal: its pin read back.
    unsigned next = first + static_cast<unsigned>(w.terms.size());
    for (const Placement::Expander& x : placement.expanders) {
      if (expander != nullptr || x.bit != bit) continue;
      auto row = row_at(next++);
      std::fill_n(row, f.columns, '1');
      row[column(x.pin, true)] = '0';
    }
    fuses[f.polarity_base + f.polarity_stride * k] = w.active_high ? '1' : '0';
    set_type(k, mode == Mode::kComplex || f.simple_output_type);
  }

  // Characters go in with the highest bit first, so 'A' (0x41) is stored as 01000001. A signature
  // shorter than 8 characters leaves the remaining fuses '0'.
  const std::string_view text = Signature(signature);
  for (std::size_t i = 0; i < text.size(); ++i)
    for (unsigned bit = 0; bit < 8; ++bit)
      fuses[f.signature_base + 8 * i + bit] =
          (static_cast<unsigned char>(text[i]) >> (7 - bit) & 1u) != 0 ? '1' : '0';

  std::fill_n(fuses.begin() + f.ptd_base, f.ptd_count, '1');
  if (f.has_modes) {
    fuses[f.syn] = '1';
    fuses[f.ac0] = mode == Mode::kComplex ? '1' : '0';
  }
  return fuses;
}

// Packs the fuses into bytes with the lowest-numbered fuse as the lowest bit, the reverse of the
// signature's order: "11000000" adds 3. A last group of fewer than 8 counts as if padded with
// zeros, and the sum is kept to 16 bits.
unsigned FuseChecksum(const std::string& fuses) {
  unsigned sum = 0;
  for (std::size_t j = 0; j < fuses.size(); j += 8) {
    unsigned byte = 0;
    for (std::size_t i = 0; i < 8 && j + i < fuses.size(); ++i)
      if (fuses[j + i] == '1') byte |= 1u << i;
    sum += byte;
  }
  return sum & 0xFFFFu;
}

}  // namespace

std::string Upper(std::string_view text) {
  std::string upper(text);
  // toupper is undefined for negative values other than EOF, which a plain char above 0x7F can be;
  // hence the cast to unsigned char.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

bool SameButCase(std::string_view a, std::string_view b) { return Upper(a) == Upper(b); }

std::string SignalName(char letter, unsigned number) {
  // Appended, not added to a literal: GCC 12 misreads that as an overlap.
  std::string name(1, letter);
  name += std::to_string(number);
  return name;
}

std::string SourceText(const Placed& placed, std::string_view signature, std::string_view description) {
  if (!placed.fits()) return {};
  const Design& design = placed.design();
  const Placement& placement = placed.placement();
  const DeviceFacts& f = FactsOf(design.device);

  std::string text = DeviceName(design.device);
  text += '\n';
  text += Signature(signature);
  text += '\n';
  for (const Pin& pin : PinsOf(placed)) {
    text += pin.name;
    // Ends the line after half the pins and again after the last: on a 20-pin device after pins 10
    // and 20.
    text += pin.number == f.pins / 2 || pin.number == f.pins ? '\n' : ' ';
  }
  text += '\n';

  // With enables, every output is three-state: `.T` holds its terms, `.E`
  // the AND of the enables. Without them, `.T` alone takes complex mode,
  // which the 16V8's and 20V8's expanders need.
  const bool complex_for_expanders = HasModes(design.device) && !placement.expanders.empty();
  const std::string three_state =
      design.enables.empty() && !placement.complex_for_spares && !complex_for_expanders ? "" : ".T";
  std::string enable;
  for (unsigned e = 0; e < design.enables.size(); ++e) {
    if (e > 0) enable += " * ";
    enable += (design.enables[e].active_low ? "/" : "") + placement.enable_name[e];
  }
  auto equation = [&](const std::string& pin_name, const Written& w,
                      const std::vector<std::string>& read_back) {
    const std::string name = pin_name + three_state;
    switch (w.kind) {
      case Kind::kGnd:
        text += name + " = GND\n";
        break;
      case Kind::kVcc:
        text += name + " = VCC\n";
        break;
      case Kind::kTerms: {
        std::vector<std::string> terms;
        for (const cover::Cube& term : w.terms) terms.push_back(TermText(term, design.lines, placement));
        // Read-back names come after the output's own terms, the same order in which FuseMap fills
        // the rows.
        terms.insert(terms.end(), read_back.begin(), read_back.end());
        // terms[0] relies on a kTerms output having at least one term, as Normalise ensures by
        // making an empty list a constant.
        text += (w.active_high ? "" : "/") + name + " = " + terms[0] + '\n';
        for (std::size_t t = 1; t < terms.size(); ++t) text += "+ " + terms[t] + '\n';
        break;
      }
    }
    // Written for constants and expanders too, so that an expander floats together with the output
    // it feeds.
    if (!enable.empty()) text += pin_name + ".E = " + enable + '\n';
  };
  for (unsigned b = 0; b < kBits; ++b) {
    if (placement.data_pin[b] == 0) continue;
    // Its expanders first, so that each pin it reads is defined before.
    std::vector<std::string> read_back;
    for (const Placement::Expander& x : placement.expanders) {
      if (x.bit != b) continue;
      equation(x.name, Written{Kind::kTerms, true, x.terms}, {});
      read_back.push_back(x.name);
    }
    equation(placement.data_name[b], placement.written[b], read_back);
  }

  text += "\nDESCRIPTION\n";
  for (char c : description)
    if (c != '\r') text += c;
  // With an empty description the text already ends in the heading's line feed, so none is added.
  if (text.back() != '\n') text += '\n';
  return text;
}

std::string JedecText(const Placed& placed, std::string_view signature, std::string_view header) {
  if (!placed.fits()) return {};
  const Design& design = placed.design();
  const Placement& placement = placed.placement();
  const DeviceFacts& f = FactsOf(design.device);
  const std::string fuses = FuseMap(design, placement, signature);

  std::string text = "\x02\r\n";
  // Tracks whether the header's last line still lacks its line end, so that the first field below
  // starts on a line of its own without a blank line before it.
  bool open_line = false;
  for (char c : header) {
    if (c == '*' || c == '\x02' || c == '\x03' || c == '\r') continue;
    if (c == '\n') {
      text += "\r\n";
      open_line = false;
    } else {
      text += c;
      open_line = true;
    }
  }
  if (open_line) text += "\r\n";

  text += "*QF" + std::to_string(f.fuses) + "\r\n";
  text += "*QP" + std::to_string(f.pins) + "\r\n";
  text += "*F0\r\n*G0\r\n";

  auto field = [&](unsigned first, unsigned length) {
    text += "*L" + FuseNumber(first) + ' ';
    text.append(fuses, first, length);
    text += "\r\n";
  };
  for (unsigned row = 0; row < f.rows; ++row) {
    const unsigned first = row * f.columns;
    // Rows without a '1' can be left out because *F0 above declares 0 the default for fuses not
    // listed. When no '1' follows at all, find returns npos, which also fails the comparison.
    if (fuses.find('1', first) < first + f.columns) field(first, f.columns);
  }
  // The configuration fuses start right after the array, and their fields are written even when
  // all '0'.
  unsigned first = f.rows * f.columns;
  for (unsigned i = 0; i < f.config_fields; ++i) {
    field(first, f.config_lengths[i]);
    first += f.config_lengths[i];
  }

  text += "*C" + Hex4(FuseChecksum(fuses)) + "\r\n*\r\n\x03";
  // The sum runs over the text from STX to ETX inclusive, so it has to be taken after ETX is
  // appended and before its own digits are.
  unsigned sum = 0;
  for (char c : text) sum += static_cast<unsigned char>(c);
  text += Hex4(sum) + "\r\n";
  return text;
}

}  // namespace gal
