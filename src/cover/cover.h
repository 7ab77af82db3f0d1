// Minimum two-level covers of one output over at most 12 address lines,
// for the minimal-cover mode. A function is held as bit sets of its ON
// and OFF points, 64 points to a word; a point in neither is a
// don't-care. The result has the fewest cubes the search can find, and
// says whether that number is proven to be the minimum, or how far it may
// be from it.
#ifndef VESKA_COVER_H
#define VESKA_COVER_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace cover {

constexpr unsigned kMaxLines = 12;

// A product term: the points a with (a & care) == value. value has no
// bit outside care.
struct Cube {
  std::uint16_t value;
  std::uint16_t care;
  friend bool operator==(const Cube&, const Cube&) = default;
};

struct Function {
  unsigned lines = 0;               // 0 to kMaxLines; 2^lines points
  std::vector<std::uint64_t> on;    // (2^lines + 63) / 64 words
  std::vector<std::uint64_t> off;   // disjoint from on
};

struct Cover {
  std::vector<Cube> cubes;  // covers every ON point, meets no OFF point
  bool proven = false;      // no cover with fewer cubes exists
  unsigned lower = 0;       // no cover has fewer cubes; == the cubes' count where proven
};

// No cap on the cubes.
constexpr unsigned kNoCap = ~0u;

// What one search may do. A cap on the cubes stops the search once a
// lower bound passes it: the cover is then the start made prime and
// irredundant, with that bound (above the cap), so that a device's side
// can say "over by at least lower - cap". A search whose bounds stay
// within the cap gives exactly what it gives without one. A first look
// has a tenth of the engine's budget: enough to prove most functions,
// and to show which of two searches can still matter. Work units other
// than 0 set the budget instead (see search::Budget), for tests.
struct Limits {
  unsigned cap = kNoCap;
  bool first_look = false;
  std::uint64_t units = 0;
};

// The fewest cubes that cover f, preferring fewer literals among covers
// of that size; in order of the lowest ON point each holds, then care,
// then value. `start` is a valid cover of f (the greedy one, or one
// minterm per ON point); the result never has more cubes than it.
// Up to 8 lines the search runs to its end and proves the minimum, save
// for rare functions (symmetric ones with free points, most of all) that
// reach its safety limit of work; above, it has a budget and proves it
// where a lower bound meets the cover. Deterministic: the same f and
// start give the same cubes in the same order, on any machine; every
// budget counts work, never time.
Cover Minimize(const Function& f, const std::vector<Cube>& start);
Cover Minimize(const Function& f, const std::vector<Cube>& start, const Limits& limits);

// One search of MinimizeEach.
struct Job {
  Function f;
  std::vector<Cube> start;
  Limits limits;
};

// Told how many of the searches have ended, from the calling thread: at
// each end and now and then between, while they run. Nothing it does
// reaches the covers.
using Progress = std::function<void(std::size_t done, std::size_t total)>;

// Minimize of each job, the searches spread over worker threads. Each
// search has its own budget and the covers come in the jobs' order, so
// that they are the same whatever the number of threads. With a
// progress, the calling thread only waits and tells it, unless it is the
// one worker, which runs every search itself and tells it between them.
std::vector<Cover> MinimizeEach(const std::vector<Job>& jobs, const Progress& progress = {});

// The number of worker threads of MinimizeEach: as many as the machine
// runs at once (at least one) unless set; 0 returns to that.
void SetWorkers(unsigned count);
unsigned Workers();

}  // namespace cover

#endif
