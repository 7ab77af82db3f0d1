// The minimal-cover engine on the PROMs whose figures the minimal-cover
// mode is measured by: per data bit both polarities, the fewer terms
// kept, summed over the eight bits, beside the greedy default's total on
// the same PROM; and the time of all sixteen calls beside the default's
// eight, taken in turn so that the machine's drifting load falls on both.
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

Image Table(const std::string& kind) {
  std::mt19937 random(1);
  // The segments a to g of the hex digits, and with the point in the upper half.
  static const std::uint8_t kSegments[16] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07,
                                             0x7F, 0x6F, 0x77, 0x7C, 0x39, 0x5E, 0x79, 0x71};
  Image image(kind == "colours" || kind == "segments" ? 32 : kind == "sparse" || kind == "random" ? 4096 : 256);
  if (kind == "font") return support::FixtureImage("FONT.HEX");
  if (kind == "true") return support::FixtureImage("TRUE.HEX");
  if (kind == "sparse") return support::SparseImage();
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
  unsigned terms = 0, literals = 0, proven = 0, fits = 0;
  std::vector<double> engine, default_mode;
  for (auto _ : state) {
    terms = literals = proven = fits = 0;
    auto start = std::chrono::steady_clock::now();
    for (const auto& bit : calls) {
      cover::Cover best;
      bool first = true;
      unsigned best_literals = 0;
      for (const auto& call : bit) {
        cover::Cover c = cover::Minimize(call.f, call.start);
        unsigned n = 0;
        for (cover::Cube cube : c.cubes) n += static_cast<unsigned>(std::popcount(cube.care));
        if (first || c.cubes.size() < best.cubes.size() || (c.cubes.size() == best.cubes.size() && n < best_literals)) {
          best = c;
          best_literals = n;
          first = false;
        }
      }
      terms += static_cast<unsigned>(best.cubes.size());
      literals += best_literals;
      proven += best.proven ? 1 : 0;
      fits += best.cubes.size() <= 8 ? 1 : 0;
    }
    engine.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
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
  state.counters["greedy"] = greedy;
  state.counters["literals"] = literals;
  state.counters["proven_bits"] = proven;
  state.counters["bits_fit_8"] = fits;
  state.counters["cover_us"] = Median(engine) * 1e6;
  state.counters["default_us"] = Median(default_mode) * 1e6;
  state.counters["ratio"] = Median(engine) / Median(default_mode);
}
void Covers(benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond)->Iterations(20); }
BENCHMARK_CAPTURE(BM_Cover, colours_32, "colours")->Apply(Covers);
BENCHMARK_CAPTURE(BM_Cover, segments_32, "segments")->Apply(Covers);
BENCHMARK_CAPTURE(BM_Cover, sine_256, "sine")->Apply(Covers);
BENCHMARK_CAPTURE(BM_Cover, squares_256, "squares")->Apply(Covers);
BENCHMARK_CAPTURE(BM_Cover, multiplier_256, "multiplier")->Apply(Covers);
BENCHMARK_CAPTURE(BM_Cover, font_4096, "font")->Apply(Covers);
BENCHMARK_CAPTURE(BM_Cover, true_1500, "true")->Apply(Covers);
BENCHMARK_CAPTURE(BM_Cover, random_4096, "random")->Apply(Covers);
BENCHMARK_CAPTURE(BM_Cover, sparse_400, "sparse")->Apply(Covers);

}  // namespace
