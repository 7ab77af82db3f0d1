// A bit's cells form a chain: the cells that hold a larger cover hold
// every smaller one. Taking the largest covers first, each on the
// smallest cell that holds it, fits as many bits as any matching can.
#include "account.h"

#include <algorithm>
#include <numeric>

namespace gal::account {

namespace {

constexpr std::size_t kNone = ~std::size_t{0};

struct Matching {
  std::vector<std::size_t> cell;  // of each bit, kNone: none
  unsigned fitted = 0;
  std::vector<unsigned> left;  // the capacities the bits that do not fit have, largest first; 0: none
};

Matching Run(const std::vector<Bit>& bits, const std::vector<Cell>& cells, bool own_first) {
  std::vector<std::size_t> order(bits.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return bits[a].terms > bits[b].terms; });
  Matching m;
  m.cell.assign(bits.size(), kNone);
  std::vector<bool> taken(cells.size());
  auto holds = [&](std::size_t i, std::size_t k) { return cells[k].capacity >= bits[i].terms; };
  if (own_first) {
    for (std::size_t i : order)
      for (std::size_t k = 0; k < cells.size(); ++k)
        if (!taken[k] && cells[k].pin == bits[i].own_pin && holds(i, k)) {
          m.cell[i] = k;
          taken[k] = true;
        }
  }
  // The free cell for bit i: the smallest that holds it, or else the
  // largest; among cells alike, its own pin.
  auto pick = [&](std::size_t i, bool holding) {
    std::size_t best = kNone;
    for (std::size_t k = 0; k < cells.size(); ++k) {
      if (taken[k] || (holding && !holds(i, k))) continue;
      const unsigned here = cells[k].capacity;
      const bool better =
          best == kNone || (holding ? here < cells[best].capacity : here > cells[best].capacity);
      const bool alike = best != kNone && here == cells[best].capacity;
      if (better || (alike && cells[k].pin == bits[i].own_pin)) best = k;
    }
    if (best != kNone) {
      m.cell[i] = best;
      taken[best] = true;
    }
    return best;
  };
  for (std::size_t i : order)
    if (m.cell[i] == kNone) pick(i, true);
  for (std::size_t i = 0; i < bits.size(); ++i) m.fitted += m.cell[i] != kNone ? 1u : 0u;
  // The others on the largest cells left, the largest covers first.
  for (std::size_t i : order) {
    if (m.cell[i] != kNone) continue;
    const std::size_t k = pick(i, false);
    m.left.push_back(k == kNone ? 0 : cells[k].capacity);
  }
  return m;
}

// Every bit that does not fit, though a cell could hold it alone, finds
// each cell that could taken by a cover at least as large: the account's
// words say so.
bool CrowdedOut(const std::vector<Bit>& bits, const std::vector<Cell>& cells, const Matching& m) {
  unsigned largest = 0;
  for (const Cell& c : cells) largest = std::max(largest, c.capacity);
  for (std::size_t i = 0; i < bits.size(); ++i) {
    const bool fits = m.cell[i] != kNone && cells[m.cell[i]].capacity >= bits[i].terms;
    if (fits || bits[i].terms > largest) continue;
    for (std::size_t k = 0; k < cells.size(); ++k) {
      if (cells[k].capacity < bits[i].terms) continue;
      const auto holder = std::find(m.cell.begin(), m.cell.end(), k);
      if (holder == m.cell.end() ||
          bits[static_cast<std::size_t>(holder - m.cell.begin())].terms < bits[i].terms)
        return false;
    }
  }
  return true;
}

}  // namespace

std::vector<unsigned> Match(const std::vector<Bit>& bits, const std::vector<Cell>& cells) {
  const Matching plain = Run(bits, cells, false);
  const Matching own = Run(bits, cells, true);
  const bool keep = own.fitted == plain.fitted && own.left == plain.left && CrowdedOut(bits, cells, own);
  const Matching& m = keep ? own : plain;
  std::vector<unsigned> pins;
  for (std::size_t k : m.cell) pins.push_back(k == kNone ? 0 : cells[k].pin);
  return pins;
}

std::string Listed(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
    text += names[i];
  }
  return text;
}

std::string CountWord(unsigned n) {
  static const char* const kWords[] = {"no",    "one",   "two",  "three", "four",   "five",  "six",
                                       "seven", "eight", "nine", "ten",   "eleven", "twelve"};
  return n < std::size(kWords) ? kWords[n] : std::to_string(n);
}

}  // namespace gal::account
