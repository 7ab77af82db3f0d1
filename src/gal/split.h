// A PROM that one device cannot hold, spread over two of its kind:
// device A and device B, each placed as any design is.
//
// By data bits: each device takes some of the bits, every address line.
// By an address line: each device takes every bit for half the addresses,
// its outputs three-state and enabled by that line (A while it is low, B
// while it is high) beside the user's enables, the line taking one of the
// four enable places and its own pin; each half's covers are searched
// again with the other half's addresses free, in the sense of the whole
// PROM's cover, starting from that cover with the line's literal dropped.
//
// The order, the first that fits taken: by data bits, the low half of the
// placed bits on A and the high half on B (the low one the larger where
// their count is odd); then every other split with the lowest placed bit
// on A, the most even first, among those alike by A's bits read as a
// number, smallest first; then by each address line from the highest
// down. A pin file applies to both devices; its lines for data bits a
// device does not carry are skipped there.
#ifndef VESKA_GAL_SPLIT_H
#define VESKA_GAL_SPLIT_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "cover.h"
#include "gal.h"

namespace gal {

struct PromImage;  // verify.h: the PROM's bytes

struct Split {
  enum class By { kBits, kLine };
  By by = By::kBits;
  unsigned line = 0;           // kLine: the address line that selects
  std::array<Placed, 2> half;  // A, B
  // kLine: each half's covers as searched, for their bounds; kBits: none.
  std::array<std::array<cover::Cover, 8>, 2> covers{};
};

// `design` (its covers those of the whole PROM, `prom` its bytes) over two
// devices of its kind, each half placed by Place; none where no split in
// the order fits. `cap` bounds the searches of the halves' covers: the
// most terms a cell of the device holds.
std::optional<Split> SplitOver(const Design& design, const PromImage& prom, unsigned cap);

// How the split goes, as the report says it: "by data bits, D0 to D3 on A
// and D4 to D7 on B", "by address line A7, A while it is low and B while
// it is high".
std::string SplitText(const Split& split);

// Data bits as the report names them: "D0 to D3", "D0, D2 and D5".
std::string BitsText(std::uint8_t bits);

// The data bits each device drives at `address`: the share its fuse map
// is checked against, floating for the others.
std::uint8_t ShareAt(const Split& split, unsigned half, unsigned address);

}  // namespace gal

#endif
