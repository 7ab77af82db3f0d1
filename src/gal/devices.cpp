// The three devices' table, as their data sheets and the open
// assemblers' output give them, and the questions asked of it.
#include "devices.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "facts.h"
#include "gal.h"

namespace gal {

namespace {

using PinColumns = std::initializer_list<std::pair<unsigned, int>>;

// Builds a table indexed directly by pin number, so 25 entries cover pins 1 to 24 and entry 0
// stays unused. A pin missing from the list reads as kNoColumn.
constexpr std::array<int, 25> Columns(PinColumns list) {
  std::array<int, 25> columns{};
  // Zero cannot stand for "no column", because column 0 is a real one: pin 2 has it on the 16V8
  // and 20V8, pin 1 on the 22V10.
  for (int& c : columns) c = kNoColumn;
  // The tables are constexpr, so a pin above 24 in a list would index past the array and stop the
  // build.
  for (const auto& [pin, column] : list) columns[pin] = column;
  return columns;
}

// 16V8 and 20V8: eight cells of eight rows, two modes; after the array
// come XOR (8), signature (64), AC1 (8), PTD (64), SYN, AC0.
constexpr DeviceFacts V8(Device device, const char* name, unsigned pins, unsigned columns,
                         std::array<unsigned, 12> line_pin, unsigned line_pins,
                         std::array<unsigned, 14> dedicated, unsigned dedicated_count,
                         unsigned lowest_cell_pin, std::array<int, 25> simple, std::array<int, 25> complex) {
  // The array's fuse count is also the number of the first configuration fuse, and every base
  // below is an offset from it. For the 16V8, 64 x 32 = 2048: XOR starts at 2048, the signature at
  // 2056, AC1 at 2120, PTD at 2128, SYN is 2192 and AC0 2193, which makes 2194 fuses in all.
  const unsigned array = 64 * columns;
  // The part is the name's own text past its first three characters, so a name given here must
  // begin with "GAL".
  DeviceFacts f{.device = device,
                .name = name,
                .part = name + 3,
                .pins = pins,
                .gnd = pins / 2,
                .vcc = pins,
                .rows = 64,
                .columns = columns,
                .fuses = array + 146,
                .line_pin = line_pin,
                .line_pins = line_pins,
                .dedicated = dedicated,
                .dedicated_count = dedicated_count,
                .data_pin = {},
                .cells = {},
                .cell_count = 8,
                .has_modes = true,
                .enable_row_always = false,
                .simple_column = simple,
                .complex_column = complex,
                .polarity_base = array,
                .polarity_stride = 1,
                .type_base = array + 72,
                .type_stride = 1,
                .simple_output_type = false,
                .signature_base = array + 8,
                .ptd_base = array + 80,
                .ptd_count = 64,
                .syn = array + 144,
                .ac0 = array + 145,
                .config_lengths = {8, 64, 8, 64, 1, 1},
                .config_fields = 6};
  // Data bits rise with the pin number while cells fall with it, so D0 sits in the last cell. On
  // the 16V8, D0 to D7 default to pins 12 to 19.
  for (unsigned b = 0; b < 8; ++b) f.data_pin[b] = lowest_cell_pin + b;
  // Cell 0 is the highest output pin with rows 0 to 7; on the 16V8 that is pin 19, and cell 7 is
  // pin 12 with rows 56 to 63.
  for (unsigned k = 0; k < 8; ++k) f.cells[k] = CellFacts{lowest_cell_pin + 7 - k, 8 * k, 8};
  return f;
}

// The column tables read best as written, a pin and its column a pair.
// clang-format off
constexpr DeviceFacts k16V8 = V8(Device::G16V8, "GAL16V8", 20, 32, {1, 2, 3, 4, 5, 6, 7, 8, 9, 11}, 10,
                           {1, 2, 3, 4, 5, 6, 7, 8, 9, 11}, 10, 12,
                           Columns({{1, 2}, {2, 0}, {3, 4}, {4, 8}, {5, 12}, {6, 16}, {7, 20}, {8, 24},
                                    {9, 28}, {11, 30}, {12, 26}, {13, 22}, {14, 18}, {17, 14}, {18, 10},
                                    {19, 6}}),
                           Columns({{1, 2}, {2, 0}, {3, 4}, {4, 8}, {5, 12}, {6, 16}, {7, 20}, {8, 24},
                                    {9, 28}, {11, 30}, {13, 26}, {14, 22}, {15, 18}, {16, 14}, {17, 10},
                                    {18, 6}}));

// Pins 14 and 23 are dedicated inputs but no address line's default, hence 14 dedicated pins
// against 12 line pins. Two output pins have no column in each mode, 18 and 19 in simple, 15 and
// 22 in complex, so the array cannot read those back.
constexpr DeviceFacts k20V8 = V8(Device::G20V8, "GAL20V8", 24, 40, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13}, 12,
                           {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 23}, 14, 15,
                           Columns({{1, 2},   {2, 0},   {3, 4},   {4, 8},   {5, 12},  {6, 16},  {7, 20},
                                    {8, 24},  {9, 28},  {10, 32}, {11, 36}, {13, 38}, {14, 34}, {15, 30},
                                    {16, 26}, {17, 22}, {20, 18}, {21, 14}, {22, 10}, {23, 6}}),
                           Columns({{1, 2},   {2, 0},   {3, 4},   {4, 8},   {5, 12},  {6, 16},  {7, 20},
                                    {8, 24},  {9, 28},  {10, 32}, {11, 36}, {13, 38}, {14, 34}, {16, 30},
                                    {17, 26}, {18, 22}, {19, 18}, {20, 14}, {21, 10}, {23, 6}}));

// clang-format on

// 22V10: one mode; row 0 is AR, row 131 SP; each cell's first row is its
// enable row. After the array come S0 S1 of cells 0..9 (20) and the
// signature.
constexpr DeviceFacts k22V10{
    .device = Device::G22V10,
    .name = "GAL22V10",
    .part = "22V10",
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
    .cells = {CellFacts{23, 1, 9}, CellFacts{22, 10, 11}, CellFacts{21, 21, 13}, CellFacts{20, 34, 15},
              CellFacts{19, 49, 17}, CellFacts{18, 66, 17}, CellFacts{17, 83, 15}, CellFacts{16, 98, 13},
              CellFacts{15, 111, 11}, CellFacts{14, 122, 9}},
    .cell_count = 10,
    .has_modes = false,
    .enable_row_always = true,
    .simple_column = Columns({{1, 0},   {2, 4},   {3, 8},   {4, 12},  {5, 16},  {6, 20},  {7, 24},  {8, 28},
                              {9, 32},  {10, 36}, {11, 40}, {13, 42}, {14, 38}, {15, 34}, {16, 30}, {17, 26},
                              {18, 22}, {19, 18}, {20, 14}, {21, 10}, {22, 6},  {23, 2}}),
    .complex_column = {},
    .polarity_base = 5808,
    .polarity_stride = 2,
    .type_base = 5809,
    .type_stride = 2,
    .simple_output_type = true,
    .signature_base = 5828,
    .ptd_base = 0,
    .ptd_count = 0,
    .syn = 0,
    .ac0 = 0,
    .config_lengths = {20, 64},
    .config_fields = 2};

// The order serves twice: FactsOf indexes by the enum's value, and automatic selection tries the
// devices from first to last.
constexpr std::array<DeviceFacts, kDeviceCount> kDevices{k16V8, k20V8, k22V10};

// A row left out of the table is caught too: the array would be padded with a zeroed row, whose
// device reads as G16V8 at an index other than 0.
constexpr bool InEnumOrder() {
  for (std::size_t i = 0; i < kDevices.size(); ++i)
    if (kDevices[i].device != static_cast<Device>(i)) return false;
  return true;
}
static_assert(InEnumOrder(), "a device's row is found by its number");

}  // namespace

// The index is not range-checked, so the argument must be one of the enumerators. The reference is
// to static data and stays valid for the whole run.
const DeviceFacts& FactsOf(Device device) { return kDevices[static_cast<std::size_t>(device)]; }

const std::array<DeviceFacts, kDeviceCount>& AllDevices() { return kDevices; }

// Only a whole part name matches. "gal20v8" becomes "GAL20V8", then "20V8", and finds the second
// row; "GAL" alone leaves an empty string, which matches no row and gives nullopt.
std::optional<Device> ParseDevice(std::string_view text) {
  std::string part = Upper(text);
  // The prefix is dropped once only, so a doubled "GAL" is not accepted.
  if (part.starts_with("GAL")) part.erase(0, 3);
  for (const DeviceFacts& f : kDevices)
    if (part == f.part) return f.device;
  return std::nullopt;
}

const char* DeviceName(Device device) { return FactsOf(device).name; }

std::string PartList() {
  std::string list;
  for (const DeviceFacts& f : kDevices) {
    if (!list.empty()) list += ", ";
    list += f.part;
  }
  return list;
}

Device FirstDevice() { return kDevices.front().device; }

bool HasModes(Device device) { return FactsOf(device).has_modes; }

// Counts default address pins, not every input: the 20V8 answers 12 although it has 14 dedicated
// inputs.
unsigned InputCount(Device device) { return FactsOf(device).line_pins; }

// Simple mode gives the maximum, since complex mode spends one of a cell's term rows on its output
// enable. Where the enable row is always there, it is no term in either case: the 22V10's largest
// cells have 17 rows, which leaves 16 terms.
unsigned LargestCell(Device device) {
  const DeviceFacts& f = FactsOf(device);
  unsigned largest = 0;
  // The cells array has room for ten, and a V8 device fills eight, so the loop stops at cell_count
  // rather than at the array's end.
  for (unsigned k = 0; k < f.cell_count; ++k)
    largest = std::max(largest, facts::TermCapacity(f, Mode::kSimple, f.cells[k]));
  return largest;
}

unsigned LargestCellOfAny() {
  unsigned largest = 0;
  for (const DeviceFacts& f : kDevices) largest = std::max(largest, LargestCell(f.device));
  return largest;
}

}  // namespace gal
