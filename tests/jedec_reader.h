// A reader of JEDEC fuse maps for the GAL16V8, GAL20V8 and GAL22V10 and a
// simulator of what the read map does with combinational and three-state
// outputs, with cell pins used as inputs and with the feedback of driven
// pins, alone or beside a second map on one board, written from the device
// facts alone and apart from the program's writer, so that the tests can
// check the fuse maps the program writes against the PROM.
#ifndef VESKA_TESTS_JEDEC_READER_H
#define VESKA_TESTS_JEDEC_READER_H

#include <array>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace jedec {

enum class Device { G16V8, G20V8, G22V10 };

const char* DeviceName(Device device);  // "GAL16V8", ...
unsigned PinCount(Device device);       // 20 or 24
unsigned ColumnCount(Device device);    // of the AND array: fuse of a cell = row * ColumnCount + column

// A fuse map as its text gives it. Throws std::runtime_error from
// ReadJedec when the text is not a well-formed transmission.
struct FuseMap {
  Device device = Device::G16V8;
  std::string header;                 // the free text between STX and the first '*'
  std::optional<unsigned> pin_field;  // the value of QP, when written
  bool default_fuse = false;          // the value of F
  std::optional<bool> security;       // the value of G, when written
  std::vector<bool> fuses;            // QF entries, true = 1 (not connected)

  std::optional<unsigned> fuse_checksum_field;  // the value of C, when written
  unsigned fuse_checksum = 0;                   // recomputed from the fuses
  unsigned transmission_field = 0;              // the four digits after ETX
  unsigned transmission_checksum = 0;           // recomputed from STX to ETX

  bool FuseChecksumVerifies() const { return fuse_checksum_field == fuse_checksum; }
  bool TransmissionChecksumVerifies() const { return transmission_field == transmission_checksum; }
};

FuseMap ReadJedec(std::string_view text);

// The fuse checksum of a vector of fuses: groups of 8, the lowest fuse the
// lowest bit, summed mod 65536.
unsigned FuseChecksum(const std::vector<bool>& fuses);

// The transmission checksum of the bytes from STX to ETX, both included.
unsigned TransmissionChecksum(std::string_view from_stx_to_etx);

// The signature: its 8 bytes, most significant bit first, up to the first 0.
std::string Signature(const FuseMap& map);

// One literal of a product term, by the pin whose signal the column carries.
struct Literal {
  unsigned pin = 0;
  bool positive = true;
  bool operator==(const Literal&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Literal& literal) {
  return out << (literal.positive ? "" : "/") << "pin " << literal.pin;
}

// A row of the AND array read as a product term: `never` when it reads
// false for every input (a PTD bit off, or some signal with its complement),
// otherwise the AND of `literals` (none: true for every input).
struct Term {
  unsigned row = 0;
  bool never = false;
  bool all_connected = false;     // every column connected to the row
  std::vector<Literal> literals;  // in column order
};

// The configuration of the 16V8 and 20V8 (the 22V10 has one).
enum class Mode {
  kSimple,   // SYN 1, AC0 0: 8 terms a cell, outputs always driven
  kComplex,  // SYN 1, AC0 1: each cell's first row its output enable, 7 terms
  kSingle,   // the 22V10
};

// What an output cell does in the read configuration.
struct Cell {
  enum class Role {
    kOutput,  // combinational, driven when `enable` is true (no enable row: always)
    kInput,   // never driven; the pin is an input
  };
  unsigned pin = 0;
  unsigned index = 0;      // k, the place in fuse order
  unsigned first_row = 0;  // every row of the cell, the enable row included
  unsigned last_row = 0;
  bool type_bit = false;  // AC1 (16V8, 20V8) or S1 (22V10) as read
  Role role = Role::kInput;
  bool active_high = true;  // pin = OR of the terms, otherwise its complement
  // The first row, the output enable on the 22V10 and in complex mode,
  // for inputs too (then `never`); none in simple mode.
  std::optional<Term> enable;
  std::vector<Term> terms;           // of an output, in row order, the enable row not among them
  bool every_row_connected = false;  // every row of the cell, the enable row too, reads 0 in every column

  // An output whose enable is true for every input.
  bool AlwaysDriven() const {
    return role == Role::kOutput && (!enable || (!enable->never && enable->literals.empty()));
  }
};

// Pin levels indexed by pin number (entry 0 unused); nullopt: no level, or
// for an output pin: not driven (high impedance).
using Levels = std::array<std::optional<bool>, 25>;

// The configuration of a read map and the signals of each column. Throws
// std::runtime_error, saying why, for what a combinational design never
// needs and this reader does not simulate: the 16V8 or 20V8 with SYN 0
// (registered mode), a complex-mode cell with AC1 0, a 22V10 registered
// cell that can drive its pin, and a row of a cell that can drive its pin
// reading a column that carries no pin's level in this configuration (no
// pin in this mode, or the register of a 22V10 registered cell).
//
// A column of a cell pin carries whatever is on that pin, as the device's
// input buffer sees it: the outside's level while the cell floats, the
// cell's own output while it drives (feedback, which a design that sums
// part of an output in another cell reads as a second pass).
class Simulator {
 public:
  explicit Simulator(const FuseMap& map);

  Device device() const { return device_; }
  Mode mode() const { return mode_; }
  const std::vector<Cell>& cells() const { return cells_; }  // in pin order
  const Cell* CellAt(unsigned pin) const;
  // Pins that take a level from outside and have a column, in pin order:
  // the dedicated inputs and the pins of cells never driven that have a
  // column in this mode (on the 22V10, registered cells included, though
  // no row may read those).
  const std::vector<unsigned>& InputPins() const { return input_pins_; }
  // Pins that the rows of the cells that can drive do read (terms and
  // enables), in pin order, feedback pins among them.
  const std::vector<unsigned>& ReadPins() const { return read_pins_; }
  // Of those, the pins of cells that can drive: read back through the
  // array.
  std::vector<unsigned> FeedbackPins() const;
  // Pins of the cells that can drive, in pin order.
  std::vector<unsigned> OutputPins() const;

  // The level of each output-cell pin for these levels of the input pins:
  // driven high, driven low, or nullopt (not driven), once every feedback
  // has settled. Throws std::runtime_error, naming the pins, when a driven
  // pin does not settle: a loop through the feedback, a row that needs an
  // input `inputs` leaves out, or one that reads a cell pin that floats;
  // and when `inputs` gives a level to a pin that its cell drives.
  Levels Evaluate(const Levels& inputs) const;

 private:
  friend class Board;
  Device device_;
  Mode mode_ = Mode::kSingle;
  std::vector<Cell> cells_;
  std::vector<unsigned> input_pins_;
  std::vector<unsigned> read_pins_;
};

// Fuse maps on one board: each device's pins wired to named nets, so that
// pins of the same name on two devices are one wire. A net carries the
// level of the one device that drives it, or of the outside, or floats.
class Board {
 public:
  // The simulator must outlive the board. `pin_nets[p]` names the net of
  // pin p; a pin with no entry, or an empty one, is not connected.
  void Add(const Simulator& device, std::vector<std::string> pin_nets);

  struct Net {
    std::optional<bool> level;         // nullopt: floats, or two drivers disagree
    std::vector<std::size_t> drivers;  // the devices (in the order added) that drive it
    bool operator==(const Net&) const = default;
  };
  // Every named net once all feedback has settled, for these levels put on
  // nets from outside. Throws std::runtime_error, naming device and pin,
  // where a driven pin does not settle (a loop, a missing level, a
  // floating net read), or where the outside drives a net a device drives.
  std::map<std::string, Net> Evaluate(const std::map<std::string, bool>& outside) const;

 private:
  struct Device {
    const Simulator* simulator;
    std::vector<std::string> pin_nets;
  };
  std::vector<Device> devices_;
};

}  // namespace jedec

#endif
