// Outputs too large for their cells, summed in part in spare cells: on
// each device and in each mode that has them, with and without enables,
// active high and active low, the fuse map (its feedback simulated) and
// the source (its expanders read back) do what the PROM does at every
// address and under every combination of the enables; --one-pass refuses
// the same PROM, and --verify passes the map and fails it with one fuse
// of an expander changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "gal/devices.h"
#include "gal/jedec_in.h"
#include "gal/simulate.h"
#include "gal_source.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
using gal::Level;

unsigned Bit(unsigned a, unsigned k) { return a >> k & 1u; }

unsigned Parity(unsigned a, std::initializer_list<unsigned> lines) {
  unsigned p = 0;
  for (unsigned k : lines) p ^= Bit(a, k);
  return p;
}

// 256 x 4. D0: 17 terms of 1s (18 of 0s), active high. D1: its 0s take
// 17 terms and its 1s 18, active low. D2 and D3 take one or two.
std::string Prom() {
  std::string bytes;
  for (unsigned a = 0; a < 256; ++a) {
    const unsigned d0 = Bit(a, 7) != 0 ? (Bit(a, 5) & Bit(a, 6)) : Parity(a, {0, 1, 2, 3, 4});
    const unsigned d1 = 1u ^ (Bit(a, 6) != 0 ? (Bit(a, 4) & Bit(a, 7)) : Parity(a, {0, 1, 2, 3, 5}));
    const unsigned d2 = Bit(a, 2) ^ Bit(a, 3);
    const unsigned d3 = Bit(a, 0) & Bit(a, 7);
    bytes += static_cast<char>(d0 | d1 << 1 | d2 << 2 | d3 << 3);
  }
  return bytes;
}

struct Case {
  const char* what;
  const char* device;
  const char* bits;             // the 16V8 and 20V8 keep enough spare cells for two outputs
  std::vector<std::string> enables;  // as --enable gives them: "/CE" active low
  unsigned pins;                // 20 or 24
  unsigned expanders;           // of D0 and D1 together
  friend void PrintTo(const Case& c, std::ostream* out) { *out << c.what; }
};

const Case kCases[] = {
    {"16V8 complex", "16V8", "0,1", {}, 20, 4},
    {"16V8 complex with enables", "16V8", "0,1", {"/CE", "OE"}, 20, 4},
    {"20V8 complex", "20V8", "0,1", {}, 24, 4},
    {"20V8 complex with enables", "20V8", "0,1", {"/CE", "OE"}, 24, 4},
    {"22V10", "22V10", "0-3", {}, 24, 2},
    {"22V10 with enables", "22V10", "0-3", {"/CE", "OE"}, 24, 2},
};

std::vector<std::string> Arguments(const Case& c, std::initializer_list<std::string> more) {
  std::vector<std::string> args{"-b", "--bits", c.bits};
  if (!c.enables.empty()) {
    std::string list;
    for (const std::string& e : c.enables) list += (list.empty() ? "" : ",") + e;
    args.push_back("--enable=" + list);
  }
  args.insert(args.end(), more);
  args.push_back("X.bin");
  return args;
}

// The report's expander lines: pin by name, and the bit each feeds.
struct ExpanderLine {
  std::string name;
  unsigned pin = 0;
  unsigned bit = 0;
};

std::vector<ExpanderLine> ExpanderLines(const std::string& report) {
  std::vector<ExpanderLine> lines;
  for (std::size_t at = report.find("expander of D"); at != std::string::npos;
       at = report.find("expander of D", at + 1)) {
    const std::size_t start = report.rfind('\n', at) + 1;
    char name[16];
    unsigned pin = 0;
    if (std::sscanf(report.c_str() + start, " %15s %u", name, &pin) != 2) continue;
    lines.push_back({name, pin, static_cast<unsigned>(report[at + 13] - '0')});
  }
  return lines;
}

// The levels put on the pins from outside for an address and a
// combination of the enables (bit i: enable i active).
struct Inputs {
  std::map<std::string, bool> by_name;
  gal::PinLevels by_pin;
};

Inputs InputsFor(const Case& c, const galsource::Source& source, unsigned address, unsigned active) {
  Inputs in;
  in.by_pin.fill(Level::kZ);
  for (unsigned k = 0; k < 8; ++k) {
    const std::string name = "A" + std::to_string(k);
    const bool level = Bit(address, k) != 0;
    in.by_name[name] = level;
    if (const unsigned pin = source.PinOf(name)) in.by_pin[pin] = level ? Level::k1 : Level::k0;
  }
  for (std::size_t e = 0; e < c.enables.size(); ++e) {
    const bool low = c.enables[e][0] == '/';
    const std::string name = c.enables[e].substr(low ? 1 : 0);
    const bool level = (Bit(active, static_cast<unsigned>(e)) != 0) != low;
    in.by_name[name] = level;
    in.by_pin[source.PinOf(name)] = level ? Level::k1 : Level::k0;
  }
  return in;
}

// The map as JEDEC text, both checksums right, with the first term of the
// cell at `pin` made false: the complement of its first literal connected.
std::string WithTermCut(const gal::FuseMap& map, unsigned pin) {
  const gal::DeviceFacts& f = gal::FactsOf(map.device);
  std::vector<std::uint8_t> fuses = map.fuses;
  for (unsigned k = 0; k < f.cell_count; ++k) {
    if (f.cells[k].pin != pin) continue;
    const unsigned row = f.cells[k].first_row + 1;  // after the enable row, in complex mode and on the 22V10
    for (unsigned column = 0; column < f.columns; column += 2) {
      std::uint8_t* pair = &fuses[row * f.columns + column];
      if (pair[0] == pair[1]) continue;
      pair[0] = pair[1] = 0;
      break;
    }
  }
  std::string text = "\x02\r\n*QF" + std::to_string(f.fuses) + "\r\n*F0\r\n*L0000 ";
  for (std::uint8_t fuse : fuses) text += fuse != 0 ? '1' : '0';
  char sum[8];
  std::snprintf(sum, sizeof sum, "%04x", gal::FuseChecksum(fuses, f.fuses));
  text += std::string("\r\n*C") + sum + "\r\n*\r\n\x03";
  unsigned transmission = 0;
  for (char ch : text) transmission += static_cast<unsigned char>(ch);
  std::snprintf(sum, sizeof sum, "%04x", transmission & 0xFFFFu);
  return text + sum + "\r\n";
}

class GalExpanders : public ::testing::TestWithParam<Case> {};

TEST_P(GalExpanders, TheFilesDoWhatThePromDoesWithTheirFeedback) {
  const Case& c = GetParam();
  support::TempDir dir;
  const std::string prom = Prom();
  support::Spit(dir / "X.bin", prom);

  const support::RunResult run = support::RunProgram(Arguments(c, {"-g", c.device}), dir.path());
  ASSERT_EQ(run.status, 0) << run.out;
  const std::vector<ExpanderLine> expanders = ExpanderLines(run.out);
  ASSERT_EQ(expanders.size(), c.expanders) << run.out;
  // Each output's line ends with its expanders' pins.
  for (unsigned b : {0u, 1u}) {
    std::string pins;
    unsigned count = 0;
    for (const ExpanderLine& x : expanders) {
      if (x.bit != b) continue;
      pins += (pins.empty() ? "" : ", ") + std::to_string(x.pin);
      ++count;
    }
    const std::size_t line = run.out.find("\n D" + std::to_string(b) + " ");
    ASSERT_NE(line, std::string::npos) << run.out;
    const std::string ending = std::string("two passes, ") + (count == 1 ? "pin " : "pins ") + pins + "\n";
    EXPECT_EQ(run.out.find(ending, line), run.out.find('\n', line + 1) + 1 - ending.size()) << run.out;
  }
  EXPECT_NE(run.out.find(" D0, D1 pass the array twice (expanders on pins "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("twice the propagation\n delay of the device's speed grade"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(" are expanders: leave them unconnected on the board.\n"), std::string::npos) << run.out;

  const galsource::Source source = galsource::ReadSource(support::Slurp(dir / "X.GAL"));
  for (const ExpanderLine& x : expanders) EXPECT_EQ(source.PinOf(x.name), x.pin) << x.name;
  // The expanders' equations alone: what the outputs read back.
  galsource::Source first_pass = source;
  std::erase_if(first_pass.equations, [&](const galsource::Equation& eq) {
    return std::none_of(expanders.begin(), expanders.end(), [&](const ExpanderLine& x) { return x.name == eq.output; });
  });

  const gal::JedecRead read = gal::ReadJedec(support::Slurp(dir / "X.JED"), std::nullopt);
  ASSERT_TRUE(read.map) << read.why;
  const gal::Model model = gal::BuildModel(*read.map);
  if (gal::HasModes(model.device)) {
    EXPECT_EQ(model.mode, gal::MapMode::kComplex);
  }
  const std::uint8_t bits = std::string(c.bits) == "0,1" ? 0x03 : 0x0F;

  const unsigned all = (1u << c.enables.size()) - 1;
  for (unsigned a = 0; a < 256; ++a) {
    for (unsigned active = 0; active <= all; ++active) {
      SCOPED_TRACE("address " + std::to_string(a) + ", enables " + std::to_string(active));
      const Inputs in = InputsFor(c, source, a, active);
      const gal::PinStates pins = gal::Evaluate(model, in.by_pin);
      std::map<std::string, bool> levels = in.by_name;
      for (const auto& [name, drive] : galsource::EvaluateDrives(first_pass, in.by_name)) levels[name] = drive.level;
      const std::map<std::string, galsource::Drive> drives = galsource::EvaluateDrives(source, levels);
      for (unsigned b = 0; b < 8; ++b) {
        if (Bit(bits, b) == 0) continue;
        const std::string name = "D" + std::to_string(b);
        const bool level = Bit(static_cast<unsigned char>(prom[a]), b) != 0;
        const Level expected = active != all ? Level::kZ : level ? Level::k1 : Level::k0;
        EXPECT_EQ(pins[source.PinOf(name)].level, expected) << name;
        EXPECT_EQ(drives.at(name).enabled, active == all) << name;
        if (active == all) {
          EXPECT_EQ(drives.at(name).level, level) << name;
        }
      }
      for (const ExpanderLine& x : expanders) {
        if (active != all) {
          EXPECT_EQ(pins[x.pin].level, Level::kZ) << x.name;
        }
        EXPECT_EQ(drives.at(x.name).enabled, active == all) << x.name;
      }
    }
  }

  // --verify of the map it wrote: the expanders are part of the design,
  // not spare pins that drive.
  const support::RunResult verify = support::RunProgram(Arguments(c, {"--verify", "X.JED"}), dir.path());
  EXPECT_EQ(verify.status, 0) << verify.out;
  EXPECT_NE(verify.out.find(": the PROM at every one of its 256 addresses"), std::string::npos) << verify.out;
  EXPECT_EQ(verify.out.find("Warning"), std::string::npos) << verify.out;
  // One fuse of an expander changed: its first term reads a line and its
  // complement, and the output loses that term.
  for (const ExpanderLine& x : expanders) {
    SCOPED_TRACE(x.name);
    support::Spit(dir / "Y.JED", WithTermCut(*read.map, x.pin));
    const support::RunResult flipped = support::RunProgram(Arguments(c, {"--verify", "Y.JED"}), dir.path());
    EXPECT_EQ(flipped.status, 114) << flipped.out;
    EXPECT_NE(flipped.out.find("not the PROM"), std::string::npos) << flipped.out;
  }

  for (const char* ext : {".PLD", ".SI", ".GAL", ".JED"}) fs::remove(dir / (std::string("X") + ext));
  const support::RunResult one_pass = support::RunProgram(Arguments(c, {"-g", c.device, "--one-pass"}), dir.path());
  EXPECT_EQ(one_pass.status, 110) << one_pass.out;
  EXPECT_EQ(one_pass.out.find("expander"), std::string::npos) << one_pass.out;
}

INSTANTIATE_TEST_SUITE_P(Devices, GalExpanders, ::testing::ValuesIn(kCases), [](const auto& info) {
  std::string name = info.param.what;
  std::erase_if(name, [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)) == 0; });
  return name;
});

}  // namespace
