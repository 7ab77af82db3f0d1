// The integer types, the limits of a PROM and of a name, and the error
// codes: what every layer shares, from the platform up.
#ifndef VESKA_BASICS_H
#define VESKA_BASICS_H

#include <climits>
#include <cstdint>

using FlgTyp = std::uint8_t;   // flags (0 or 1) and the output sense
using IntTyp = std::uint16_t;  // counts, indices, addresses, masks
using LdxTyp = std::uint32_t;  // addresses while reading, long counters, heap amounts

constexpr unsigned kMaxLines = 12;                  // address lines of the largest PROM
constexpr LdxTyp kPromSize = LdxTyp{1} << kMaxLines;  // its words: "4k X 8"
constexpr IntTyp kDefined = 0x00FF;                 // PROM.DC of a defined address: all eight bits

// A name is taken whole up to the system's path limit (its terminator
// included); a longer one could not be opened.
constexpr unsigned kNameLength = PATH_MAX - 1;     // characters of the argument kept in Filename
constexpr unsigned kNameBuffer = kNameLength + 5;  // Filename, an extension of up to four, the terminator
constexpr unsigned kTimeBuffer = 51;               // a time text of 20 characters, with room

// The exit status of a wrong form of an option, as command-line tools
// give it.
constexpr int kWrongForm = 2;

// The exit status of each failure; Error's table gives each its message.
enum ErrTyp : IntTyp {
  kOutOfMemory = 100,
  kCannotOpenProm = 101,
  kNotAPromFile = 102,
  kUnexpectedEnd = 103,
  kChecksumError = 104,
  kPromTooLarge = 105,
  kCannotCreatePld = 106,
  kCannotCreateSi = 107,
  kCannotWritePld = 108,
  kCannotWriteSi = 109,
  kDoesNotFit = 110,      // -g only
  kCannotWriteGal = 111,  // -g only
  kCannotWriteJed = 112,  // -g only
  kCannotUsePinFile = 113,  // -g --pins only
  kJedecDiffers = 114,      // --verify only
  kCannotReadJed = 115,     // --verify only
  kCannotWriteSvg = 116,    // -g --svg only
};

#endif
