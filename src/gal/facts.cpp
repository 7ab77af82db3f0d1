// The three devices' tables, as their data sheets and the open
// assemblers' output give them.
#include "facts.h"

#include <cstdint>
#include <initializer_list>
#include <utility>

namespace gal::facts {

namespace {

using PinColumns = std::initializer_list<std::pair<unsigned, int>>;

constexpr std::array<int, 25> Columns(PinColumns list) {
  std::array<int, 25> columns{};
  for (int& c : columns) c = kNoColumn;
  for (const auto& [pin, column] : list) columns[pin] = column;
  return columns;
}

// 16V8 and 20V8: eight cells of eight rows; after the array come XOR (8),
// signature (64), AC1 (8), PTD (64), SYN, AC0.
constexpr Facts V8(Device device, unsigned pins, unsigned columns, std::array<unsigned, 12> line_pin,
                   unsigned line_pins, std::array<unsigned, 14> dedicated, unsigned dedicated_count,
                   unsigned lowest_cell_pin, std::array<int, 25> simple, std::array<int, 25> complex) {
  Facts f{.device = device,
          .pins = pins,
          .gnd = pins / 2,
          .vcc = pins,
          .rows = 64,
          .columns = columns,
          .fuses = 64 * columns + 146,
          .line_pin = line_pin,
          .line_pins = line_pins,
          .dedicated = dedicated,
          .dedicated_count = dedicated_count,
          .data_pin = {},
          .cells = {},
          .cell_count = 8,
          .simple_column = simple,
          .complex_column = complex,
          .polarity_base = 64 * columns,
          .polarity_stride = 1,
          .config_lengths = {8, 64, 8, 64, 1, 1},
          .config_fields = 6};
  for (unsigned b = 0; b < 8; ++b) f.data_pin[b] = lowest_cell_pin + b;
  for (unsigned k = 0; k < 8; ++k) f.cells[k] = Cell{lowest_cell_pin + 7 - k, 8 * k, 8};
  return f;
}

// The column tables read best as written, a pin and its column a pair.
// clang-format off
constexpr Facts k16V8 = V8(Device::G16V8, 20, 32, {1, 2, 3, 4, 5, 6, 7, 8, 9, 11}, 10,
                           {1, 2, 3, 4, 5, 6, 7, 8, 9, 11}, 10, 12,
                           Columns({{1, 2}, {2, 0}, {3, 4}, {4, 8}, {5, 12}, {6, 16}, {7, 20}, {8, 24},
                                    {9, 28}, {11, 30}, {12, 26}, {13, 22}, {14, 18}, {17, 14}, {18, 10},
                                    {19, 6}}),
                           Columns({{1, 2}, {2, 0}, {3, 4}, {4, 8}, {5, 12}, {6, 16}, {7, 20}, {8, 24},
                                    {9, 28}, {11, 30}, {13, 26}, {14, 22}, {15, 18}, {16, 14}, {17, 10},
                                    {18, 6}}));

constexpr Facts k20V8 = V8(Device::G20V8, 24, 40, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13}, 12,
                           {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 23}, 14, 15,
                           Columns({{1, 2},   {2, 0},   {3, 4},   {4, 8},   {5, 12},  {6, 16},  {7, 20},
                                    {8, 24},  {9, 28},  {10, 32}, {11, 36}, {13, 38}, {14, 34}, {15, 30},
                                    {16, 26}, {17, 22}, {20, 18}, {21, 14}, {22, 10}, {23, 6}}),
                           Columns({{1, 2},   {2, 0},   {3, 4},   {4, 8},   {5, 12},  {6, 16},  {7, 20},
                                    {8, 24},  {9, 28},  {10, 32}, {11, 36}, {13, 38}, {14, 34}, {16, 30},
                                    {17, 26}, {18, 22}, {19, 18}, {20, 14}, {21, 10}, {23, 6}}));

// clang-format on

// 22V10: row 0 is AR, row 131 SP; each cell's first row is its enable
// row. After the array come S0 S1 of cells 0..9 (20) and the signature.
constexpr Facts k22V10{
    .device = Device::G22V10,
    .pins = 24,
    .gnd = 12,
    .vcc = 24,
    .rows = 132,
    .columns = 44,
    .fuses = 5892,
    .line_pin = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13},
    .line_pins = 12,
    .dedicated = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13},
    .dedicated_count = 12,
    .data_pin = {15, 16, 17, 18, 19, 20, 21, 22},
    .cells = {Cell{23, 1, 9}, Cell{22, 10, 11}, Cell{21, 21, 13}, Cell{20, 34, 15}, Cell{19, 49, 17},
              Cell{18, 66, 17}, Cell{17, 83, 15}, Cell{16, 98, 13}, Cell{15, 111, 11}, Cell{14, 122, 9}},
    .cell_count = 10,
    .simple_column = Columns({{1, 0},   {2, 4},   {3, 8},   {4, 12},  {5, 16},  {6, 20},  {7, 24},  {8, 28},
                              {9, 32},  {10, 36}, {11, 40}, {13, 42}, {14, 38}, {15, 34}, {16, 30}, {17, 26},
                              {18, 22}, {19, 18}, {20, 14}, {21, 10}, {22, 6},  {23, 2}}),
    .complex_column = {},
    .polarity_base = 5808,
    .polarity_stride = 2,
    .config_lengths = {20, 64},
    .config_fields = 2};

}  // namespace

const Facts& Of(Device device) {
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

int Column(const Facts& f, Mode mode, unsigned pin) {
  if (pin == 0 || pin > f.pins) return kNoColumn;
  return mode == Mode::kComplex && f.device != Device::G22V10 ? f.complex_column[pin] : f.simple_column[pin];
}

bool HasEnableRow(const Facts& f, Mode mode) { return f.device == Device::G22V10 || mode == Mode::kComplex; }

unsigned TermCapacity(const Facts& f, Mode mode, const Cell& cell) {
  return cell.row_count - (HasEnableRow(f, mode) ? 1 : 0);
}

unsigned FirstTermRow(const Facts& f, Mode mode, const Cell& cell) {
  return cell.first_row + (HasEnableRow(f, mode) ? 1 : 0);
}

Written Normalise(const Output& output, unsigned lines) {
  const auto mask = static_cast<std::uint16_t>(lines >= 16 ? 0xFFFFu : (1u << lines) - 1);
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

}  // namespace gal::facts
