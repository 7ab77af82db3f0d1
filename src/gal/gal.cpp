// The GAL target's tables and writers. Fuse numbers, columns and rows
// are the devices' own (row x columns + column; '0' connects a column
// to its row); the choices made on top of them are in gal.h.
#include "gal.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>

namespace gal {

namespace {

constexpr unsigned kBits = 8;

// One output cell in fuse order (cell k runs from the highest output pin
// down).
struct Cell {
  unsigned pin;
  unsigned first_term_row;
  unsigned terms;
  int enable_row;  // -1: none (16V8/20V8 simple mode)
};

struct Facts {
  unsigned pins;
  unsigned gnd, vcc;
  unsigned rows, columns;
  unsigned fuses;                         // *QF
  unsigned inputs;                        // address lines taken
  std::array<unsigned, 12> input_pin;     // pin of A0..A11
  std::array<unsigned, 12> input_column;  // its true column; the complement is next to it
  std::array<Cell, 10> cells;             // in fuse order
  unsigned cell_count;
  unsigned polarity_base;                  // XOR(k), or S0 of cell k
  unsigned polarity_stride;                // 1 (XOR), or 2 (S0 S1 pairs)
  std::array<unsigned, 6> config_lengths;  // the configuration fields after the array, in order
  unsigned config_fields;
};

// 16V8 and 20V8 in simple mode: eight cells of eight term rows; after
// the array come XOR (8), signature (64), AC1 (8), PTD (64), SYN, AC0.
constexpr Facts SimpleFacts(unsigned pins, unsigned columns, unsigned inputs,
                            std::array<unsigned, 12> input_pin, std::array<unsigned, 12> input_column,
                            unsigned highest_output_pin) {
  Facts f{.pins = pins,
          .gnd = pins / 2,
          .vcc = pins,
          .rows = 64,
          .columns = columns,
          .fuses = 64 * columns + 146,
          .inputs = inputs,
          .input_pin = input_pin,
          .input_column = input_column,
          .cells = {},
          .cell_count = 8,
          .polarity_base = 64 * columns,
          .polarity_stride = 1,
          .config_lengths = {8, 64, 8, 64, 1, 1},
          .config_fields = 6};
  for (unsigned k = 0; k < 8; ++k) f.cells[k] = Cell{highest_output_pin - k, 8 * k, 8, -1};
  return f;
}

constexpr Facts k16V8 =
    SimpleFacts(20, 32, 10, {1, 2, 3, 4, 5, 6, 7, 8, 9, 11}, {2, 0, 4, 8, 12, 16, 20, 24, 28, 30}, 19);

constexpr Facts k20V8 = SimpleFacts(24, 40, 12, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13},
                                    {2, 0, 4, 8, 12, 16, 20, 24, 28, 32, 36, 38}, 22);

// 22V10: row 0 is AR, row 131 SP; each cell's first row is its enable
// row. After the array come S0 S1 of cells 0..9 (20) and the signature.
constexpr Facts k22V10{
    .pins = 24,
    .gnd = 12,
    .vcc = 24,
    .rows = 132,
    .columns = 44,
    .fuses = 5892,
    .inputs = 12,
    .input_pin = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13},
    .input_column = {0, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 42},
    .cells = {Cell{23, 2, 8, 1}, Cell{22, 11, 10, 10}, Cell{21, 22, 12, 21}, Cell{20, 35, 14, 34},
              Cell{19, 50, 16, 49}, Cell{18, 67, 16, 66}, Cell{17, 84, 14, 83}, Cell{16, 99, 12, 98},
              Cell{15, 112, 10, 111}, Cell{14, 123, 8, 122}},
    .cell_count = 10,
    .polarity_base = 5808,
    .polarity_stride = 2,
    .config_lengths = {20, 64},
    .config_fields = 2};

// The 22V10's cells by term rows, most first, ties by lower pin.
constexpr std::array<unsigned, 10> k22V10CellsBySize{18, 19, 17, 20, 16, 21, 15, 22, 14, 23};

const Facts& FactsOf(Device device) {
  switch (device) {
    case Device::G16V8:
      return k16V8;
    case Device::G20V8:
      return k20V8;
    case Device::G22V10:
      break;
  }
  return k22V10;
}

const Cell* CellAt(const Facts& f, unsigned pin) {
  for (unsigned k = 0; k < f.cell_count; ++k)
    if (f.cells[k].pin == pin) return &f.cells[k];
  return nullptr;
}

unsigned CellIndex(const Facts& f, const Cell* cell) { return static_cast<unsigned>(cell - f.cells.data()); }

std::uint16_t LineMask(unsigned lines) {
  return lines >= 16 ? std::uint16_t{0xFFFF} : static_cast<std::uint16_t>((1u << lines) - 1);
}

// An output as it is written: a constant, or terms on lines below
// `lines` only.
enum class Kind { kGnd, kVcc, kTerms };

struct Written {
  Kind kind;
  bool active_high;
  std::vector<cover::Cube> terms;  // kTerms only; care and value within the lines
};

Written Normalise(const Output& output, unsigned lines) {
  const std::uint16_t mask = LineMask(lines);
  Written w{Kind::kTerms, output.active_high, {}};
  for (const cover::Cube& t : output.terms) {
    const auto care = static_cast<std::uint16_t>(t.care & mask);
    if (care == 0) {  // the empty product: the OR is 1 everywhere
      w.kind = output.active_high ? Kind::kVcc : Kind::kGnd;
      break;
    }
    w.terms.push_back(cover::Cube{static_cast<std::uint16_t>(t.value & care), care});
  }
  if (w.kind == Kind::kTerms && w.terms.empty()) w.kind = output.active_high ? Kind::kGnd : Kind::kVcc;
  if (w.kind != Kind::kTerms) {
    w.terms.clear();
    w.active_high = true;
  }
  return w;
}

unsigned RowsOf(const Written& w) {
  switch (w.kind) {
    case Kind::kGnd:
      return 0;
    case Kind::kVcc:
      return 1;
    case Kind::kTerms:
      break;
  }
  return static_cast<unsigned>(w.terms.size());
}

// Both texts need a placement that fits and agrees with the device's
// cells; a stale or foreign one yields no text rather than a wrong one.
bool Usable(const Design& design, const Placement& placement) {
  if (!placement.fits || design.lines > InputCount(design.device)) return false;
  const Facts& f = FactsOf(design.device);
  for (unsigned b = 0; b < kBits; ++b) {
    const Cell* cell = CellAt(f, placement.data_pin[b]);
    if (cell == nullptr || RowsOf(Normalise(design.outputs[b], design.lines)) > cell->terms) return false;
    for (unsigned other = 0; other < b; ++other)
      if (placement.data_pin[other] == placement.data_pin[b]) return false;
  }
  return true;
}

std::string_view Signature(std::string_view signature) { return signature.substr(0, 8); }

std::string TermText(const cover::Cube& term, unsigned lines) {
  std::string text;
  for (unsigned k = 0; k < lines; ++k) {
    if ((term.care >> k & 1u) == 0) continue;
    if (!text.empty()) text += " * ";
    if ((term.value >> k & 1u) == 0) text += '/';
    text += 'A' + std::to_string(k);
  }
  return text;
}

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

// The whole fuse map as '0'/'1' digits, fuse 0 first.
std::string FuseMap(const Design& design, const Placement& placement, std::string_view signature) {
  const Facts& f = FactsOf(design.device);
  std::string fuses(f.fuses, '0');
  auto row_at = [&](unsigned row) { return fuses.begin() + row * f.columns; };
  const unsigned array = f.rows * f.columns;

  for (unsigned b = 0; b < kBits; ++b) {
    const Cell* cell = CellAt(f, placement.data_pin[b]);
    const unsigned k = CellIndex(f, cell);
    const Written w = Normalise(design.outputs[b], design.lines);
    if (cell->enable_row >= 0) std::fill_n(row_at(static_cast<unsigned>(cell->enable_row)), f.columns, '1');
    if (w.kind == Kind::kVcc) std::fill_n(row_at(cell->first_term_row), f.columns, '1');
    for (std::size_t t = 0; t < w.terms.size(); ++t) {
      auto row = row_at(cell->first_term_row + static_cast<unsigned>(t));
      std::fill_n(row, f.columns, '1');
      for (unsigned line = 0; line < design.lines; ++line) {
        if ((w.terms[t].care >> line & 1u) == 0) continue;
        const unsigned column = f.input_column[line] + ((w.terms[t].value >> line & 1u) != 0 ? 0 : 1);
        row[column] = '0';
      }
    }
    fuses[f.polarity_base + f.polarity_stride * k] = w.active_high ? '1' : '0';
    if (design.device == Device::G22V10) fuses[f.polarity_base + 2 * k + 1] = '1';  // S1: combinational
  }

  // The signature follows the polarity field on every device.
  const unsigned signature_base = array + f.config_lengths[0];
  const std::string_view text = Signature(signature);
  for (std::size_t i = 0; i < text.size(); ++i)
    for (unsigned bit = 0; bit < 8; ++bit)
      fuses[signature_base + 8 * i + bit] =
          (static_cast<unsigned char>(text[i]) >> (7 - bit) & 1u) != 0 ? '1' : '0';

  if (design.device != Device::G22V10) {
    const unsigned ptd = signature_base + 64 + 8;  // after AC1, all 0
    std::fill_n(fuses.begin() + ptd, 64, '1');
    fuses[ptd + 64] = '1';  // SYN; AC0 stays 0
  }
  return fuses;
}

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

std::optional<Device> ParseDevice(std::string_view text) {
  auto upper = [](std::string_view s) {
    std::string u(s);
    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
  };
  std::string name = upper(text);
  if (name.starts_with("GAL")) name.erase(0, 3);
  if (name == "16V8") return Device::G16V8;
  if (name == "20V8") return Device::G20V8;
  if (name == "22V10") return Device::G22V10;
  return std::nullopt;
}

const char* DeviceName(Device device) {
  switch (device) {
    case Device::G16V8:
      return "GAL16V8";
    case Device::G20V8:
      return "GAL20V8";
    case Device::G22V10:
      break;
  }
  return "GAL22V10";
}

unsigned InputCount(Device device) { return FactsOf(device).inputs; }

Placement Place(const Design& design) {
  const Facts& f = FactsOf(design.device);
  Placement p;
  p.lines_fit = design.lines <= f.inputs;
  if (p.lines_fit)
    for (unsigned k = 0; k < design.lines; ++k) p.address_pin[k] = f.input_pin[k];

  for (unsigned b = 0; b < kBits; ++b) p.rows[b] = RowsOf(Normalise(design.outputs[b], design.lines));

  if (design.device == Device::G22V10) {
    std::array<unsigned, kBits> order{};
    for (unsigned b = 0; b < kBits; ++b) order[b] = b;
    std::stable_sort(order.begin(), order.end(),
                     [&](unsigned a, unsigned b) { return p.rows[a] > p.rows[b]; });
    for (unsigned i = 0; i < kBits; ++i) p.data_pin[order[i]] = k22V10CellsBySize[i];
  } else {
    const unsigned lowest = f.cells[kBits - 1].pin;
    for (unsigned b = 0; b < kBits; ++b) p.data_pin[b] = lowest + b;
  }

  p.fits = p.lines_fit;
  for (unsigned b = 0; b < kBits; ++b) {
    p.capacity[b] = CellAt(f, p.data_pin[b])->terms;
    if (p.rows[b] > p.capacity[b]) p.fits = false;
  }
  return p;
}

std::string SourceText(const Design& design, const Placement& placement, std::string_view signature,
                       std::string_view description) {
  if (!Usable(design, placement)) return {};
  const Facts& f = FactsOf(design.device);

  std::vector<std::string> names(f.pins + 1, "NC");
  names[f.gnd] = "GND";
  names[f.vcc] = "VCC";
  for (unsigned k = 0; k < design.lines; ++k) names[f.input_pin[k]] = 'A' + std::to_string(k);
  for (unsigned b = 0; b < kBits; ++b) names[placement.data_pin[b]] = 'D' + std::to_string(b);

  std::string text = DeviceName(design.device);
  text += '\n';
  text += Signature(signature);
  text += '\n';
  for (unsigned pin = 1; pin <= f.pins; ++pin) {
    text += names[pin];
    text += pin == f.pins / 2 || pin == f.pins ? '\n' : ' ';
  }
  text += '\n';

  for (unsigned b = 0; b < kBits; ++b) {
    const Written w = Normalise(design.outputs[b], design.lines);
    const std::string name = 'D' + std::to_string(b);
    switch (w.kind) {
      case Kind::kGnd:
        text += name + " = GND\n";
        break;
      case Kind::kVcc:
        text += name + " = VCC\n";
        break;
      case Kind::kTerms:
        text += (w.active_high ? "" : "/") + name + " = " + TermText(w.terms[0], design.lines) + '\n';
        for (std::size_t t = 1; t < w.terms.size(); ++t)
          text += "+ " + TermText(w.terms[t], design.lines) + '\n';
        break;
    }
  }

  text += "\nDESCRIPTION\n";
  for (char c : description)
    if (c != '\r') text += c;
  if (text.back() != '\n') text += '\n';
  return text;
}

std::string JedecText(const Design& design, const Placement& placement, std::string_view signature,
                      std::string_view header) {
  if (!Usable(design, placement)) return {};
  const Facts& f = FactsOf(design.device);
  const std::string fuses = FuseMap(design, placement, signature);

  std::string text = "\x02\r\n";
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
    if (fuses.find('1', first) < first + f.columns) field(first, f.columns);
  }
  unsigned first = f.rows * f.columns;
  for (unsigned i = 0; i < f.config_fields; ++i) {
    field(first, f.config_lengths[i]);
    first += f.config_lengths[i];
  }

  text += "*C" + Hex4(FuseChecksum(fuses)) + "\r\n*\r\n\x03";
  unsigned sum = 0;
  for (char c : text) sum += static_cast<unsigned char>(c);
  text += Hex4(sum) + "\r\n";
  return text;
}

}  // namespace gal
