// The minimal-cover mode (-m): for data bit BB, the cover of the 1s or of
// the 0s with the fewest product terms the search finds, in PRODUCT as
// Minimize leaves it, and the console report of all eight. The searches
// of all eight bits run at once, when the first bit's turn comes.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <utility>
#include <vector>

#include "cover/cover.h"
#include "platform/platform.h"
#include "progress.h"
#include "veska.h"

static_assert(cover::kMaxLines == kMaxLines, "the engine takes every PROM the reader does");

namespace {

unsigned Literals(const std::vector<cover::Cube>& cubes) {
  unsigned n = 0;
  for (const cover::Cube& c : cubes) n += static_cast<unsigned>(std::popcount(static_cast<unsigned>(c.care)));
  return n;
}

// The function that a cover of sense `sense` must give: ON where bit BB
// of a defined address equals the sense, OFF where it differs.
cover::Function SenseFunction(unsigned sense) {
  cover::Function f;
  f.lines = NI;
  const LdxTyp words = (LdxTyp{PROM.LG} + 63) / 64;
  f.on.assign(words, 0);
  f.off.assign(words, 0);
  const unsigned mask = 1u << BB;
  for (LdxTyp a = 0; a < PROM.LG; ++a) {
    if ((PROM.DC[a] & mask) == 0) continue;
    const bool one = (PROM.OZ[a] & mask) != 0;
    auto& set = one == (sense != 0) ? f.on : f.off;
    set[a >> 6] |= std::uint64_t{1} << (a & 63);
  }
  return f;
}

std::vector<cover::Cube> Minterms(const cover::Function& f) {
  std::vector<cover::Cube> cubes;
  const auto all = static_cast<std::uint16_t>((1u << f.lines) - 1);
  for (LdxTyp w = 0; w < f.on.size(); ++w) {
    for (std::uint64_t bits = f.on[w]; bits != 0; bits &= bits - 1) {
      cubes.push_back({static_cast<std::uint16_t>(w * 64 + static_cast<LdxTyp>(std::countr_zero(bits))), all});
    }
  }
  return cubes;
}

}  // namespace

namespace {

// Fewer terms, then fewer literals: the better of two covers.
std::pair<std::size_t, unsigned> Rank(const cover::Cover& c) { return {c.cubes.size(), Literals(c.cubes)}; }

// Both senses of every bit, the sixteen searches at once; the greedy
// cover of each bit starts the search in its own sense and bounds it.
// A first look at all sixteen proves most; the full search then goes
// only to the unproven senses whose bound leaves them a chance against
// the other sense's cover (to beat it or tie), and stops once its bound
// rules that out.
// With -g, the most terms the cell of data bit b can hold on any device
// the run may choose: a search whose bound passes it cannot give a cover
// that fits, and stops.
unsigned CellCap(unsigned b) {
  if (!GalDevice || (GalRequest.bits >> b & 1u) == 0) return cover::kNoCap;
  return GalRequest.automatic ? gal::LargestCellOfAny() : gal::LargestCell(*GalDevice);
}

void SearchAll() {
  const IntTyp bit = BB;
  std::array<std::vector<cover::Cube>, 8> greedy;
  std::array<FlgTyp, 8> greedy_sense{};
  std::vector<cover::Job> jobs;
  for (BB = 0; BB < 8; ++BB) {
    Minimize();
    for (IntTyp t = 0; t < PRODUCT.LG; ++t) greedy[BB].push_back({PRODUCT.OZ[t], PRODUCT.DC[t]});
    greedy_sense[BB] = PRODUCT.OS;
    ReleaseTable(PRODUCT);
    for (unsigned sense = 0; sense < 2; ++sense) {
      cover::Function f = SenseFunction(sense);
      std::vector<cover::Cube> start = sense == greedy_sense[BB] ? greedy[BB] : Minterms(f);
      cover::Limits first;
      first.first_look = true;
      first.cap = CellCap(BB);
      jobs.push_back({std::move(f), std::move(start), first});
    }
  }
  BB = bit;
  SearchProgress progress;
  std::vector<cover::Cover> found =
      cover::MinimizeEach(jobs, [&](std::size_t done, std::size_t total) { progress.Tell(done, total, "searches"); });
  // A first look whose bound passed the cap stopped there, short of what
  // -m would search.
  std::vector<bool> stopped(found.size());
  for (std::size_t i = 0; i < found.size(); ++i)
    stopped[i] = !found[i].proven && found[i].lower > CellCap(static_cast<unsigned>(i / 2));

  std::vector<cover::Job> again;
  std::vector<std::size_t> slot;
  for (std::size_t i = 0; i < found.size(); ++i) {
    const cover::Cover& other = found[i ^ 1];
    if (found[i].proven || found[i].lower > other.cubes.size()) continue;
    if (std::min(found[i].lower, other.lower) > CellCap(static_cast<unsigned>(i / 2))) continue;
    cover::Job job = jobs[i];
    job.limits = {};
    job.limits.cap = static_cast<unsigned>(other.cubes.size());
    again.push_back(std::move(job));
    slot.push_back(i);
  }
  const std::vector<cover::Cover> deeper = cover::MinimizeEach(again, [&](std::size_t done, std::size_t total) {
    progress.Tell(done, total, "longer searches");
  });
  progress.Erase();
  for (std::size_t k = 0; k < deeper.size(); ++k) {
    cover::Cover& c = found[slot[k]];
    const unsigned lower = std::max(c.lower, deeper[k].lower);
    if (Rank(deeper[k]) < Rank(c)) c.cubes = deeper[k].cubes;
    c.lower = std::min(lower, static_cast<unsigned>(c.cubes.size()));
    c.proven = c.lower == c.cubes.size();
  }

  for (unsigned b = 0; b < 8; ++b) {
    const cover::Cover* sense = &found[2 * b];
    // Fewer terms, then fewer literals, then the true form, as the greedy
    // choice breaks its tie.
    unsigned best = Rank(sense[0]) < Rank(sense[1]) ? 0 : 1;
    ChosenTyp& chosen = Chosen[b];
    chosen.cubes = sense[best].cubes;
    chosen.OS = static_cast<FlgTyp>(best);
    chosen.lower = sense[best].lower;
    chosen.other_lower = sense[1 - best].lower;
    if (chosen.cubes.size() > greedy[b].size()) {
      // Cannot happen with a sound search; never worse than the default.
      chosen.cubes = greedy[b];
      chosen.OS = greedy_sense[b];
      chosen.lower = std::min<unsigned>(sense[chosen.OS].lower, static_cast<unsigned>(greedy[b].size()));
      chosen.other_lower = sense[1 - chosen.OS].lower;
    }
    // Neither sense can do with fewer.
    chosen.proven = std::min(chosen.lower, chosen.other_lower) >= chosen.cubes.size();
    // Where both bounds pass the cap, neither sense was searched again: a
    // stopped one whose bound leaves it a chance against the cubes chosen
    // could have changed them. (Where one bound is within the cap, the
    // other sense had the full search again.)
    const unsigned bound = std::min(chosen.lower, chosen.other_lower);
    chosen.stopped_at = 0;
    for (unsigned s = 0; s < 2; ++s)
      if (bound > CellCap(b) && stopped[2 * b + s] && sense[s].lower <= chosen.cubes.size())
        chosen.stopped_at = bound;
    chosen.searched = true;
  }
}

}  // namespace

void MinCover() {
  if (BB == 0 || !Chosen[BB].searched) SearchAll();
  // The arrays as Minimize leaves them: the search began from its cover.
  PRODUCT.OZ = AllocateOrFail(PROM.LG / 2);
  PRODUCT.DC = AllocateOrFail(PROM.LG / 2);
  // In the engine's order, by the lowest ON point each term holds: the
  // order of the greedy terms too.
  const ChosenTyp& chosen = Chosen[BB];
  for (std::size_t t = 0; t < chosen.cubes.size(); ++t) {
    PRODUCT.OZ[t] = chosen.cubes[t].value;
    PRODUCT.DC[t] = chosen.cubes[t].care;
  }
  PRODUCT.LG = static_cast<IntTyp>(chosen.cubes.size());
  PRODUCT.OS = chosen.OS;
}

void ReportCovers() {
  ReportLine(" Output  Terms  Minimum     Fits 8 terms\n");
  for (unsigned b = 0; b < 8; ++b) {
    ReportLine(" D%u      %5zu  %-10s  %s\n", b, Chosen[b].cubes.size(), MinimumText(Chosen[b]).c_str(),
               FitText(Chosen[b].cubes.size(), 8).c_str());
  }
}
