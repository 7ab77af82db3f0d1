// Expanders chosen for the outputs that overflow their cells, in the
// order gal.h states.
#include "expanders.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <optional>

#include "facts.h"

namespace gal {

namespace {

// No device has more cells than this, so a set of spares fits a mask.
constexpr std::size_t kMostSpares = 16;

struct Spare {
  unsigned pin;
  unsigned capacity;
};

bool Larger(const Spare& a, const Spare& b) {
  return a.capacity != b.capacity ? a.capacity > b.capacity : a.pin < b.pin;
}

// The cells that carry nothing and whose pin the array reads back in
// the mode, the largest first, ties by the lower pin.
std::vector<Spare> SpareCells(const DeviceFacts& f, const Placement& p) {
  auto taken = [&](unsigned pin) {
    auto here = [pin](const auto& pins) { return std::find(pins.begin(), pins.end(), pin) != pins.end(); };
    return here(p.data_pin) || here(p.address_pin) || here(p.enable_pin);
  };
  std::vector<Spare> spares;
  for (unsigned k = 0; k < f.cell_count; ++k) {
    const CellFacts& cell = f.cells[k];
    if (taken(cell.pin) || facts::Column(f, p.mode, cell.pin) == kNoColumn) continue;
    spares.push_back({cell.pin, facts::TermCapacity(f, p.mode, cell)});
  }
  std::sort(spares.begin(), spares.end(), Larger);
  return spares;
}

// A name for the source that no pin has: D0X1, D0X2, ... for D0's.
std::string FreeName(const Placement& p, unsigned bit, unsigned& next) {
  auto in_use = [&](const std::string& name) {
    auto among = [&](const auto& names) {
      return std::any_of(names.begin(), names.end(),
                         [&](const std::string& n) { return SameButCase(n, name); });
    };
    return among(p.address_name) || among(p.data_name) || among(p.enable_name) ||
           std::any_of(p.expanders.begin(), p.expanders.end(),
                       [&](const Placement::Expander& x) { return SameButCase(x.name, name); });
  };
  while (true) {
    std::string name = SignalName('D', bit) + "X" + std::to_string(next++);
    if (!in_use(name)) return name;
  }
}

// The expanders `chosen` (a subset of `spares`, in their order) given to
// output `b`: it keeps its first terms, and each expander is filled before
// the next.
void Attach(Placement& out, unsigned b, const std::vector<Spare>& chosen) {
  std::vector<cover::Cube>& terms = out.written[b].terms;
  const std::size_t own = out.capacity[b] - chosen.size();
  std::size_t next_term = own;
  unsigned number = 1;
  for (const Spare& s : chosen) {
    const std::size_t end = std::min(terms.size(), next_term + s.capacity);
    Placement::Expander x{s.pin, b, s.capacity, FreeName(out, b, number), {}};
    x.terms.assign(terms.begin() + static_cast<std::ptrdiff_t>(next_term),
                   terms.begin() + static_cast<std::ptrdiff_t>(end));
    next_term = end;
    out.expanders.push_back(std::move(x));
  }
  terms.resize(own);
  out.rows[b] = static_cast<unsigned>(own + chosen.size());
}

// Whether `count` expanders holding `held` terms complete an output of
// `need` rows in a cell of `own_cell`: each costs the cell one row.
bool Completes(unsigned own_cell, unsigned need, std::size_t count, unsigned held) {
  return count <= own_cell && own_cell - count + held >= need;
}

void Finish(Placement& out) {
  std::stable_sort(out.expanders.begin(), out.expanders.end(),
                   [](const Placement::Expander& a, const Placement::Expander& b) { return a.bit < b.bit; });
  out.why.clear();
  out.fits = true;
}

// The outputs that overflow their cells, the furthest first, ties by the
// lower bit.
std::vector<unsigned> Overflowing(const Placement& p) {
  std::vector<unsigned> needy;
  for (unsigned b = 0; b < 8; ++b)
    if (p.data_pin[b] != 0 && p.rows[b] > p.capacity[b]) needy.push_back(b);
  std::stable_sort(needy.begin(), needy.end(), [&](unsigned a, unsigned b) {
    return p.rows[a] - p.capacity[a] > p.rows[b] - p.capacity[b];
  });
  return needy;
}

// The spares shared among `needy` so that each completes: for each in
// turn the first set in the order of `Before` that leaves the rest a way
// to complete. Sets are bit masks over `spares`; `dead` remembers the
// (output, spares left) that have none, so the search stays small.
class Sharing {
 public:
  Sharing(const Placement& p, const std::vector<Spare>& spares, const std::vector<unsigned>& needy)
      : p_(p), spares_(spares), needy_(needy), dead_(needy.size(), std::vector<bool>(1u << spares.size())) {
    const unsigned all = (1u << spares_.size()) - 1;
    for (unsigned set = 1; set <= all; ++set) sets_.push_back(set);
    std::stable_sort(sets_.begin(), sets_.end(), [&](unsigned a, unsigned b) { return Before(a, b); });
  }

  // The set for each of `needy`, or none.
  std::optional<std::vector<unsigned>> Find() {
    std::vector<unsigned> chosen(needy_.size());
    if (!From(0, (1u << spares_.size()) - 1, chosen)) return std::nullopt;
    return chosen;
  }

 private:
  unsigned Held(unsigned set) const {
    unsigned held = 0;
    for (std::size_t s = 0; s < spares_.size(); ++s)
      if ((set >> s & 1u) != 0) held += spares_[s].capacity;
    return held;
  }

  // The fewest cells, then the fewest terms, then the lower pins.
  bool Before(unsigned a, unsigned b) const {
    const int count_a = std::popcount(a), count_b = std::popcount(b);
    if (count_a != count_b) return count_a < count_b;
    if (Held(a) != Held(b)) return Held(a) < Held(b);
    return Pins(a) < Pins(b);
  }

  std::vector<unsigned> Pins(unsigned set) const {
    std::vector<unsigned> pins;
    for (std::size_t s = 0; s < spares_.size(); ++s)
      if ((set >> s & 1u) != 0) pins.push_back(spares_[s].pin);
    std::sort(pins.begin(), pins.end());
    return pins;
  }

  bool From(std::size_t i, unsigned left, std::vector<unsigned>& chosen) {
    if (i == needy_.size()) return true;
    if (dead_[i][left]) return false;
    const unsigned b = needy_[i];
    for (unsigned set : sets_) {
      if ((set & ~left) != 0) continue;
      if (!Completes(p_.capacity[b], p_.rows[b], static_cast<std::size_t>(std::popcount(set)), Held(set))) continue;
      chosen[i] = set;
      if (From(i + 1, left & ~set, chosen)) return true;
    }
    dead_[i][left] = true;
    return false;
  }

  const Placement& p_;
  const std::vector<Spare>& spares_;
  const std::vector<unsigned>& needy_;
  std::vector<std::vector<bool>> dead_;
  std::vector<unsigned> sets_;
};

// The outputs in `movable` placed afresh on the cells they and the spares
// hold: those that fit a cell alone, the largest first (ties by the lower
// bit), each on the smallest cell that holds it (ties by the lower pin);
// the others, the largest first, on the largest cells left. False where
// some output is left without a cell.
bool Reassign(const DeviceFacts& f, Placement& p, std::uint8_t movable) {
  std::vector<Spare> cells = SpareCells(f, p);
  std::vector<unsigned> outputs;
  for (unsigned b = 0; b < 8; ++b) {
    if ((movable >> b & 1u) == 0 || p.data_pin[b] == 0) continue;
    outputs.push_back(b);
    cells.push_back({p.data_pin[b], p.capacity[b]});
    p.data_pin[b] = 0;
  }
  std::stable_sort(outputs.begin(), outputs.end(), [&](unsigned a, unsigned b) { return p.rows[a] > p.rows[b]; });
  std::sort(cells.begin(), cells.end(), Larger);
  std::vector<unsigned> large;
  auto put = [&](unsigned b, std::size_t at) {
    p.data_pin[b] = cells[at].pin;
    p.capacity[b] = cells[at].capacity;
    cells.erase(cells.begin() + static_cast<std::ptrdiff_t>(at));
  };
  for (unsigned b : outputs) {
    std::size_t at = cells.size();
    for (std::size_t k = 0; k < cells.size(); ++k)
      if (cells[k].capacity >= p.rows[b] && (at == cells.size() || cells[k].capacity < cells[at].capacity)) at = k;
    if (at == cells.size()) {
      large.push_back(b);
    } else {
      put(b, at);
    }
  }
  for (unsigned b : large) {
    if (cells.empty()) return false;
    put(b, 0);
  }
  return true;
}

}  // namespace

bool AddExpanders(const DeviceFacts& f, Placement& p) {
  Placement out = p;
  std::vector<Spare> spares = SpareCells(f, out);
  for (unsigned b : Overflowing(out)) {
    const unsigned own_cell = out.capacity[b];
    const unsigned need = out.rows[b];
    // The fewest expanders, taken largest first; the last of them then
    // the smallest spare that still completes the output.
    std::size_t count = 0;
    unsigned held = 0;
    while (count < spares.size() && count < own_cell) {
      held += spares[count].capacity;
      ++count;
      if (Completes(own_cell, need, count, held)) break;
    }
    if (count == 0 || !Completes(own_cell, need, count, held)) return false;
    const unsigned before_last = held - spares[count - 1].capacity;
    std::size_t last = count - 1;
    for (std::size_t s = count; s < spares.size(); ++s) {
      const bool completes = Completes(own_cell, need, count, before_last + spares[s].capacity);
      if (completes && spares[s].capacity < spares[last].capacity) last = s;
    }
    std::swap(spares[count - 1], spares[last]);
    Attach(out, b, std::vector<Spare>(spares.begin(), spares.begin() + static_cast<std::ptrdiff_t>(count)));
    spares.erase(spares.begin(), spares.begin() + static_cast<std::ptrdiff_t>(count));
    std::sort(spares.begin(), spares.end(), Larger);
  }
  Finish(out);
  p = std::move(out);
  return true;
}

bool ShareExpanders(const DeviceFacts& f, Placement& p, std::uint8_t movable) {
  if (facts::CellsAlike(f)) return false;
  Placement out = p;
  if (!Reassign(f, out, movable)) return false;
  const std::vector<Spare> spares = SpareCells(f, out);
  const std::vector<unsigned> needy = Overflowing(out);
  if (needy.empty() || spares.size() > kMostSpares) return false;
  std::optional<std::vector<unsigned>> sets = Sharing(out, spares, needy).Find();
  if (!sets) return false;
  for (std::size_t i = 0; i < needy.size(); ++i) {
    std::vector<Spare> chosen;
    for (std::size_t s = 0; s < spares.size(); ++s)
      if (((*sets)[i] >> s & 1u) != 0) chosen.push_back(spares[s]);
    Attach(out, needy[i], chosen);
  }
  Finish(out);
  p = std::move(out);
  return true;
}

}  // namespace gal
