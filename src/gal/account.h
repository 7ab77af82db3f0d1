// The account of a design that no pinout fits: which data bits the cells
// left to them can hold at most, and the words that name the limit.
#ifndef VESKA_GAL_ACCOUNT_H
#define VESKA_GAL_ACCOUNT_H

#include <string>
#include <vector>

namespace gal::account {

struct Bit {
  unsigned terms;    // the fewest its cell must hold
  unsigned own_pin;  // its default pin
};

struct Cell {
  unsigned pin;
  unsigned capacity;
};

// The pin of each bit (0: none), in the order of `bits`: as many bits
// as can be fit their cells, each on the smallest that holds it (its own
// pin where that is one of them), the largest covers first; the others,
// the largest of them first, on the largest cells left, as far as they
// go. Where keeping every bit on its own pin that holds it comes to the
// same, it is kept.
std::vector<unsigned> Match(const std::vector<Bit>& bits, const std::vector<Cell>& cells);

// "D0", "D0 and D1", "D0, D1 and D2".
std::string Listed(const std::vector<std::string>& names);

// "one" to "twelve", then digits.
std::string CountWord(unsigned n);

}  // namespace gal::account

#endif
