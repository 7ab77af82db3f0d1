// The GAL target: which pins and output cells a PROM's eight data bits
// take on a GAL16V8, GAL20V8 or GAL22V10 with combinational outputs,
// whether its covers fit, and the two files made from that: the design
// as source for the open GAL assemblers, and the JEDEC fuse map.
#ifndef VESKA_GAL_H
#define VESKA_GAL_H

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cover.h"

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
  unsigned lines = 0;                 // address lines of the PROM, 0 to 12
  std::array<Output, 8> outputs;      // D0 to D7
};

// Where each part of the design goes, and whether it fits.
struct Placement {
  std::array<unsigned, 12> address_pin{};  // pin of A0..A(lines-1); 0 past lines or when they do not fit
  std::array<unsigned, 8> data_pin{};      // pin of D0..D7
  std::array<unsigned, 8> capacity{};      // terms the cell of D0..D7 holds
  bool lines_fit = false;                  // lines <= InputCount
  bool fits = false;                       // lines_fit and every cover fits its cell
};

Placement Place(const Design& design);

// The design as source text, lines ending in LF alone. `signature` is cut
// to 8 characters; `description` follows the DESCRIPTION line.
std::string SourceText(const Design& design, const Placement& placement, std::string_view signature,
                       std::string_view description);

// The JEDEC fuse map, lines ending in CR LF, from STX to the transmission
// checksum. `header` is the free text after STX (no '*', STX or ETX).
std::string JedecText(const Design& design, const Placement& placement, std::string_view signature,
                      std::string_view header);

}  // namespace gal

#endif
