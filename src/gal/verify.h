// Whether a fuse map replaces a PROM: the map simulated at every address
// the PROM defines and under every combination of the enables, each data
// pin against the PROM's bit while all enables are active and floating
// while any is not. Any map will do: this program's, one assembled from
// hand-written source, one a programmer read back from a chip.
//
// In use: ReadJedec (jedec_in.h) the file, with the device the user
// names if any; without a map, "Cannot read JEDEC File." and its why.
// Else Check the map with the pins the PROM's signals are wired to and
// the PROM's bytes, and report the Verdict: its problems, the
// differences (difference_count of them in all), the warnings; the map
// replaces the PROM where Passes().
#ifndef VESKA_GAL_VERIFY_H
#define VESKA_GAL_VERIFY_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "jedec_in.h"
#include "simulate.h"

namespace gal {

// Where the PROM's signals are on the GAL. Pin 0: none.
struct Pinout {
  struct EnableLine {
    unsigned pin = 0;
    bool active_low = true;
  };
  std::array<unsigned, 12> address_pin{};  // A0..A11: the lines in use (0: not wired; the GAL never sees it)
  std::array<unsigned, 8> data_pin{};      // D0..D7: the bits placed
  std::vector<EnableLine> enables;         // up to 4
  // Spare cells that sum part of a data bit's terms: driven only with
  // their bit, wired to nothing.
  struct ExpanderLine {
    unsigned pin = 0;
    unsigned bit = 0;  // the data bit it feeds
  };
  std::vector<ExpanderLine> expanders;
};

// The PROM the map must replace.
struct PromImage {
  std::vector<std::uint8_t> byte;  // by address, up to 4096
  std::vector<bool> defined;       // as many: whether the address holds a byte at all
  std::uint8_t bits = 0xFF;        // the data bits that go into the GAL
};

// One case where the GAL does not do what the PROM does.
struct Difference {
  unsigned address = 0;
  unsigned enables = 0;  // bit i set: enable i active (all set: the PROM drives its data)
  unsigned pin = 0;
  unsigned bit = 0;            // the data bit (D0..D7) on that pin
  Level expected = Level::kZ;  // the PROM's bit, or Z while an enable is inactive
  Level got = Level::kX;       // the GAL's pin
  friend bool operator==(const Difference&, const Difference&) = default;
};

// What makes the map unfit whatever its levels at the addresses tried.
enum class ProblemKind {
  kBadPinout,         // the pinout itself: a pin the device lacks, GND/VCC, a pin given twice,
                      // a data bit off an output cell, a bit that goes in without a pin
  kAllFusesEqual,     // a secured chip's read-back, no design
  kUndefinedMode,     // SYN 0, AC0 0
  kRegisteredMode,    // the 16V8/20V8 in registered mode
  kRegisteredCell,    // a data pin's cell registered, or a data pin reading a register
  kUndefinedCell,     // a data pin's cell in a state the device does not define
  kLoop,              // a data pin held by a loop through the feedback that does not settle
  kUnconnectedInput,  // a data pin's level depends on a pin no signal reaches
  kContention,        // a pin the PROM's side drives (an input) driven by its cell as well
};

struct Problem {
  ProblemKind kind;
  unsigned pin = 0;          // the pin it is about; 0: the map as a whole
  std::uint32_t inputs = 0;  // kUnconnectedInput: bit p for each pin it depends on
  std::string text;          // one line for the user, without the final full stop
};

// An output-cell pin that carries no data bit of the PROM but drives (or
// may drive, where its drive is not determined) in some case: the bus
// then sees it. Not a difference.
struct Warning {
  unsigned pin = 0;
  bool maybe = false;  // only "may drive": never seen to drive for certain
  std::string text;
};

struct Verdict {
  std::vector<Difference> differences;  // the first `limit` of them, by address, enables, pin
  std::uint64_t difference_count = 0;   // all of them
  bool floats_when_disabled = true;     // every data pin floats whenever an enable is inactive
  std::vector<Problem> problems;        // each once, in order of kind then pin
  std::vector<Warning> warnings;        // by pin
  bool Passes() const { return difference_count == 0 && problems.empty(); }
};

// Checks `map` against `prom` on the pins `pinout` gives. Every defined
// address is applied to the address pins (the lines without a pin are
// not seen by the GAL), under each of the 2^n combinations of the n
// enables; every other pin is left unconnected, so that whatever the map
// reads there counts as a dependence on a floating input (tried at both
// levels: a pin whose level does not change is not held against it).
// With all enables active, each data pin of a bit that goes in must
// drive the PROM's bit; with any inactive, it must float, and so must
// every expander (a difference on its pin, named by the bit it feeds). At most 16 x
// 4096 cases. Structural faults are named as problems once each, beside
// the differences they cause; a problem in the pinout stops the check
// before any case is tried. `limit` caps the differences listed, not
// those counted.
Verdict Check(const FuseMap& map, const Pinout& pinout, const PromImage& prom, std::size_t limit = 100);

// The text of a level: "0", "1", "Z", "X".
const char* LevelName(Level level);

}  // namespace gal

#endif
