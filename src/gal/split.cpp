// The splits of a PROM over two devices, tried in their order until one
// fits; the order is in split.h.
#include "split.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <utility>
#include <vector>

#include "verify.h"

namespace gal {

namespace {

std::vector<unsigned> BitsOf(std::uint8_t bits) {
  std::vector<unsigned> list;
  for (unsigned b = 0; b < 8; ++b)
    if ((bits >> b & 1u) != 0) list.push_back(b);
  return list;
}

// Device A's bits in the order they are tried.
std::vector<std::uint8_t> BitSplits(std::uint8_t bits) {
  const std::vector<unsigned> placed = BitsOf(bits);
  const auto n = static_cast<int>(placed.size());
  if (n < 2) return {};
  unsigned low = 0;
  for (int i = 0; i < (n + 1) / 2; ++i) low |= 1u << placed[static_cast<std::size_t>(i)];
  std::vector<std::uint8_t> others;
  for (unsigned a = 1; a < 256; ++a) {
    if ((a & ~unsigned{bits}) != 0 || a == bits || a == low || (a >> placed[0] & 1u) == 0) continue;
    others.push_back(static_cast<std::uint8_t>(a));
  }
  auto unevenness = [n](std::uint8_t a) { return std::abs(2 * std::popcount(a) - n); };
  std::stable_sort(others.begin(), others.end(),
                   [&](std::uint8_t x, std::uint8_t y) { return unevenness(x) < unevenness(y); });
  others.insert(others.begin(), static_cast<std::uint8_t>(low));
  return others;
}

// The pin file without the lines of placed bits that `bits` leaves to the
// other device.
std::vector<PinLine> PinFileFor(const Design& design, std::uint8_t bits) {
  std::vector<PinLine> kept;
  for (const PinLine& line : design.pin_file) {
    bool elsewhere = false;
    for (unsigned b = 0; b < 8; ++b) {
      const bool other = (design.bits >> b & 1u) != 0 && (bits >> b & 1u) == 0;
      if (other && !line.words.empty() && SameButCase(line.words[0], SignalName('D', b))) elsewhere = true;
    }
    if (!elsewhere) kept.push_back(line);
  }
  return kept;
}

// The function one half's cover of bit b must give: the PROM's addresses
// with line k at `side`, in the sense of the whole PROM's cover; the
// other half free.
cover::Function HalfFunction(const Design& design, const PromImage& prom, unsigned b, unsigned k,
                             unsigned side) {
  cover::Function f;
  f.lines = design.lines;
  const std::size_t points = std::size_t{1} << design.lines;
  f.on.assign((points + 63) / 64, 0);
  f.off.assign(f.on.size(), 0);
  const std::size_t end = std::min({points, prom.byte.size(), prom.defined.size()});
  for (std::size_t a = 0; a < end; ++a) {
    if (!prom.defined[a] || (a >> k & 1u) != side) continue;
    const bool one = (prom.byte[a] >> b & 1u) != 0;
    (one == design.outputs[b].active_high ? f.on : f.off)[a / 64] |= std::uint64_t{1} << (a % 64);
  }
  return f;
}

// The whole PROM's cover on one half: the terms that meet it, without
// their literal of line k.
std::vector<cover::Cube> HalfStart(const std::vector<cover::Cube>& terms, unsigned k, unsigned side) {
  const auto mask = static_cast<std::uint16_t>(1u << k);
  std::vector<cover::Cube> start;
  for (cover::Cube t : terms) {
    if ((t.care & mask) != 0 && ((t.value & mask) != 0) != (side != 0)) continue;
    t.care = static_cast<std::uint16_t>(t.care & ~mask);
    t.value = static_cast<std::uint16_t>(t.value & ~mask);
    if (std::find(start.begin(), start.end(), t) == start.end()) start.push_back(t);
  }
  return start;
}

std::optional<Split> TryLine(const Design& design, const PromImage& prom, unsigned cap, unsigned k) {
  const std::vector<unsigned> placed = BitsOf(design.bits);
  std::vector<cover::Job> jobs;
  for (unsigned side = 0; side < 2; ++side) {
    for (unsigned b : placed) {
      cover::Limits limits;
      limits.cap = cap;
      jobs.push_back(
          {HalfFunction(design, prom, b, k, side), HalfStart(design.outputs[b].terms, k, side), limits});
    }
  }
  const std::vector<cover::Cover> found = cover::MinimizeEach(jobs);
  Split split;
  split.by = Split::By::kLine;
  split.line = k;
  const auto mask = static_cast<std::uint16_t>(1u << k);
  for (unsigned side = 0; side < 2; ++side) {
    Design half = design;
    for (std::size_t i = 0; i < placed.size(); ++i) {
      cover::Cover c = found[side * placed.size() + i];
      // The other half's addresses are free: the line is never read.
      for (cover::Cube& t : c.cubes) {
        t.care = static_cast<std::uint16_t>(t.care & ~mask);
        t.value = static_cast<std::uint16_t>(t.value & ~mask);
      }
      half.outputs[placed[i]].terms = c.cubes;
      // A bound past the cap stopped the search: the terms are no minimum.
      half.outputs[placed[i]].at_least = c.lower > cap ? c.lower : 0;
      split.covers[side][placed[i]] = std::move(c);
    }
    half.enables.push_back({SignalName('A', k), side == 0, static_cast<int>(k)});
    split.half[side] = Place(std::move(half));
    if (!split.half[side].fits()) return std::nullopt;
  }
  return split;
}

// Every split in the order, the halves placed as `design` allows.
std::optional<Split> SplitInOrder(const Design& design, const PromImage& prom, unsigned cap) {
  for (std::uint8_t a : BitSplits(design.bits)) {
    Split split;
    const std::array<std::uint8_t, 2> bits{a, static_cast<std::uint8_t>(design.bits & ~a)};
    bool fits = true;
    for (unsigned side = 0; side < 2 && fits; ++side) {
      Design half = design;
      half.bits = bits[side];
      half.pin_file = PinFileFor(design, bits[side]);
      split.half[side] = Place(std::move(half));
      fits = split.half[side].fits();
    }
    if (fits) return split;
  }
  if (design.enables.size() >= 4) return std::nullopt;
  for (unsigned k = design.lines; k-- > 0;) {
    if (std::optional<Split> split = TryLine(design, prom, cap, k)) return split;
  }
  return std::nullopt;
}

}  // namespace

std::optional<Split> SplitOver(const Design& design, const PromImage& prom, unsigned cap) {
  // One pass before two: every split on one-pass devices first, then,
  // where the design allows them, the same with expanders.
  for (const bool expanders : {false, true}) {
    if (expanders && !design.expanders) break;
    Design passes = design;
    passes.expanders = expanders;
    if (std::optional<Split> split = SplitInOrder(passes, prom, cap)) return split;
  }
  return std::nullopt;
}

std::string BitsText(std::uint8_t bits) {
  const std::vector<unsigned> list = BitsOf(bits);
  const bool run = list.size() > 2 && list.back() - list.front() + 1 == list.size();
  if (run) return SignalName('D', list.front()) + " to " + SignalName('D', list.back());
  std::string text;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) text += i + 1 == list.size() ? " and " : ", ";
    text += SignalName('D', list[i]);
  }
  return text;
}

std::string SplitText(const Split& split) {
  if (split.by == Split::By::kBits) {
    return "by data bits, " + BitsText(split.half[0].design().bits) + " on A and " +
           BitsText(split.half[1].design().bits) + " on B";
  }
  const std::string line = SignalName('A', split.line);
  return "by address line " + line + ", A while it is low and B while it is high";
}

std::uint8_t ShareAt(const Split& split, unsigned half, unsigned address) {
  const std::uint8_t bits = split.half[half].design().bits;
  if (split.by == Split::By::kBits) return bits;
  return (address >> split.line & 1u) == half ? bits : 0;
}

}  // namespace gal
