// Benchmarks of the phases on 4096-byte PROMs, and of the whole program
// as a process beside the floor: a process that only reads the same file
// and writes the same number of bytes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "minimize_plain.h"
#include "platform/platform.h"
#include "support.h"
#include "veska.h"

extern char** environ;

namespace {

using support::Image;

Image MakeImage(const std::string& kind) {
  Image image(4096);
  std::mt19937 random(1);
  if (kind == "font") return support::FixtureImage("FONT.HEX");
  if (kind == "sparse") return support::SparseImage();
  for (unsigned a = 0; a < 4096; ++a) {
    if (kind == "random") image[a] = static_cast<std::uint8_t>(random());
    if (kind == "parity") image[a] = std::popcount(a) % 2 != 0 ? 0xFF : 0x00;
    if (kind == "counter") image[a] = static_cast<std::uint8_t>(a);
  }
  return image;
}

void SetFilename(const support::TempDir& dir, const char* base) {
  std::snprintf(Filename, sizeof Filename, "%s", (dir / base).c_str());
}

void BM_ReadProm(benchmark::State& state) {
  support::TempDir dir;
  support::Spit(dir / "RAND.HEX", support::HexFor(MakeImage("random")));
  for (auto _ : state) {
    SetFilename(dir, "RAND");
    ReadProm();
    support::ReleaseTables();
  }
}
BENCHMARK(BM_ReadProm);

// The same 4096 bytes as a raw dump (-b): no dearer than as Intel HEX.
void BM_ReadRaw(benchmark::State& state) {
  support::TempDir dir;
  std::string bytes;
  for (const auto& byte : MakeImage("random")) bytes += static_cast<char>(*byte);
  support::Spit(dir / "RAND.bin", bytes);
  const std::string name = (dir / "RAND.bin").string();
  for (auto _ : state) {
    SetFilename(dir, "RAND");
    RawFile = name.c_str();
    ReadRaw();
    support::ReleaseTables();
  }
}
BENCHMARK(BM_ReadRaw);

// The eight bits of one kind of PROM through a minimizer: the fast
// Minimize, or the plain form it is held to, which says whether the
// fast one's tuning still pays.
void RunMinimizer(benchmark::State& state, const char* kind, void (*minimizer)()) {
  support::LoadProm(MakeImage(kind));
  unsigned terms = 0;
  for (auto _ : state) {
    terms = 0;
    for (BB = 0; BB < 8; ++BB) {
      minimizer();
      terms += PRODUCT.LG;
      support::Release(PRODUCT);
    }
  }
  state.counters["terms"] = terms;
  support::ReleaseTables();
}

void BM_Minimize(benchmark::State& state, const char* kind) { RunMinimizer(state, kind, &Minimize); }
void BM_MinimizePlain(benchmark::State& state, const char* kind) { RunMinimizer(state, kind, &MinimizePlain); }
BENCHMARK_CAPTURE(BM_Minimize, random, "random");
BENCHMARK_CAPTURE(BM_Minimize, parity, "parity");
BENCHMARK_CAPTURE(BM_Minimize, counter, "counter");
BENCHMARK_CAPTURE(BM_Minimize, font, "font");
BENCHMARK_CAPTURE(BM_Minimize, sparse, "sparse");
BENCHMARK_CAPTURE(BM_MinimizePlain, random, "random")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MinimizePlain, font, "font")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MinimizePlain, sparse, "sparse")->Unit(benchmark::kMillisecond);

void BM_OutPLD(benchmark::State& state, const char* kind) {
  support::TempDir dir;
  support::LoadProm(MakeImage(kind));
  std::vector<std::vector<IntTyp>> oz(8), dc(8);
  std::vector<TruTyp> products(8);
  for (BB = 0; BB < 8; ++BB) {
    Minimize();
    oz[BB].assign(PRODUCT.OZ, PRODUCT.OZ + PRODUCT.LG);
    dc[BB].assign(PRODUCT.DC, PRODUCT.DC + PRODUCT.LG);
    products[BB] = {oz[BB].data(), dc[BB].data(), PRODUCT.LG, PRODUCT.OS};
    support::Release(PRODUCT);
  }
  for (auto _ : state) {
    support::Spit(dir / "T.PLD", "");
    SetFilename(dir, "T");
    for (BB = 0; BB < 8; ++BB) {
      PRODUCT = products[BB];
      OutPLD();
    }
  }
  PRODUCT = TruTyp{};
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(dir / "T.PLD"));
  support::ReleaseTables();
}
BENCHMARK_CAPTURE(BM_OutPLD, random, "random");
BENCHMARK_CAPTURE(BM_OutPLD, parity, "parity");

void BM_OutSI(benchmark::State& state) {
  support::TempDir dir;
  support::LoadProm(MakeImage("random"));
  for (auto _ : state) {
    support::Spit(dir / "T.SI", "");
    SetFilename(dir, "T");
    OutSI();
  }
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(dir / "T.SI"));
  support::ReleaseTables();
}
BENCHMARK(BM_OutSI);

// Runs a program to its end with standard input and output on /dev/null.
// A run that cannot start, or ends otherwise than with `expected`, fails
// the benchmark: a conversion that fails would be timed as a fast one.
bool Spawn(benchmark::State& state, const std::vector<std::string>& args, const std::filesystem::path& dir,
           int expected = 0) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> copies = args;
  std::vector<char*> argv;
  for (auto& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::filesystem::path here = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  pid_t pid = 0;
  int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  std::filesystem::current_path(here);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) {
    state.SkipWithError(("cannot start " + args[0] + ": " + std::strerror(failed)).c_str());
    return false;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == expected) return true;
  std::string ending = WIFEXITED(status) ? "exited with " + std::to_string(WEXITSTATUS(status))
                                         : "was killed by signal " + std::to_string(WTERMSIG(status));
  std::string command;
  for (const auto& a : args) command += (command.empty() ? "" : " ") + a;
  state.SkipWithError((command + " " + ending + ", not " + std::to_string(expected)).c_str());
  return false;
}

// Peak resident memory in KiB of one run of the program, measured by a
// small go-between so that this process's own memory stays out of it;
// the go-between ends with the program's status. -1 when the run fails.
long PeakKiB(benchmark::State& state, const std::string& program, const std::string& argument,
             const std::filesystem::path& dir, int expected = 0) {
  std::string figure = (dir / "peak.txt").string();
  if (!Spawn(state, {VESKA_PEAK, figure, program, argument}, dir, expected)) return -1;
  std::FILE* in = std::fopen(figure.c_str(), "r");
  long kib = -1;
  if (in != nullptr) {
    if (std::fscanf(in, "%ld", &kib) != 1) kib = -1;
    std::fclose(in);
  }
  return kib;
}

// A conversion never overwrites: the outputs of the last run go first.
void RemoveOutputs(const std::filesystem::path& dir, const std::string& base) {
  std::filesystem::remove(dir / (base + ".PLD"));
  std::filesystem::remove(dir / (base + ".SI"));
}

struct ProcessSetup {
  support::TempDir dir;
  std::uintmax_t pld_bytes = 0;
  std::uintmax_t si_bytes = 0;
  long peak = 0;
  bool converted = false;
};

// The random PROM and what one conversion of it writes, set up by the
// first benchmark that needs them; nullptr, with that benchmark failed,
// when the conversion fails.
ProcessSetup* Process(benchmark::State& state) {
  static ProcessSetup setup;
  static bool tried = false;
  if (!tried) {
    tried = true;
    support::Spit(setup.dir / "RAND.HEX", support::HexFor(MakeImage("random")));
    setup.peak = PeakKiB(state, VESKA_PROGRAM, "RAND", setup.dir.path());
    if (setup.peak >= 0) {
      setup.pld_bytes = std::filesystem::file_size(setup.dir / "RAND.PLD");
      setup.si_bytes = std::filesystem::file_size(setup.dir / "RAND.SI");
      setup.converted = true;
    }
  }
  if (!setup.converted) {
    state.SkipWithError("the random PROM does not convert");
    return nullptr;
  }
  return &setup;
}

std::vector<std::string> FloorArgs(const ProcessSetup& p) {
  return {VESKA_FLOOR, "RAND.HEX", "F.PLD", std::to_string(p.pld_bytes), "F.SI", std::to_string(p.si_bytes)};
}

void BM_Process_Veska(benchmark::State& state) {
  ProcessSetup* p = Process(state);
  if (p == nullptr) return;
  for (auto _ : state) {
    RemoveOutputs(p->dir.path(), "RAND");
    if (!Spawn(state, {VESKA_PROGRAM, "RAND"}, p->dir.path())) break;
  }
  state.counters["peak_KiB"] = static_cast<double>(p->peak);
}
BENCHMARK(BM_Process_Veska)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_Process_Floor(benchmark::State& state) {
  ProcessSetup* p = Process(state);
  if (p == nullptr) return;
  for (auto _ : state) {
    if (!Spawn(state, FloorArgs(*p), p->dir.path())) break;
  }
  // With one argument the floor only starts and ends, with its usage status.
  state.counters["peak_KiB"] = static_cast<double>(PeakKiB(state, VESKA_FLOOR, "RAND.HEX", p->dir.path(), 2));
}
BENCHMARK(BM_Process_Floor)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Seconds taken by one run of a program to its end; std::nullopt, with
// the benchmark failed, when the run fails.
std::optional<double> TimedSpawn(benchmark::State& state, const std::vector<std::string>& args,
                                 const std::filesystem::path& dir) {
  auto start = std::chrono::steady_clock::now();
  if (!Spawn(state, args, dir)) return std::nullopt;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// Two processes in turn, so that the shared machine's drifting load falls
// on both alike: the medians and their ratio, which is the figure that
// counts.
void ReportInTurn(benchmark::State& state, const char* first, const std::vector<double>& a, const char* second,
                  const std::vector<double>& b) {
  if (state.error_occurred()) return;
  double ma = Median(a), mb = Median(b);
  state.counters[std::string(first) + "_us"] = ma * 1e6;
  state.counters[std::string(second) + "_us"] = mb * 1e6;
  state.counters["ratio"] = ma / mb;
}

void BM_Process_VeskaOverFloor(benchmark::State& state) {
  ProcessSetup* p = Process(state);
  if (p == nullptr) return;
  std::vector<double> veska, floor;
  for (auto _ : state) {
    RemoveOutputs(p->dir.path(), "RAND");
    auto one = TimedSpawn(state, {VESKA_PROGRAM, "RAND"}, p->dir.path());
    auto other = one ? TimedSpawn(state, FloorArgs(*p), p->dir.path()) : std::nullopt;
    if (!other) break;
    veska.push_back(*one);
    floor.push_back(*other);
  }
  ReportInTurn(state, "veska", veska, "floor", floor);
}
BENCHMARK(BM_Process_VeskaOverFloor)->UseRealTime()->Unit(benchmark::kMicrosecond)->Iterations(400);

// The other kinds of PROM converted as processes, each in turn with the
// random one.
void BM_Process_KindOverRandom(benchmark::State& state, const char* kind) {
  ProcessSetup* p = Process(state);
  if (p == nullptr) return;
  support::Spit(p->dir / "KIND.HEX", support::HexFor(MakeImage(kind)));
  std::vector<double> other, random;
  for (auto _ : state) {
    RemoveOutputs(p->dir.path(), "KIND");
    auto one = TimedSpawn(state, {VESKA_PROGRAM, "KIND"}, p->dir.path());
    RemoveOutputs(p->dir.path(), "RAND");
    auto two = one ? TimedSpawn(state, {VESKA_PROGRAM, "RAND"}, p->dir.path()) : std::nullopt;
    if (!two) break;
    other.push_back(*one);
    random.push_back(*two);
  }
  ReportInTurn(state, "kind", other, "random", random);
}
void InTurn(benchmark::internal::Benchmark* b) {
  b->UseRealTime()->Unit(benchmark::kMicrosecond)->Iterations(200);
}
BENCHMARK_CAPTURE(BM_Process_KindOverRandom, parity, "parity")->Apply(InTurn);
BENCHMARK_CAPTURE(BM_Process_KindOverRandom, counter, "counter")->Apply(InTurn);
BENCHMARK_CAPTURE(BM_Process_KindOverRandom, font, "font")->Apply(InTurn);
BENCHMARK_CAPTURE(BM_Process_KindOverRandom, sparse, "sparse")->Apply(InTurn);

// Hostile sizes: 50 MB of valid records that keep rewriting low
// addresses, which convert, and 10 MB without a colon, which is error 103.
void BM_Process_Hostile(benchmark::State& state, const char* kind, int expected) {
  support::TempDir dir;
  std::string name = kind;
  if (name == "BIG") {
    support::WriteRewrites(dir / "BIG.HEX", 50u << 20);
  } else {
    support::WriteWithoutColon(dir / "NOCOLON.HEX", 10u << 20);
  }
  for (auto _ : state) {
    RemoveOutputs(dir.path(), name);
    if (!Spawn(state, {VESKA_PROGRAM, name}, dir.path(), expected)) break;
  }
  RemoveOutputs(dir.path(), name);
  state.counters["peak_KiB"] = static_cast<double>(PeakKiB(state, VESKA_PROGRAM, name, dir.path(), expected));
}
BENCHMARK_CAPTURE(BM_Process_Hostile, records_50MB, "BIG", 0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_Process_Hostile, no_colon_10MB, "NOCOLON", 103)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
