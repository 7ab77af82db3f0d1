// Reading a JEDEC fuse map of a GAL16V8, GAL20V8 or GAL22V10: any map in
// the transmission format as assemblers write it and device programmers
// read it back, not only this program's. Written from the device facts
// and the format alone, apart from the writer, so that a fault in one is
// not repeated in the other.
//
// What it takes: the header up to the first '*', then fields in any
// order, each a letter (or two) and its text up to the next '*', blanks
// and line ends (LF or CR LF) free between and inside them. QF (fuse
// count), QP (pin count), F (the default of the fuses no L field names),
// L (a decimal fuse address, then 0/1 digits, with any blanks and line
// ends among them, of any length), C (the fuse checksum), G (security)
// are read; N, V and every other field are skipped. STX (0x02) and ETX
// (0x03) are optional; with them, what precedes STX is ignored and the
// four hex digits after ETX are the transmission checksum (0000 being the
// dummy that needs not hold). A 22V10 map may end before the signature
// (5828 fuses instead of 5892).
#ifndef VESKA_GAL_JEDEC_IN_H
#define VESKA_GAL_JEDEC_IN_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gal.h"

namespace gal {

// Larger input is refused before it is read: a fuse map of these devices
// is some 10 KiB even written one fuse a line.
constexpr std::size_t kJedecLimit = std::size_t{1} << 20;

// A fuse map as the device holds it.
struct FuseMap {
  Device device = Device::G16V8;
  // One entry (0 or 1) a fuse, as the JEDEC digits have it (0: the
  // column is connected to the row). Always the device's full count
  // (2194, 2706, 5892); a 22V10 map without signature has it as 0s.
  std::vector<std::uint8_t> fuses;
  unsigned fuse_count = 0;                     // as the file gives it: 5828 for a 22V10 map without signature
  bool secured = false;                        // G1: the security fuse is to be programmed
  bool fuse_checksum_checked = false;          // a C field was there (and held)
  bool transmission_checksum_checked = false;  // STX..ETX with a checksum other than 0000 (and it held)
};

// The outcome of reading: the map, or why there is none (one line,
// without the final full stop, for the line after "Cannot read JEDEC
// File.").
struct JedecRead {
  std::optional<FuseMap> map;
  std::string why;
};

// Reads `text`, the whole file. `device` is the device the caller names,
// if any: the map must then be that device's (its QF, when given, that
// device's count; its QP, when given, that device's pins); without a QF
// field the device's count is taken. Without a named device the QF field
// decides (2194 GAL16V8, 2706 GAL20V8, 5892 or 5828 GAL22V10); with
// neither, the map cannot be read. Every fuse must be given by an L field
// or by the F default; a C field must hold, as must a transmission
// checksum other than 0000. Refused: input over kJedecLimit, text with no
// field, a field that does not begin with a letter, a field with no '*'
// end, STX without ETX or ETX without its checksum, an L field reaching
// past the last fuse or holding anything but 0, 1 and blanks, malformed
// numbers.
JedecRead ReadJedec(std::string_view text, std::optional<Device> device);

// The fuse checksum of the first `count` fuses: taken 8 at a time, fuse
// 8j + i as bit i of byte j, the bytes summed modulo 65536.
std::uint16_t FuseChecksum(const std::vector<std::uint8_t>& fuses, unsigned count);

}  // namespace gal

#endif
