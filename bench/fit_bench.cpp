// How many PROMs of the shapes boards use (colour tables, address
// decoders, timing PROMs; tests/board_proms.h) the built program fits:
// on one device in one pass (`-g auto --one-pass`), with spare cells as
// expanders (`-g auto`), and over two devices (`-g auto --split`), each
// 4-bit PROM with `--bits 0-3`. A line for each PROM, then the counts and
// the time each way took; a way whose option this build lacks says so on
// its line instead of being run.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "board_proms.h"
#include "support.h"

namespace {

struct Way {
  const char* label;
  const char* option;  // nullptr: plain -g auto
  bool available = true;
  unsigned fits = 0;
  double seconds = 0;
};

std::string Outcome(int status) {
  if (status == 0) return "yes";
  if (status == 110) return "no";
  return "status " + std::to_string(status);
}

}  // namespace

int main() {
  const std::string help = support::RunProgram({"--help"}, std::filesystem::temp_directory_path()).out;
  std::vector<Way> ways = {
      {"one device, one pass", "--one-pass"}, {"with expanders", nullptr}, {"two devices", "--split"}};
  for (Way& way : ways) way.available = way.option == nullptr || help.find(way.option) != std::string::npos;

  const std::vector<boardproms::BoardProm> proms = boardproms::BenchmarkSet();
  std::printf("%-8s %-8s %-7s %-12s %-14s %s\n", "PROM", "kind", "shape", "one pass", "expanders", "split");
  for (const boardproms::BoardProm& prom : proms) {
    std::string row;
    for (Way& way : ways) {
      std::string cell = "not in build";
      if (way.available) {
        support::TempDir dir;
        support::Spit(dir / (prom.name + ".bin"), prom.Bytes());
        std::vector<std::string> args = {"-g", "auto", "-b", prom.name + ".bin"};
        if (prom.width == 4) args.insert(args.end(), {"--bits", "0-3"});
        if (way.option != nullptr) args.push_back(way.option);
        const auto start = std::chrono::steady_clock::now();
        const support::RunResult run = support::RunProgram(args, dir.path());
        way.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (run.status == 0) ++way.fits;
        cell = Outcome(run.status);
      }
      char text[32];
      std::snprintf(text, sizeof text, "%-*s ", &way == &ways[0] ? 12 : 14, cell.c_str());
      row += text;
    }
    std::printf("%-8s %-8s %-7s %s\n", prom.name.c_str(), prom.kind.c_str(), prom.Shape().c_str(),
                row.c_str());
  }
  std::printf("\n");
  for (const Way& way : ways) {
    const std::string how = way.option != nullptr ? std::string("-g auto ") + way.option : "-g auto";
    if (!way.available) {
      std::printf(" %-21s (%s): not in this build\n", way.label, how.c_str());
    } else {
      // Expanders came with --one-pass: a build without it makes one pass only.
      const bool one_pass_only = way.option == nullptr && !ways[0].available;
      std::printf(" %-21s (%s): %u of %zu fit, %.2f s%s\n", way.label, how.c_str(), way.fits, proms.size(),
                  way.seconds, one_pass_only ? ", one pass only: this build has no expanders" : "");
    }
  }
  return 0;
}
