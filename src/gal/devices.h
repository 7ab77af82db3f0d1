// The GAL devices: one table row each, holding every fact about a device
// that the parser, the placement, the writers and -g auto use, so that
// nothing else asks which device it has. Fuse of an array cell = row x
// columns + column; '0' connects a column to its row.
#ifndef VESKA_GAL_DEVICES_H
#define VESKA_GAL_DEVICES_H

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace gal {

// In the table's order, which is the order -g auto tries them in.
enum class Device { G16V8, G20V8, G22V10 };
constexpr std::size_t kDeviceCount = 3;

// A device without modes has one, and it reports as simple.
enum class Mode { kSimple, kComplex };

constexpr int kNoColumn = -1;

// One output cell in fuse order (cell k runs from the highest output pin
// down). Its rows are first_row .. first_row + row_count - 1; where the
// device has an enable row (see DeviceFacts) the first is that row.
struct CellFacts {
  unsigned pin;
  unsigned first_row;
  unsigned row_count;
};

struct DeviceFacts {
  Device device;
  const char* name;  // "GAL16V8"
  const char* part;  // "16V8": what -g takes, in any case, "GAL" before it allowed
  unsigned pins;
  unsigned gnd, vcc;
  unsigned rows, columns;
  unsigned fuses;                     // *QF
  std::array<unsigned, 12> line_pin;  // the own pin of A0.., as many as line_pins
  unsigned line_pins;
  std::array<unsigned, 14> dedicated;  // input pins that are no cell's, in pin order
  unsigned dedicated_count;
  std::array<unsigned, 8> data_pin;  // the default pin of D0..D7
  std::array<CellFacts, 10> cells;   // in fuse order
  unsigned cell_count;
  // Simple and complex mode, set by SYN and AC0; without them the device
  // has one mode, whose columns are simple_column.
  bool has_modes;
  // Every cell's first row is its output enable in every mode; otherwise
  // only in complex mode, taking one of the cell's term rows.
  bool enable_row_always;
  std::array<int, 25> simple_column;   // true column of each pin, kNoColumn where none
  std::array<int, 25> complex_column;  // where has_modes
  // The configuration fuses after the array.
  unsigned polarity_base, polarity_stride;  // XOR(k) or S0 of cell k
  unsigned type_base, type_stride;          // AC1(k) or S1 of cell k
  bool simple_output_type;                  // that bit of an output cell in simple mode
  unsigned signature_base;                  // 64 fuses
  unsigned ptd_base, ptd_count;             // product-term disable; none where ptd_count is 0
  unsigned syn, ac0;                        // where has_modes
  std::array<unsigned, 6> config_lengths;   // the configuration fields after the array, in order
  unsigned config_fields;
};

const DeviceFacts& FactsOf(Device device);
const std::array<DeviceFacts, kDeviceCount>& AllDevices();  // in -g auto's order

// "16V8", "gal20v8", "GAL22V10"...: any case, "GAL" before it allowed.
std::optional<Device> ParseDevice(std::string_view text);
const char* DeviceName(Device device);  // "GAL16V8", ...
std::string PartList();                 // "16V8, 20V8, 22V10"
Device FirstDevice();                   // where -g auto begins
bool HasModes(Device device);
unsigned InputCount(Device device);   // address lines with a pin of their own
unsigned LargestCell(Device device);  // the most terms any of its cells holds, in any mode
unsigned LargestCellOfAny();          // the same over every device: -g auto's bound

}  // namespace gal

#endif
