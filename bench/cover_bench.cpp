// The minimal-cover engine on the PROMs whose figures the minimal-cover
// mode is measured by: the -m phase itself, its sixteen searches on the
// machine's threads, with the fewer terms of each bit kept, summed over
// the eight bits, beside the greedy default's total on the same PROM; and
// its time beside the default's eight calls, taken in turn so that the
// machine's drifting load falls on both. BM_Cap gives the time that a
// device's cap on the terms saves where a PROM cannot fit.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "cover/cover.h"
#include "cover_calls.h"
#include "support.h"
#include "veska.h"

namespace {

using support::Image;

// 243 bytes of plain text, as a raw dump of a message table would hold.
constexpr char kText[] =
    "The quick brown fox jumps over the lazy dog while the farmer counts "
    "his sheep,  and the miller grinds the corn that the baker needs for "
    "the bread of the whole village. Nobody hurries; the river runs on, "
    "and the old mill wheel turns as it did. ";
static_assert(sizeof kText - 1 == 243);

// A symmetric table of 8 lines: the byte of each address drawn by its
// count of ones, and some of the nine classes half undefined.
Image Symmetric(unsigned seed) {
  std::mt19937 random(seed);
  std::uint8_t by_ones[9];
  for (std::uint8_t& b : by_ones) b = static_cast<std::uint8_t>(random());
  const unsigned halved = random() % 512;
  Image image(256);
  for (unsigned a = 0; a < 256; ++a) {
    const unsigned ones = static_cast<unsigned>(std::popcount(a));
    if ((halved >> ones & 1u) != 0 && random() % 2 == 0) continue;
    image[a] = by_ones[ones];
  }
  return image;
}

Image Table(const std::string& kind) {
  std::mt19937 random(1);
  // The segments a to g of the hex digits, and with the point in the upper half.
  static const std::uint8_t kSegments[16] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07,
                                             0x7F, 0x6F, 0x77, 0x7C, 0x39, 0x5E, 0x79, 0x71};
  Image image(kind == "colours" || kind == "segments" ? 32 : kind == "sparse" || kind == "random" ? 4096 : 256);
  if (kind == "font") return support::FixtureImage("FONT.HEX");
  if (kind == "true") return support::FixtureImage("TRUE.HEX");
  if (kind == "sparse") return support::SparseImage();
  if (kind.starts_with("symmetric")) return Symmetric(static_cast<unsigned>(std::stoul(kind.substr(9))));
  if (kind == "text") {
    image.assign(256, std::nullopt);
    for (unsigned a = 0; a < sizeof kText - 1; ++a) image[a] = static_cast<std::uint8_t>(kText[a]);
    return image;
  }
  for (unsigned a = 0; a < image.size(); ++a) {
    if (kind == "colours" || kind == "random") image[a] = static_cast<std::uint8_t>(random());
    if (kind == "segments") image[a] = static_cast<std::uint8_t>(kSegments[a % 16] | (a >= 16 ? 0x80 : 0));
    if (kind == "sine") image[a] = static_cast<std::uint8_t>(std::floor(127.5 + 127.5 * std::sin(2 * M_PI * a / 256)));
    if (kind == "squares") image[a] = static_cast<std::uint8_t>(a * a >> 8);
    if (kind == "multiplier") image[a] = static_cast<std::uint8_t>((a >> 4) * (a & 15));
  }
  return image;
}

double Median(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

void BM_Cover(benchmark::State& state, const char* kind) {
  Image image = Table(kind);
  auto calls = cover_calls::CallsFor(image);
  unsigned greedy = 0;
  for (const auto& bit : calls) greedy += static_cast<unsigned>(bit[bit[1].greedy ? 1 : 0].start.size());
  unsigned terms = 0, literals = 0, proven = 0, fits = 0, bound = 0;
  std::vector<double> engine, default_mode;
  for (auto _ : state) {
    support::LoadProm(image);
    auto start = std::chrono::steady_clock::now();
    for (BB = 0; BB < 8; ++BB) {
      MinCover();
      support::Release(PRODUCT);
    }
    engine.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    terms = literals = proven = fits = bound = 0;
    for (const ChosenTyp& chosen : Chosen) {
      terms += static_cast<unsigned>(chosen.cubes.size());
      for (cover::Cube cube : chosen.cubes) literals += static_cast<unsigned>(std::popcount(cube.care));
      proven += chosen.lower == chosen.cubes.size() ? 1 : 0;
      fits += chosen.cubes.size() <= 8 ? 1 : 0;
      bound += chosen.lower;
    }
    support::ResetState();
    // The default's eight calls on the same PROM, outside the figure above.
    state.PauseTiming();
    support::LoadProm(image);
    start = std::chrono::steady_clock::now();
    for (BB = 0; BB < 8; ++BB) {
      ::Minimize();
      support::Release(PRODUCT);
    }
    default_mode.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    support::ResetState();
    state.ResumeTiming();
  }
  state.counters["terms"] = terms;
  state.counters["bound"] = bound;
  state.counters["greedy"] = greedy;
  state.counters["literals"] = literals;
  state.counters["proven_bits"] = proven;
  state.counters["bits_fit_8"] = fits;
  state.counters["cover_ms"] = Median(engine) * 1e3;
  state.counters["default_ms"] = Median(default_mode) * 1e3;
  state.counters["ratio"] = Median(engine) / Median(default_mode);
}
void Covers(benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond)->Iterations(10); }
BENCHMARK_CAPTURE(BM_Cover, colours_32, "colours")->Apply(Covers);
BENCHMARK_CAPTURE(BM_Cover, segments_32, "segments")->Apply(Covers);
BENCHMARK_CAPTURE(BM_Cover, sine_256, "sine")->Apply(Covers);
BENCHMARK_CAPTURE(BM_Cover, squares_256, "squares")->Apply(Covers);
BENCHMARK_CAPTURE(BM_Cover, multiplier_256, "multiplier")->Apply(Covers);
BENCHMARK_CAPTURE(BM_Cover, symmetric_256_a, "symmetric1")->Apply(Covers);
BENCHMARK_CAPTURE(BM_Cover, symmetric_256_b, "symmetric2")->Apply(Covers);
BENCHMARK_CAPTURE(BM_Cover, symmetric_256_c, "symmetric3")->Apply(Covers);
BENCHMARK_CAPTURE(BM_Cover, text_243, "text")->Apply(Covers);
BENCHMARK_CAPTURE(BM_Cover, font_4096, "font")->Apply(Covers);
BENCHMARK_CAPTURE(BM_Cover, true_1500, "true")->Apply(Covers);
BENCHMARK_CAPTURE(BM_Cover, random_4096, "random")->Apply(Covers);
BENCHMARK_CAPTURE(BM_Cover, sparse_400, "sparse")->Apply(Covers);

// Every sense of every bit of a PROM that no device cell takes, searched
// with the largest cell's 16 terms as the cap and without: the cap stops
// each search at its first bound past 16.
void BM_Cap(benchmark::State& state, const char* kind, bool capped) {
  auto calls = cover_calls::CallsFor(Table(kind));
  std::vector<cover::Job> jobs;
  for (const auto& bit : calls) {
    for (const auto& call : bit) {
      cover::Limits limits;
      if (capped) limits.cap = 16;
      jobs.push_back({call.f, call.start, limits});
    }
  }
  unsigned over = 0;
  for (auto _ : state) {
    over = 0;
    for (const cover::Cover& c : cover::MinimizeEach(jobs)) over += c.lower > 16 ? 1 : 0;
  }
  state.counters["searches_over_16"] = over;
}
BENCHMARK_CAPTURE(BM_Cap, symmetric_256_capped, "symmetric2", true)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_Cap, symmetric_256_free, "symmetric2", false)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_Cap, random_4096_capped, "random", true)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Cap, random_4096_free, "random", false)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
