// Expanders chosen for the outputs that overflow their cells, in the
// order gal.h states.
#include "expanders.h"

#include <algorithm>
#include <cstddef>

#include "facts.h"

namespace gal {

namespace {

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

}  // namespace

bool AddExpanders(const DeviceFacts& f, Placement& p) {
  Placement out = p;
  std::vector<Spare> spares = SpareCells(f, out);
  std::vector<unsigned> needy;
  for (unsigned b = 0; b < 8; ++b)
    if (out.data_pin[b] != 0 && out.rows[b] > out.capacity[b]) needy.push_back(b);
  std::stable_sort(needy.begin(), needy.end(), [&](unsigned a, unsigned b) {
    return out.rows[a] - out.capacity[a] > out.rows[b] - out.capacity[b];
  });

  for (unsigned b : needy) {
    const unsigned own_cells = out.capacity[b];
    const unsigned need = out.rows[b];
    // The fewest expanders, taken largest first; the last of them then
    // the smallest spare that still completes the output.
    std::size_t count = 0;
    unsigned held = 0;
    while (count < spares.size() && count < own_cells) {
      held += spares[count].capacity;
      ++count;
      if (own_cells - count + held >= need) break;
    }
    if (count == 0 || own_cells - count + held < need) return false;
    const unsigned before_last = held - spares[count - 1].capacity;
    std::size_t last = count - 1;
    for (std::size_t s = count; s < spares.size(); ++s) {
      const bool completes = own_cells - count + before_last + spares[s].capacity >= need;
      if (completes && spares[s].capacity < spares[last].capacity) last = s;
    }
    std::swap(spares[count - 1], spares[last]);

    std::vector<cover::Cube>& terms = out.written[b].terms;
    const std::size_t own = own_cells - count;
    std::size_t next_term = own;
    unsigned number = 1;
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t end = std::min(terms.size(), next_term + spares[i].capacity);
      Placement::Expander x{spares[i].pin, b, spares[i].capacity, FreeName(out, b, number), {}};
      x.terms.assign(terms.begin() + static_cast<std::ptrdiff_t>(next_term),
                     terms.begin() + static_cast<std::ptrdiff_t>(end));
      next_term = end;
      out.expanders.push_back(std::move(x));
    }
    terms.resize(own);
    out.rows[b] = static_cast<unsigned>(own + count);
    spares.erase(spares.begin(), spares.begin() + static_cast<std::ptrdiff_t>(count));
    std::sort(spares.begin(), spares.end(), Larger);
  }
  std::stable_sort(out.expanders.begin(), out.expanders.end(),
                   [](const Placement::Expander& a, const Placement::Expander& b) { return a.bit < b.bit; });
  out.why.clear();
  out.fits = true;
  p = std::move(out);
  return true;
}

}  // namespace gal
