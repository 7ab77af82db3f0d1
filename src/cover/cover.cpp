// Minimum covers of one output: every prime of the function, then a
// covering search that picks the fewest of them (search.h).
//
// Method. The primes come from one walk over the sets D of free lines,
// each D once (adding lines in ascending order), carrying the bit set
// I_D of points whose D-cube (the cube through the point that leaves the
// lines of D free) meets no OFF point: I_{D+i} = I_D AND I_D seen across
// line i. A D-cube in I_D is prime when no I_{D+i} holds it. The walk
// leaves out any D whose implicants hold no ON point, for their wider
// cubes hold none either. Primes that hold no ON point are dropped, and
// each prime becomes a column over the ON points it holds, weighted by
// its literals. Where the primes would take too much memory, the columns
// are the primes reached by widening the ON points and the given cover
// instead, and the only bound is the one cube that an ON point needs.
// Up to 8 lines, the line swaps and complements that leave ON and OFF
// as they are go to the search as maps of its rows and columns. The
// result is never larger than the given cover, which is widened and
// returned where the search did worse.
//
// Layout. A truth table is a bit set, point a at bit a % 64 of word
// a / 64: lines 0 to 5 select the bit inside a word, lines 6 to 11 the
// word, so seeing a set across a line is a shift within words or a swap
// of words. The walk keeps its bit sets for each depth in one array.
#include "cover.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstddef>
#include <tuple>

#include "search.h"

namespace cover {
namespace {

using Word = std::uint64_t;

constexpr unsigned kMaxWords = (1u << kMaxLines) / 64;

// The points with line i set, for the lines inside a word.
constexpr Word kLine[6] = {0xAAAAAAAAAAAAAAAAull, 0xCCCCCCCCCCCCCCCCull, 0xF0F0F0F0F0F0F0F0ull,
                           0xFF00FF00FF00FF00ull, 0xFFFF0000FFFF0000ull, 0xFFFFFFFF00000000ull};

// Exact search runs to its end up to this many lines; above, it has a
// budget of work units (see search::Budget; bench/cover_bench.cpp gives
// their time). On 12 lines the budget pays where the covers keep
// shrinking: ten times the first look's still takes terms off the heavy
// images. The complete search stops too, unproven, at a safety limit
// that the functions it cannot prove soon reach, symmetric ones with
// free points, most of all: their many equal covers make the last term
// of a proof cost minutes, for a cover the search most often has
// already.
constexpr unsigned kAlwaysExactLines = 8;
constexpr std::uint64_t kBudgetUnits = 100'000'000;
constexpr std::uint64_t kCompleteUnits = 10'000'000;
constexpr std::uint64_t kFirstLookShare = 10;

// Caps on the primes and on the points they hold, summed: what the
// search's arrays may take, well below the program's memory bound.
constexpr std::size_t kMaxPrimes = std::size_t{1} << 15;
constexpr std::size_t kMaxHeld = std::size_t{1} << 18;

struct Table {
  unsigned lines = 0;
  unsigned words = 1;
  Word last = 0;  // the points of the last word that exist
  std::array<Word, kMaxWords> on{};
  std::array<Word, kMaxWords> off{};

  explicit Table(const Function& f) : lines(f.lines) {
    unsigned points = 1u << lines;
    words = (points + 63) / 64;
    last = points >= 64 ? ~Word{0} : (Word{1} << points) - 1;
    for (unsigned w = 0; w < words && w < f.on.size(); ++w) on[w] = f.on[w];
    for (unsigned w = 0; w < words && w < f.off.size(); ++w) off[w] = f.off[w];
    on[words - 1] &= last;
    off[words - 1] &= last;
  }
  unsigned Full() const { return (1u << lines) - 1; }
};

// Calls visit(w, mask) for each word w that the cube meets, mask being
// its points in that word.
template <typename Visit>
void ForEachWord(const Table& t, Cube c, Visit visit) {
  Word mask = t.last;
  for (unsigned i = 0; i < 6 && i < t.lines; ++i) {
    if ((c.care >> i & 1u) != 0) mask &= (c.value >> i & 1u) != 0 ? kLine[i] : ~kLine[i];
  }
  unsigned high_care = (c.care >> 6) & (t.words - 1);
  unsigned high_value = (c.value >> 6) & high_care;
  unsigned free = (t.words - 1) & ~high_care;
  // Every subset of the free word lines, the lowest first.
  for (unsigned sub = 0;; sub = (sub - free) & free) {
    if (!visit(high_value | sub, mask)) return;
    if (sub == free) return;
  }
}

bool MeetsOff(const Table& t, Cube c) {
  bool meets = false;
  ForEachWord(t, c, [&](unsigned w, Word mask) {
    meets = (t.off[w] & mask) != 0;
    return !meets;
  });
  return meets;
}

// The cube widened to a prime: each line in the order given is freed
// when the wider cube still meets no OFF point. One pass is enough: a
// line that could not be freed cannot be freed from a wider cube either.
Cube Widen(const Table& t, Cube c, bool downward) {
  for (unsigned k = 0; k < t.lines; ++k) {
    unsigned i = downward ? t.lines - 1 - k : k;
    auto bit = static_cast<std::uint16_t>(1u << i);
    if ((c.care & bit) == 0) continue;
    Cube wider{static_cast<std::uint16_t>(c.value & ~bit), static_cast<std::uint16_t>(c.care & ~bit)};
    if (!MeetsOff(t, wider)) c = wider;
  }
  return c;
}

// The walk over the sets of free lines. A set that is the same on every
// D-cube needs only the words whose lines of D above 5 are 0, and the
// walk keeps just those, packed: packed word k stands for the word whose
// lines above 5 outside D, in ascending order, take the bits of k. Seeing
// such a set across a line above 5 outside D is then a swap of packed
// words, and that line joining D halves the set.
class PrimeWalk {
 public:
  explicit PrimeWalk(const Table& t) : t_(t), level_(std::size_t{t.lines + 1} * (t.lines + 2) * t.words, 0) {}

  // False when the primes pass the caps.
  bool Run(std::vector<Cube>& primes) {
    primes_ = &primes;
    Word* implicants = Slot(0, 0);
    Word* touching = Slot(0, 1);
    for (unsigned w = 0; w < t_.words; ++w) {
      implicants[w] = ~t_.off[w];
      touching[w] = t_.on[w];
    }
    implicants[t_.words - 1] &= t_.last;
    return Visit(0, 0, implicants, t_.words);
  }

 private:
  // Depth d keeps the packed points whose D-cube holds an ON point in
  // slot 1 and I_{D+i} in slot 2 + i; slot 0 holds I_D where D's last
  // line is above 5 (else I_D is a slot of the depth before).
  Word* Slot(unsigned depth, unsigned slot) {
    return &level_[(std::size_t{depth} * (t_.lines + 2) + slot) * t_.words];
  }

  // The packed bit of line i > 5 outside D.
  unsigned PackedBit(unsigned free, unsigned i) const {
    unsigned below = ~(free >> 6) & ((1u << (i - 6)) - 1);
    unsigned n = 0;
    for (; below != 0; below &= below - 1) ++n;
    return n;
  }

  // The word that packed word k stands for.
  unsigned Unpack(unsigned free, unsigned k) const {
    unsigned w = 0;
    for (unsigned line = 0; line + 6 < t_.lines && k != 0; ++line) {
      if ((free >> (line + 6) & 1u) != 0) continue;
      w |= (k & 1u) << line;
      k >>= 1;
    }
    return w;
  }

  // `implicants` is I_D, `size` words long.
  bool Visit(unsigned free, unsigned depth, const Word* implicants, unsigned size) {
    std::array<Word, kMaxWords> wider;
    Extend(free, depth, implicants, size, wider.data());
    if (!TakePrimes(free, depth, implicants, wider.data(), size)) return false;
    return Descend(free, depth, size);
  }

  // I_{D+i} for each line i outside D, into slot 2 + i, and into `wider`
  // the points of any: those are not primes of D's width.
  void Extend(unsigned free, unsigned depth, const Word* implicants, unsigned size, Word* wider) {
    std::fill(wider, wider + size, 0);
    for (unsigned i = 0; i < t_.lines; ++i) {
      if ((free >> i & 1u) != 0) continue;
      Word* next = Slot(depth, 2 + i);
      if (i < 6) {
        unsigned s = 1u << i;
        for (unsigned k = 0; k < size; ++k) {
          Word v = implicants[k];
          next[k] = v & (((v >> s) & ~kLine[i]) | ((v << s) & kLine[i]));
          wider[k] |= next[k];
        }
      } else {
        // Packed words k and k + flip, for k with that bit 0, are partners.
        unsigned flip = 1u << PackedBit(free, i);
        for (unsigned base = 0; base < size; base += 2 * flip) {
          for (unsigned k = base; k < base + flip; ++k) {
            Word both = implicants[k] & implicants[k + flip];
            next[k] = next[k + flip] = both;
            wider[k] |= both;
            wider[k + flip] |= both;
          }
        }
      }
    }
  }

  // The primes of D's width: the implicants that no wider one holds and
  // whose D-cube holds an ON point. False when they pass the cap.
  bool TakePrimes(unsigned free, unsigned depth, const Word* implicants, const Word* wider, unsigned size) {
    const Word* touching = Slot(depth, 1);
    // One point of each D-cube stands for it: the one with D's lines 0.
    Word anchor = t_.last;
    for (unsigned i = 0; i < 6 && i < t_.lines; ++i) {
      if ((free >> i & 1u) != 0) anchor &= ~kLine[i];
    }
    auto care = static_cast<std::uint16_t>(t_.Full() & ~free);
    for (unsigned k = 0; k < size; ++k) {
      Word p = implicants[k] & ~wider[k] & touching[k] & anchor;
      if (p == 0) continue;
      unsigned base = Unpack(free, k) * 64;
      for (; p != 0; p &= p - 1) {
        unsigned a = base + static_cast<unsigned>(std::countr_zero(p));
        if (primes_->size() >= kMaxPrimes) return false;
        primes_->push_back({static_cast<std::uint16_t>(a & care), care});
      }
    }
    return true;
  }

  // Visits D+i for each line i above all of D whose implicants hold an
  // ON point, so that each set is walked once. False when the primes
  // pass the cap.
  bool Descend(unsigned free, unsigned depth, unsigned size) {
    const Word* touching = Slot(depth, 1);
    for (unsigned i = 0; i < t_.lines; ++i) {
      if ((free >> i) != 0) continue;
      // A (D+i)-implicant holding an ON point has a point of its own
      // whose D-cube holds that ON point.
      const Word* next = Slot(depth, 2 + i);
      bool holds_on = false;
      for (unsigned k = 0; k < size && !holds_on; ++k) holds_on = (next[k] & touching[k]) != 0;
      if (!holds_on) continue;
      Word* child_touching = Slot(depth + 1, 1);
      if (i < 6) {
        unsigned s = 1u << i;
        for (unsigned k = 0; k < size; ++k) {
          Word v = touching[k];
          child_touching[k] = v | ((v >> s) & ~kLine[i]) | ((v << s) & kLine[i]);
        }
        // The slots of this depth stay as they are while the child runs.
        if (!Visit(free | 1u << i, depth + 1, next, size)) return false;
      } else {
        unsigned bit = PackedBit(free, i);
        unsigned low = (1u << bit) - 1;
        Word* child = Slot(depth + 1, 0);
        for (unsigned k = 0; k < size / 2; ++k) {
          unsigned e = ((k & ~low) << 1) | (k & low);  // the packed bit 0
          child[k] = next[e];
          child_touching[k] = touching[e] | touching[e | (low + 1)];
        }
        if (!Visit(free | 1u << i, depth + 1, child, size / 2)) return false;
      }
    }
    return true;
  }

  const Table& t_;
  std::vector<Word> level_;
  std::vector<Cube>* primes_ = nullptr;
};

// The columns when the primes pass the caps: each cube of the given
// cover and each ON point widened to a prime, in both orders of lines.
std::vector<Cube> WidenedPrimes(const Table& t, const std::vector<Cube>& start) {
  std::vector<Cube> primes;
  for (Cube c : start) primes.push_back(Widen(t, c, false));
  for (unsigned w = 0; w < t.words; ++w) {
    for (Word m = t.on[w]; m != 0; m &= m - 1) {
      auto a = static_cast<std::uint16_t>(w * 64 + static_cast<unsigned>(std::countr_zero(m)));
      Cube point{a, static_cast<std::uint16_t>(t.Full())};
      primes.push_back(Widen(t, point, false));
      primes.push_back(Widen(t, point, true));
    }
  }
  auto key = [](Cube c) { return std::make_pair(c.care, c.value); };
  std::sort(primes.begin(), primes.end(), [&](Cube x, Cube y) { return key(x) < key(y); });
  primes.erase(std::unique(primes.begin(), primes.end()), primes.end());
  return primes;
}

unsigned Literals(Cube c) { return static_cast<unsigned>(std::popcount(static_cast<unsigned>(c.care))); }

// The given cover with each cube widened to a prime, without repeats,
// and without cubes whose ON points the others hold (those holding the
// fewest go first): a cover no larger than the given one.
std::vector<Cube> Irredundant(const Table& t, const std::vector<Cube>& start) {
  std::vector<Cube> cubes;
  for (Cube c : start) cubes.push_back(Widen(t, c, false));
  std::sort(cubes.begin(), cubes.end(), [](Cube x, Cube y) { return std::tie(x.care, x.value) < std::tie(y.care, y.value); });
  cubes.erase(std::unique(cubes.begin(), cubes.end()), cubes.end());
  std::vector<std::uint16_t> holders(std::size_t{1} << t.lines, 0);
  std::vector<std::pair<unsigned, std::size_t>> by_size;
  for (std::size_t i = 0; i < cubes.size(); ++i) {
    unsigned held = 0;
    ForEachWord(t, cubes[i], [&](unsigned w, Word mask) {
      for (Word p = t.on[w] & mask; p != 0; p &= p - 1) {
        ++holders[w * 64 + static_cast<unsigned>(std::countr_zero(p))];
        ++held;
      }
      return true;
    });
    by_size.emplace_back(held, i);
  }
  std::sort(by_size.begin(), by_size.end());
  std::vector<std::uint8_t> gone(cubes.size(), 0);
  for (auto [held, i] : by_size) {
    bool needed = false;
    ForEachWord(t, cubes[i], [&](unsigned w, Word mask) {
      for (Word p = t.on[w] & mask; p != 0 && !needed; p &= p - 1) {
        needed = holders[w * 64 + static_cast<unsigned>(std::countr_zero(p))] == 1;
      }
      return !needed;
    });
    if (needed) continue;
    gone[i] = 1;
    ForEachWord(t, cubes[i], [&](unsigned w, Word mask) {
      for (Word p = t.on[w] & mask; p != 0; p &= p - 1) --holders[w * 64 + static_cast<unsigned>(std::countr_zero(p))];
      return true;
    });
  }
  std::vector<Cube> kept;
  for (std::size_t i = 0; i < cubes.size(); ++i) {
    if (gone[i] == 0) kept.push_back(cubes[i]);
  }
  return kept;
}

// The ON points, ascending, and the index of each among them.
struct Points {
  std::vector<std::uint16_t> address;
  std::array<std::uint16_t, 1u << kMaxLines> index{};
};

// The columns over the ON points, fewest literals first; primes holding
// none are dropped. False when the points held pass the cap; the matrix
// and the primes are then of no use.
bool BuildMatrix(const Table& t, const Points& points, std::vector<Cube>& primes, search::Matrix& m) {
  std::array<std::vector<Cube>, kMaxLines + 1> by_literals;
  for (Cube c : primes) by_literals[Literals(c)].push_back(c);
  primes.clear();
  for (const auto& same : by_literals) primes.insert(primes.end(), same.begin(), same.end());
  m = search::Matrix{};
  m.rows = static_cast<unsigned>(points.address.size());
  std::size_t kept = 0;
  for (Cube c : primes) {
    std::size_t before = m.row.size();
    ForEachWord(t, c, [&](unsigned w, Word mask) {
      for (Word p = t.on[w] & mask; p != 0; p &= p - 1) {
        m.row.push_back(points.index[w * 64 + static_cast<unsigned>(std::countr_zero(p))]);
      }
      return true;
    });
    if (m.row.size() > kMaxHeld) return false;
    if (m.row.size() == before) continue;
    m.start.push_back(static_cast<std::uint32_t>(m.row.size()));
    m.weight.push_back(static_cast<std::uint8_t>(Literals(c)));
    primes[kept++] = c;
  }
  primes.resize(kept);
  return true;
}

// A map of the lines: swapping lines i and j, or complementing line i
// where j is i.
struct LineMap {
  unsigned i, j;
  unsigned Point(unsigned a) const {
    if (i == j) return a ^ (1u << i);
    unsigned differ = ((a >> i) ^ (a >> j)) & 1u;
    return a ^ (differ << i) ^ (differ << j);
  }
  Cube Of(Cube c) const {
    if (i == j) return {static_cast<std::uint16_t>(c.value ^ (c.care & (1u << i))), c.care};
    return {static_cast<std::uint16_t>(Point(c.value)), static_cast<std::uint16_t>(Point(c.care))};
  }
};

bool Holds(const std::array<Word, kMaxWords>& set, unsigned a) { return (set[a / 64] >> (a % 64) & 1u) != 0; }

// The line maps that leave ON and OFF as they are, as maps of the
// matrix's rows and columns, for the exact search to spare itself the
// covers that are images of ones it searched.
void AddSymmetries(const Table& t, const Points& points, const std::vector<Cube>& primes, search::Matrix& m) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> keyed;  // (care, value) packed, column
  for (std::uint32_t c = 0; c < primes.size(); ++c) keyed.emplace_back(std::uint32_t{primes[c].care} << 16 | primes[c].value, c);
  std::sort(keyed.begin(), keyed.end());
  for (unsigned i = 0; i < t.lines; ++i) {
    for (unsigned j = i; j < t.lines; ++j) {
      LineMap g{i, j};
      bool kept = true;
      for (unsigned a = 0; a < (1u << t.lines) && kept; ++a) {
        kept = Holds(t.on, a) == Holds(t.on, g.Point(a)) && Holds(t.off, a) == Holds(t.off, g.Point(a));
      }
      if (!kept) continue;
      search::Symmetry s;
      for (std::uint16_t a : points.address) s.row.push_back(points.index[g.Point(a)]);
      for (Cube c : primes) {
        Cube image = g.Of(c);
        auto at = std::lower_bound(keyed.begin(), keyed.end(),
                                   std::make_pair(std::uint32_t{image.care} << 16 | image.value, std::uint32_t{0}));
        assert(at != keyed.end() && at->first == (std::uint32_t{image.care} << 16 | image.value));
        s.column.push_back(at->second);
      }
      m.symmetries.push_back(std::move(s));
    }
  }
}

[[maybe_unused]] bool Covers(const Table& t, const std::vector<Cube>& cubes) {
  std::array<Word, kMaxWords> bare = t.on;
  for (Cube c : cubes) {
    if (MeetsOff(t, c)) return false;
    ForEachWord(t, c, [&](unsigned w, Word mask) {
      bare[w] &= ~mask;
      return true;
    });
  }
  for (unsigned w = 0; w < t.words; ++w) {
    if (bare[w] != 0) return false;
  }
  return true;
}

// The lowest ON point a cube holds, or 2^lines when it holds none.
unsigned LowestOn(const Table& t, Cube c) {
  unsigned lowest = 1u << t.lines;
  ForEachWord(t, c, [&](unsigned w, Word mask) {
    Word p = t.on[w] & mask;
    if (p == 0) return true;
    lowest = w * 64 + static_cast<unsigned>(std::countr_zero(p));
    return false;
  });
  return lowest;
}

void SortCubes(const Table& t, std::vector<Cube>& cubes) {
  std::vector<std::tuple<unsigned, unsigned, unsigned>> keyed;
  for (Cube c : cubes) keyed.emplace_back(LowestOn(t, c), c.care, c.value);
  std::sort(keyed.begin(), keyed.end());
  cubes.clear();
  for (auto [low, care, value] : keyed) {
    cubes.push_back({static_cast<std::uint16_t>(value), static_cast<std::uint16_t>(care)});
  }
}

}  // namespace

Cover Minimize(const Function& f, const std::vector<Cube>& start) { return Minimize(f, start, Limits{}); }

Cover Minimize(const Function& f, const std::vector<Cube>& start, const Limits& limits) {
  assert(f.lines <= kMaxLines);
  Table t(f);
  Cover result;
  Points points;
  for (unsigned w = 0; w < t.words; ++w) {
    for (Word m = t.on[w]; m != 0; m &= m - 1) {
      auto a = static_cast<std::uint16_t>(w * 64 + static_cast<unsigned>(std::countr_zero(m)));
      points.index[a] = static_cast<std::uint16_t>(points.address.size());
      points.address.push_back(a);
    }
  }
  if (points.address.empty()) {
    result.proven = true;
    return result;
  }
  // Any ON point needs a cube: the bound where the search gives none.
  result.lower = 1;

  std::vector<Cube> primes;
  search::Matrix m;
  bool all_primes = PrimeWalk(t).Run(primes);
  all_primes = all_primes && BuildMatrix(t, points, primes, m);
  if (!all_primes) {
    primes = WidenedPrimes(t, start);
    if (!BuildMatrix(t, points, primes, m)) {
      // Even these hold too many points: the given cover, made prime
      // and irredundant, without the search.
      result.cubes = Irredundant(t, start);
      SortCubes(t, result.cubes);
      return result;
    }
  }
  if (all_primes && t.lines <= kAlwaysExactLines) AddSymmetries(t, points, primes, m);
  std::uint64_t units = t.lines <= kAlwaysExactLines ? kCompleteUnits : kBudgetUnits;
  if (limits.first_look) units /= kFirstLookShare;
  if (limits.units != 0) units = limits.units;
  search::Budget budget = t.lines <= kAlwaysExactLines ? search::Budget::Complete(units) : search::Budget(units);
  // Bounds over some of the primes only bound covers of those: no cap.
  search::Choice choice = search::Solve(m, budget, all_primes && limits.cap != kNoCap ? limits.cap : search::kNoCap);
  if (choice.stopped) {
    result.cubes = Irredundant(t, start);
  } else {
    for (std::uint32_t c : choice.columns) result.cubes.push_back(primes[c]);
    // The given cover, made prime and irredundant, where it is smaller.
    if (result.cubes.size() > start.size()) result.cubes = Irredundant(t, start);
  }
  if (all_primes) result.lower = std::max(result.lower, choice.lower);
  result.lower = std::min<unsigned>(result.lower, static_cast<unsigned>(result.cubes.size()));
  result.proven = result.lower == result.cubes.size();
  assert(Covers(t, result.cubes));
  SortCubes(t, result.cubes);
  return result;
}

}  // namespace cover
