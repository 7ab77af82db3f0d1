// PROMs of the shapes that boards use them for, generated from a seed so
// that the tests and the fit benchmark run the same images on every
// machine: colour tables, address decoders and timing (sync) PROMs of
// 32 x 8 up to 1024 x 4, and the few made to need a second pass through
// the array or a second device.
#ifndef VESKA_TESTS_BOARD_PROMS_H
#define VESKA_TESTS_BOARD_PROMS_H

#include <cstdint>
#include <string>
#include <vector>

#include "evaluator.h"

namespace boardproms {

struct BoardProm {
  std::string name;  // letters and digits, at most 8: a file name and a signature
  std::string kind;  // "colour", "decoder", "timing", ...
  unsigned lines = 0;
  unsigned width = 8;         // 4: the data in the low nibble, the high one 0
  evaluator::Image image;     // every one of the 2^lines addresses defined
  std::string Shape() const;  // "256x4"
  std::string Bytes() const;  // as a raw dump
};

// Colour lookup: the high address lines pick a bank, the low ones a pixel
// (four of them, three on a 32-entry table), pixel 0 transparent in every
// bank. Each bank is one base palette with `changes` entries replaced,
// so that 0 gives few terms and a large count a near-random table.
BoardProm ColourTable(unsigned lines, unsigned width, unsigned changes, unsigned seed);

// Address decoder: each data bit an active-low select, low over one or two
// ranges of the address space whose bounds are multiples of 2^grain, and
// some of them qualified by the lowest line (a read or write strobe).
BoardProm AddressDecoder(unsigned lines, unsigned width, unsigned grain, unsigned seed);

// Sync timing: the address a counter's value, each data bit low over
// `pulses` intervals with bounds anywhere (sync, blank, clamp), the last
// bit low only at the counter's last value (its reload).
BoardProm SyncTiming(unsigned lines, unsigned width, unsigned pulses, unsigned seed);

// The set the fit benchmark runs, in a fixed order.
std::vector<BoardProm> BenchmarkSet();

// A bit that needs a second pass on `device` ("16V8", "20V8" or "22V10")
// but no second device: D0 takes one term more than the largest cell of
// the device holds (9 on the 16V8 and 20V8, 17 on the 22V10), D1 to D3
// few; a 4-bit PROM. With `seed` the other bits change; an even seed
// stores D0 inverted, so that its complement is the smaller cover.
BoardProm NeedsExpanders(const std::string& device, unsigned seed);

// No GAL16V8 holds all eight bits of this 2048 x 8 decoder (eleven inputs
// and eight outputs are more than its pins); each half of its bits fits
// one. Seeds give other decoders of the same shape.
BoardProm SplitByBits(unsigned seed);

// No GAL22V10 holds this 256 x 8 PROM, even with expanders (its bits take
// about 18 terms each, more than the device's 120 rows together), nor its
// low or high four bits in one pass; each half of the address space (A7
// low, A7 high: 9 terms a bit) fits one in one pass. Seeds give other
// PROMs of the same shape.
BoardProm SplitByLine(unsigned seed);

}  // namespace boardproms

#endif
