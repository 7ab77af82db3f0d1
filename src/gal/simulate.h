// What a GAL16V8, GAL20V8 or GAL22V10 does with a fuse map: each output
// cell's configuration read from the fuses, and the level of every pin
// for the levels driven onto the pins from outside. Written from the
// device facts alone, apart from the writer, so that the two can check
// each other.
//
// The model is three-valued with high impedance: a pin is 0, 1, Z (no
// one drives it) or X (not determined). X comes from what the array
// reads but no one sets: a pin that nothing drives (it floats, and a CMOS
// input then takes any level), a register's state, a cell in a state the
// device does not define, a pin driven from both sides, or a loop through
// the feedback that does not settle. Evaluate says which, per pin. A row
// that reads a signal and its complement is false whatever the signal,
// so the unused rows (every column connected) never make a pin X.
#ifndef VESKA_GAL_SIMULATE_H
#define VESKA_GAL_SIMULATE_H

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "gal.h"
#include "jedec_in.h"

namespace gal {

constexpr unsigned kMaxPins = 24;  // the largest package; arrays by pin number have one more

// A pin's level: driven low or high, floating (no one drives it), or not
// determined by what is known.
enum class Level : std::uint8_t { k0, k1, kZ, kX };

// The 16V8/20V8's modes from SYN and AC0, and the 22V10's one.
enum class MapMode {
  kSimple,      // SYN 1, AC0 0
  kComplex,     // SYN 1, AC0 1
  kRegistered,  // SYN 0, AC0 1
  kUndefined,   // SYN 0, AC0 0: no mode of the device
  kSingle,      // the 22V10
};
const char* ModeName(MapMode mode);  // "simple mode", ..., "22V10"

enum class CellKind {
  kCombinational,  // drives the OR of its terms in its polarity while enabled
  kRegistered,     // drives a flip-flop's state: the 22V10 with S1 0, AC1 0 in registered mode
  kInput,          // never drives: AC1 1 in simple mode
  kUndefined,      // AC1 0 in complex mode, any cell in the undefined mode
};

// One output cell as its fuses set it.
struct Cell {
  unsigned index = 0;  // its place in fuse order (k)
  unsigned pin = 0;
  CellKind kind = CellKind::kUndefined;
  bool active_high = false;            // XOR / S0 1: pin = OR of the terms
  std::optional<unsigned> enable_row;  // the row that enables it; none: always (simple mode), or
                                       // the /OE pin (registered cells in registered mode)
  unsigned first_term = 0;             // its term rows: first_term .. first_term + terms - 1
  unsigned terms = 0;
  int column = -1;                      // the array's true column of its pin in this mode; -1: none
  bool feedback_from_register = false;  // the column reads the flip-flop, not the pin
};

// The device as the map sets it. Rows are kept as masks of connected
// columns (bit c: column c is in the product).
struct Model {
  Device device = Device::G16V8;
  MapMode mode = MapMode::kSimple;
  unsigned pins = 20;
  unsigned gnd = 10, vcc = 20;
  unsigned columns = 32;
  unsigned clock_pin = 0;                  // registered mode: the clock; 0 otherwise
  unsigned output_enable_pin = 0;          // registered mode: /OE of the registered cells; 0 otherwise
  std::vector<Cell> cells;                 // in fuse order
  std::array<int, kMaxPins + 1> column{};  // true column of each pin (index: pin number); -1: not read
  std::vector<std::uint64_t> row_mask;     // connected columns of each row
  std::vector<bool> row_live;              // takes part (PTD on) and reads no signal beside its complement
  std::uint32_t read_pins = 0;             // bit p: a live row of a cell that can drive reads pin p
  bool secured = false;
  bool all_fuses_equal = false;  // every fuse outside the signature the same: a secured chip's read-back

  // The cell of `pin`, or nullptr where the pin has none.
  const Cell* CellOf(unsigned pin) const;
};

// The model of a map read by ReadJedec.
Model BuildModel(const FuseMap& map);

// Whether every fuse of the map outside the signature holds the same
// value, as a secured chip reads back: such a map says nothing of the
// logic. BuildModel sets Model::all_fuses_equal from it.
bool AllFusesEqual(const FuseMap& map);

// Whether a cell drives its pin.
enum class Drive : std::uint8_t { kNo, kYes, kMaybe };

// One pin after the array has settled. For X, the flags say why (more
// than one may hold); they are all clear for 0, 1 and Z.
struct PinState {
  Level level = Level::kZ;
  Drive drive = Drive::kNo;    // its cell's drive; kNo for pins without a cell
  std::uint32_t floating = 0;  // bit p: the level may depend on pin p, which no one drives
  bool loop = false;           // a loop through the feedback that does not settle
  bool registered = false;     // a flip-flop's state
  bool undefined = false;      // a cell in a state the device does not define
  bool contention = false;     // driven from outside and by its cell (or by a cell it reads)
};

// Levels by pin number (index 0 unused).
using PinLevels = std::array<Level, kMaxPins + 1>;
using PinStates = std::array<PinState, kMaxPins + 1>;

// Every pin's state when `outside` drives the pins it gives 0 or 1 (Z or
// X: nothing from outside). The feedback is iterated to its fixed point;
// an X that comes from pins no one drives is tried with those pins at
// both levels (up to 10 of them), so that a pin is X only where its level
// does depend on them, or on a loop, a register, an undefined cell, a
// contention. With up to 4 such pins every combination is tried and the
// flags name every reason; with more, the trying stops once each X is
// known to stay, and the flags name at least one. GND and VCC come back
// Z. Deterministic, and pure: the same model and levels, the same states.
PinStates Evaluate(const Model& model, const PinLevels& outside);

}  // namespace gal

#endif
