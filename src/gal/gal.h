// The GAL target: where a PROM's address lines, data bits and enable
// inputs go on a GAL16V8, GAL20V8 or GAL22V10, in which mode, whether the
// covers fit, and the two files made from that: the design as source for
// the open GAL assemblers, and the JEDEC fuse map.
//
// Default pinout. Address line Ak: GAL16V8 pins 1..9, then 11 (A0..A9);
// GAL20V8 and GAL22V10 pins 1..11, then 13 (A0..A11). Data bits: 16V8
// D0..D7 on pins 12..19, 20V8 and 22V10 on pins 15..22. A line that no
// placed cover reads gets no pin, and no other signal takes its pin, so
// that a revision that stops using a line moves nothing else. The lines
// without a pin of their own (A10, A11 on the 16V8) and then the enables,
// in order, take the free dedicated input pins, lowest first, then the
// free cell pins that feed back in the mode, lowest first.
//
// Other pinouts. Signals a pin file names sit where it says; the others
// take the default pinout. When that does not fit, the inputs without a
// pin of their own may take the kept pins of the lines no cover reads,
// before the free cell pins; when that does not fit either, the outputs
// move: on the 16V8 and 20V8 to the output-only cell pins first, then to
// the other free cells, lowest pin first, in bit order; on the 22V10 the
// largest covers to the cells with the most term rows (18, 19: 16; 17,
// 20: 14; 16, 21: 12; 15, 22: 10; 14, 23: 8; ties by the lower pin),
// ties by the lower bit. With a pin file only the fewest of the outputs
// it leaves move, taken in that order; the others keep their default
// pins. The inputs without a pin then follow as above.
//
// Mode (16V8, 20V8). Simple mode (8 terms a cell, every output always
// driven) unless the design needs complex mode: enables, an input on a
// cell pin that only complex mode reads, or such a pin left spare, which
// only complex mode can switch off (where it fits; otherwise the pin
// drives, and Placement::driving names it). In complex mode each cell's
// first row is its output enable and 7 terms remain; on the 22V10 the
// enable row is apart and every cell keeps its term rows. The default
// pinout is tried in each mode the design allows before any other.
//
// Expanders. Only where no placement above fits, and the design allows
// them: an output too large for its cell may sum part of its terms in
// spare cells (cells that carry nothing and whose pin the array reads
// back: on the 16V8 and 20V8 in complex mode only, so one expander puts
// the whole device there; any 22V10 cell), each read back as one more
// term of the output: two passes through the array. Attempts are taken
// in the order above; in each the outputs that overflow go by how far,
// the furthest first, ties by the lower bit, each taking the fewest
// spare cells it needs, the largest first (ties by the lower pin), the
// last of them swapped for the smallest spare that still completes it
// (again the lower pin of cells alike).
// Where that leaves some output short on the 22V10, the attempts are
// taken again in the same order, the outputs each moves placed afresh on
// the cells they and the spares hold: those that fit a cell alone, the
// largest first (ties by the lower bit), each on the smallest cell that
// holds it (ties by the lower pin), and then the others, the largest
// first, on the largest cells left. The outputs that overflow, the
// furthest first, then share the spares: each takes the first set of
// them, by the fewest cells, then the fewest terms, then the lower pins,
// that leaves the rest a way to complete; its expanders are read the
// largest first (ties by the lower pin).
// The output keeps its first terms, as many as its cell holds beside one
// row per expander; the expanders take the rest in order, each filled
// before the next. An expander is active high, however its output is
// (the OR of its terms is the same OR, whichever level the output then
// drives), and takes the outputs' enable, so that it floats whenever its
// output does.
//
// Constants. A cover that is 0 everywhere (no terms and active high, or
// an empty term and active low) is written Dn = GND and takes no row; one
// that is 1 everywhere is Dn = VCC and takes one row, all disconnected.
// Both are active high, the only polarity the open assemblers give them.
// A term is empty when it cares about no line below `lines`: literals on
// higher lines are never written, neither as text nor as fuses.
//
// The fuse map is what the open assemblers write for the same source,
// fuse for fuse, but for two cases they leave in a state of their own:
// every cell pin that carries no output is set as an input and floats
// wherever the mode allows it; and the 22V10's AR row stays all
// connected beside a constant 1.
// Otherwise: every product-term-disable bit 1; a used cell combinational
// with its polarity, its enable row (where it has one) the AND of the
// enable literals or all disconnected; a cell used as an input AC1/S1 1,
// XOR/S0 0, every row connected; an unused cell both bits 0 and every
// row connected. Terms go into the cell's term rows in their order; rows
// no term uses stay all connected, reading false.
#ifndef VESKA_GAL_H
#define VESKA_GAL_H

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cover.h"
#include "devices.h"

namespace gal {

// Why a name cannot be a pin's name in the source (nullptr: it can): 1
// to 8 letters and digits starting with a letter, none of NC, GND, VCC,
// AR, SP, A0..A11, D0..D7 in any case.
const char* NameFault(std::string_view name);

// Names in the source are compared without regard to case, as the open
// assemblers compare them.
std::string Upper(std::string_view text);
bool SameButCase(std::string_view a, std::string_view b);

// A signal's name from its letter and number: "A10", "D3".
std::string SignalName(char letter, unsigned number);

// One data bit's equation: active_high means pin = OR of the terms
// (the cover of the 1s), otherwise pin = NOT (OR of the terms).
struct Output {
  bool active_high = true;
  std::vector<cover::Cube> terms;
  // Nonzero where the search stopped short: no cover takes fewer terms,
  // and these terms are no minimum.
  unsigned at_least = 0;
};

// An output as it is written: a constant, or terms on lines below the
// PROM's `lines` only (see Constants above).
struct Written {
  enum class Kind { kGnd, kVcc, kTerms };
  Kind kind = Kind::kGnd;
  bool active_high = true;
  std::vector<cover::Cube> terms;  // kTerms only; care and value within the lines
};

struct Enable {
  std::string name;
  bool active_low = true;
  // An address line that enables the outputs, as it does where a PROM is
  // spread over two devices by that line: the enable takes the line's own
  // pin and its name in a pin file. -1: an enable input of its own.
  int line = -1;
  friend bool operator==(const Enable&, const Enable&) = default;
};

// One line of a pin file: its number in the file and its words.
struct PinLine {
  unsigned line = 0;
  std::vector<std::string> words;
};

// A pin file's text as its lines of words: a UTF-8 byte-order mark at
// the start is skipped, '#' starts a comment, blanks and tabs separate
// words, CRs are dropped, lines without a word skipped; a pin number's
// leading zeros are dropped ("012" is "12").
std::vector<PinLine> ParsePinFile(std::string_view text);

struct Design {
  Device device = Device::G16V8;
  unsigned lines = 0;               // address lines of the PROM, 0 to 12
  std::array<Output, 8> outputs;    // D0 to D7
  std::uint8_t bits = 0xFF;         // the data bits that go into the GAL
  std::vector<Enable> enables{};    // up to 4, all active for the outputs to drive
  std::vector<PinLine> pin_file{};  // assignments: SIGNAL PIN [NAME]
  bool expanders = false;           // spare cells may take part of an output's terms
};

// Where each part of the design goes, and whether it fits. Pin 0: none.
struct Placement {
  std::array<unsigned, 12> address_pin{};  // A0..A11; 0 when unused or left without a pin
  std::array<unsigned, 8> data_pin{};      // D0..D7; 0 when --bits leaves it out
  std::array<unsigned, 4> enable_pin{};
  std::array<std::string, 12> address_name;
  std::array<std::string, 8> data_name;
  std::array<std::string, 4> enable_name;
  std::array<unsigned, 8> capacity{};  // terms the cell of D0..D7 holds
  std::array<unsigned, 8> rows{};      // term rows D0..D7 takes: a constant 0 (GND) or 1 (VCC)
  std::array<Written, 8> written{};    // D0..D7 as the writers put them into their rows, before
                                       // their expanders' rows
  // A spare cell that sums part of an output's terms, read back by the
  // output's cell as one more term; its pin is wired to nothing.
  struct Expander {
    unsigned pin = 0;
    unsigned bit = 0;       // the data bit it feeds
    unsigned capacity = 0;  // terms its cell holds
    std::string name;  // its pin's name in the source, one no other pin has
    std::vector<cover::Cube> terms;
  };
  std::vector<Expander> expanders;  // by the bit they feed, then in the order its rows read them
  std::uint16_t used_lines = 0;        // lines some placed cover reads
  Mode mode = Mode::kSimple;
  bool default_pinout = true;
  // Output-cell pins that carry nothing yet drive: in simple mode they
  // cannot be inputs, and complex mode does not fit.
  std::vector<unsigned> driving;
  // The own pins of lines no cover reads that carry another input
  // because the design does not fit otherwise.
  struct Lent {
    unsigned line;
    unsigned pin;
    std::string carries;  // the input's name
  };
  std::vector<Lent> lent;
  // With a pin file: the data bits it leaves that are off their default
  // pins, the fewest that make the design fit.
  std::vector<unsigned> moved;
  // Where a placed data bit has no pin: why ("no cell left", "pin 15
  // carries A4").
  std::array<std::string, 8> no_cell;
  // Complex mode for no reason but the spare cells: the source then
  // writes its outputs three-state, so that the assemblers take it too.
  bool complex_for_spares = false;
  bool lines_fit = false;  // every input that needs a pin has one
  bool fits = false;       // lines_fit, and every cover fits its cell (with its expanders)
  // A pin file line that cannot be honoured (its number; 0: the file as a
  // whole), or why the design does not fit; empty when it fits.
  bool pin_file_fault = false;
  unsigned fault_line = 0;
  std::string why;
  // Where no pinout fits: the signals as near a fit as they go, each data
  // bit that cannot be placed on the largest cell left for it, for the
  // report; `why` above is its own. The pins above stay the default ones.
  std::shared_ptr<const Placement> nearest;
};

// A design on its device: the design and where each part of it goes,
// made only by the placement, so that the report and both writers read
// one design's own placement and none of them places it again.
class Placed {
 public:
  Placed() = default;  // nothing placed: it does not fit
  const Design& design() const { return design_; }
  const Placement& placement() const { return placement_; }
  bool fits() const { return placement_.fits; }

  // The design with a pin file that cannot be read; `why` completes "it".
  static Placed PinFileUnreadable(Design design, std::string why);

 private:
  friend Placed Place(Design design);
  Placed(Design design, Placement placement) : design_(std::move(design)), placement_(std::move(placement)) {}
  Design design_;
  Placement placement_;
};

Placed Place(Design design);

// Why a placed design is refused, as one sentence naming its device:
// "GAL16V8 does not fit: ...", "GAL16V8 cannot use the pin file: ...".
std::string Refusal(const Placed& placed);

// -g auto: the design placed on each device in turn, smallest first,
// until one fits; where none does and the design allows expanders, each
// in turn again with them, and `refusals` says why each refuses one pass.
// Where none fits, the largest that can honour the pin file stands for
// them all, and where none can, the largest; `refusals` says why each of
// the others is refused.
struct Choice {
  Placed placed;
  std::vector<std::string> refusals;
};
Choice PlaceOnFirstThatFits(Design design);

// The design as source text, lines ending in LF alone: the device, the
// signature, the pins on two lines, one equation per placed data bit
// (terms in the order of their rows, a term a line, each line after the
// first beginning with '+'; with enables `Dn.T = ...` then `Dn.E = ...`),
// then DESCRIPTION and `description` (its CRs dropped, an LF added if it
// lacks one). `signature` is cut to 8 characters. Empty when the design
// does not fit.
std::string SourceText(const Placed& placed, std::string_view signature, std::string_view description);

// The JEDEC fuse map, lines ending in CR LF, from STX to the transmission
// checksum and its line end: STX, the header, *QF, *QP, *F0, *G0, an *L
// field for each array row holding a disconnected fuse, the configuration
// fields, *C, a line '*', ETX and the checksum, both sums in lower-case
// hex. `header` is free text, its lines separated by LF; any '*', STX,
// ETX or CR in it is dropped, as the format allows none of them there.
// `signature` is cut to 8 characters. Empty when the design does not fit.
std::string JedecText(const Placed& placed, std::string_view signature, std::string_view header);

}  // namespace gal

#endif
