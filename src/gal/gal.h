// The GAL target: which pins and output cells a PROM's eight data bits
// take on a GAL16V8, GAL20V8 or GAL22V10 with combinational outputs,
// whether its covers fit, and the two files made from that: the design
// as source for the open GAL assemblers, and the JEDEC fuse map.
//
// Pins. Address line Ak: GAL16V8 pins 1..9, then 11 (A0..A9); GAL20V8
// and GAL22V10 pins 1..11, then 13 (A0..A11). Input pins past the PROM's
// lines are NC, and so are pins 14 and 23 of the 20V8. Data bits: 16V8
// D0..D7 on pins 12..19, 20V8 on pins 15..22. On the 22V10 the largest
// covers take the cells with the most term rows: cells ranked by rows,
// most first, ties by lower pin (18, 19: 16; 17, 20: 14; 16, 21: 12;
// 15, 22: 10; 14, 23: 8), data bits ranked by the rows they take, most
// first, ties by lower bit; the i-th bit gets the i-th cell, and the two
// cells left over are NC.
//
// Constants. A cover that is 0 everywhere (no terms and active high, or
// an empty term and active low) is written Dn = GND and takes no row; one
// that is 1 everywhere (no terms and active low, or an empty term and
// active high) is Dn = VCC and takes one row, all disconnected. Both are
// active high, the only polarity the open assemblers give them. A term is
// empty when it cares about no line below `lines`: literals on higher
// lines are never written, neither as text nor as fuses.
//
// Fit. The lines fit when lines <= InputCount; the design fits when they
// do and every output's rows are at most its cell's capacity: 8 terms on
// the 16V8 and 20V8 (simple mode), the cell's term rows on the 22V10.
//
// The fuse map is what the open assemblers write for the same source,
// fuse for fuse: simple mode on the 16V8 and 20V8 (SYN 1, AC0 0, AC1 0,
// every product-term-disable bit 1); on the 22V10 every used cell
// combinational (S1 1) with its enable row all disconnected (always
// driven), AR and SP rows all connected, unused cells all connected with
// S0 = S1 = 0. Terms go into the cell's rows in their order, from its
// first term row; rows no term uses stay all connected, reading false.
#ifndef VESKA_GAL_H
#define VESKA_GAL_H

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cover/cover.h"

namespace gal {

enum class Device { G16V8, G20V8, G22V10 };

// "16V8", "gal20v8", "GAL22V10"...: any case, "GAL" before it allowed.
std::optional<Device> ParseDevice(std::string_view text);
const char* DeviceName(Device device);  // "GAL16V8", ...
unsigned InputCount(Device device);     // address lines the device takes

// One data bit's equation: active_high means pin = OR of the terms
// (the cover of the 1s), otherwise pin = NOT (OR of the terms).
struct Output {
  bool active_high = true;
  std::vector<cover::Cube> terms;
};

struct Design {
  Device device = Device::G16V8;
  unsigned lines = 0;             // address lines of the PROM, 0 to 12
  std::array<Output, 8> outputs;  // D0 to D7
};

// Where each part of the design goes, and whether it fits.
struct Placement {
  std::array<unsigned, 12> address_pin{};  // pin of A0..A(lines-1); all 0 when the lines do not fit
  std::array<unsigned, 8> data_pin{};      // pin of D0..D7
  std::array<unsigned, 8> capacity{};      // terms the cell of D0..D7 holds
  bool lines_fit = false;                  // lines <= InputCount
  bool fits = false;                       // lines_fit and every cover fits its cell
  std::array<unsigned, 8> rows{};          // term rows D0..D7 takes: a constant 0 (GND) or 1 (VCC)
};

Placement Place(const Design& design);

// The design as source text, lines ending in LF alone: the device, the
// signature, the pins on two lines, one equation per data bit (terms in
// the order of their rows, a term a line, each line after the first
// beginning with '+'), then DESCRIPTION and `description` (its CRs
// dropped, an LF added if it lacks one). `signature` is cut to 8
// characters. Empty when the placement does not fit.
std::string SourceText(const Design& design, const Placement& placement, std::string_view signature,
                       std::string_view description);

// The JEDEC fuse map, lines ending in CR LF, from STX to the transmission
// checksum and its line end: STX, the header, *QF, *QP, *F0, *G0, an *L
// field for each array row holding a disconnected fuse, the configuration
// fields, *C, a line '*', ETX and the checksum, both sums in lower-case
// hex. `header` is free text, its lines separated by LF; any '*', STX,
// ETX or CR in it is dropped, as the format allows none of them there.
// `signature` is cut to 8 characters. Empty when the placement does not
// fit.
std::string JedecText(const Design& design, const Placement& placement, std::string_view signature,
                      std::string_view header);

}  // namespace gal

#endif
