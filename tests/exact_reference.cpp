#include "exact_reference.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <stdexcept>

namespace exact {

unsigned Lines(const std::string& table) {
  for (unsigned n = 0; n <= kMaxLines; ++n) {
    if (table.size() != (std::size_t{1} << n)) continue;
    for (char c : table) {
      if (c != '1' && c != '0' && c != '-') throw std::invalid_argument("table entry not 1, 0 or -");
    }
    return n;
  }
  throw std::invalid_argument("table size not a power of two up to 2^6");
}

bool Contains(const std::string& cube, unsigned point) {
  for (std::size_t line = 0; line < cube.size(); ++line) {
    char wanted = ((point >> line) & 1u) != 0 ? '1' : '0';
    if (cube[line] != '-' && cube[line] != wanted) return false;
  }
  return true;
}

namespace {

// Every point of `inner` is in `outer`, and they differ.
bool StrictlyContains(const std::string& outer, const std::string& inner) {
  if (outer == inner) return false;
  for (std::size_t line = 0; line < outer.size(); ++line) {
    if (outer[line] != '-' && outer[line] != inner[line]) return false;
  }
  return true;
}

// Base-3 digit i of `code` gives line i: 0 for '0', 1 for '1', 2 for '-'.
std::string CubeOfCode(unsigned code, unsigned lines) {
  std::string cube;
  for (unsigned line = 0; line < lines; ++line, code /= 3) cube += "01-"[code % 3];
  return cube;
}

// Looks for at most `left` more primes that cover the ON points left in
// `uncovered`, one bit per point. Any such choice holds a prime that
// covers any one given point of those, so trying in turn each prime that
// covers the point with the fewest of them passes over no choice that
// could work. One more prime covers at most `widest` of the points, which
// bounds what `left` more can do.
bool Complete(const std::vector<std::uint64_t>& covers, std::uint64_t uncovered, unsigned left,
              std::vector<std::size_t>& chosen) {
  if (uncovered == 0) return true;
  unsigned widest = 0;
  for (std::uint64_t covered : covers) {
    widest = std::max(widest, static_cast<unsigned>(std::popcount(covered & uncovered)));
  }
  if (static_cast<unsigned>(std::popcount(uncovered)) > left * widest) return false;
  std::uint64_t hardest = 0;
  unsigned fewest = 0;
  for (unsigned point = 0; point < 64; ++point) {
    std::uint64_t bit = std::uint64_t{1} << point;
    if ((uncovered & bit) == 0) continue;
    unsigned primes = 0;
    for (std::uint64_t covered : covers) primes += (covered & bit) != 0 ? 1 : 0;
    if (hardest == 0 || primes < fewest) {
      hardest = bit;
      fewest = primes;
    }
  }
  for (std::size_t p = 0; p < covers.size(); ++p) {
    if ((covers[p] & hardest) == 0) continue;
    chosen.push_back(p);
    if (Complete(covers, uncovered & ~covers[p], left - 1, chosen)) return true;
    chosen.pop_back();
  }
  return false;
}

}  // namespace

std::vector<std::string> Implicants(const std::string& table) {
  unsigned lines = Lines(table);
  unsigned codes = 1;
  for (unsigned line = 0; line < lines; ++line) codes *= 3;
  std::vector<std::string> implicants;
  for (unsigned code = 0; code < codes; ++code) {
    std::string cube = CubeOfCode(code, lines);
    bool meets_off = false;
    for (unsigned point = 0; point < table.size() && !meets_off; ++point) {
      meets_off = table[point] == '0' && Contains(cube, point);
    }
    if (!meets_off) implicants.push_back(cube);
  }
  return implicants;
}

std::vector<std::string> Primes(const std::string& table) {
  std::vector<std::string> implicants = Implicants(table);
  std::vector<std::string> primes;
  for (const std::string& cube : implicants) {
    bool inside_another = false;
    for (std::size_t i = 0; i < implicants.size() && !inside_another; ++i) {
      inside_another = StrictlyContains(implicants[i], cube);
    }
    if (!inside_another) primes.push_back(cube);
  }
  return primes;
}

Minimum MinimumCover(const std::string& table) {
  // Every cube of a minimum cover can be widened to a prime that holds
  // it, so some minimum cover is made of primes. A prime that holds no ON
  // point adds nothing to a cover and is left out.
  Lines(table);  // before any point is taken as a bit
  std::vector<std::string> primes;
  std::vector<std::uint64_t> covers;
  std::uint64_t on = 0;
  for (unsigned point = 0; point < table.size(); ++point) {
    if (table[point] == '1') on |= std::uint64_t{1} << point;
  }
  for (const std::string& prime : Primes(table)) {
    std::uint64_t covered = 0;
    for (unsigned point = 0; point < table.size(); ++point) {
      if (table[point] == '1' && Contains(prime, point)) covered |= std::uint64_t{1} << point;
    }
    if (covered == 0) continue;
    primes.push_back(prime);
    covers.push_back(covered);
  }
  // Sizes in turn from 0: the first that some choice of primes fills is
  // the minimum. One cube per ON point always fills, so this ends.
  for (unsigned size = 0;; ++size) {
    std::vector<std::size_t> chosen;
    if (!Complete(covers, on, size, chosen)) continue;
    Minimum minimum;
    minimum.size = size;
    for (std::size_t p : chosen) minimum.cover.push_back(primes[p]);
    return minimum;
  }
}

}  // namespace exact
