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
#include "gal/gal.h"
#include "gal/jedec_in.h"
#include "gal/simulate.h"
#include "gal/verify.h"
#include "gal_source.h"
#include "jedec_reader.h"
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
  const char* bits;                  // the 16V8 and 20V8 keep enough spare cells for two outputs
  std::vector<std::string> enables;  // as --enable gives them: "/CE" active low
  unsigned pins;                     // 20 or 24
  unsigned expanders;                // of D0 and D1 together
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

  const support::RunResult run = support::RunProgram(Arguments(c, {"-g", c.device, "--svg"}), dir.path());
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
  std::vector<unsigned> pins;
  for (const ExpanderLine& x : expanders) pins.push_back(x.pin);
  std::sort(pins.begin(), pins.end());
  std::string list;
  for (unsigned pin : pins) list += (list.empty() ? "" : ", ") + std::to_string(pin);
  EXPECT_NE(run.out.find(" D0, D1 pass the array twice, through spare cells: twice the\n"
                         " propagation delay of the device's speed grade; pick a grade fast enough for\n"
                         " the board.\n Pins " +
                         list + " are expanders: leave them unconnected on the board.\n"),
            std::string::npos)
      << run.out;

  const galsource::Source source = galsource::ReadSource(support::Slurp(dir / "X.GAL"));
  // The source and the drawing name each expander's pin alike.
  const std::string drawing = support::Slurp(dir / "X.svg");
  for (const ExpanderLine& x : expanders) {
    EXPECT_EQ(source.PinOf(x.name), x.pin) << x.name;
    const std::string title =
        "Pin " + std::to_string(x.pin) + ": " + x.name + ", expander of D" + std::to_string(x.bit);
    EXPECT_NE(drawing.find(title), std::string::npos) << title;
  }
  // The expanders' equations alone: what the outputs read back.
  galsource::Source first_pass = source;
  std::erase_if(first_pass.equations, [&](const galsource::Equation& eq) {
    return std::none_of(expanders.begin(), expanders.end(),
                        [&](const ExpanderLine& x) { return x.name == eq.output; });
  });

  const gal::JedecRead read = gal::ReadJedec(support::Slurp(dir / "X.JED"), std::nullopt);
  ASSERT_TRUE(read.map) << read.why;
  const gal::Model model = gal::BuildModel(*read.map);
  if (gal::HasModes(model.device)) {
    EXPECT_EQ(model.mode, gal::MapMode::kComplex);
  }
  // The tests' own reader, its feedback settled as the device settles it.
  const jedec::Simulator simulator(jedec::ReadJedec(support::Slurp(dir / "X.JED")));
  const std::uint8_t bits = std::string(c.bits) == "0,1" ? 0x03 : 0x0F;

  const unsigned all = (1u << c.enables.size()) - 1;
  for (unsigned a = 0; a < 256; ++a) {
    for (unsigned active = 0; active <= all; ++active) {
      SCOPED_TRACE("address " + std::to_string(a) + ", enables " + std::to_string(active));
      const Inputs in = InputsFor(c, source, a, active);
      const gal::PinStates pins = gal::Evaluate(model, in.by_pin);
      jedec::Levels outside{};
      for (unsigned pin = 1; pin < outside.size(); ++pin)
        if (in.by_pin[pin] != Level::kZ) outside[pin] = in.by_pin[pin] == Level::k1;
      const jedec::Levels seen = simulator.Evaluate(outside);
      std::map<std::string, bool> levels = in.by_name;
      for (const auto& [name, drive] : galsource::EvaluateDrives(first_pass, in.by_name))
        levels[name] = drive.level;
      const std::map<std::string, galsource::Drive> drives = galsource::EvaluateDrives(source, levels);
      for (unsigned b = 0; b < 8; ++b) {
        if (Bit(bits, b) == 0) continue;
        const std::string name = "D" + std::to_string(b);
        const bool level = Bit(static_cast<unsigned char>(prom[a]), b) != 0;
        const Level expected = active != all ? Level::kZ : level ? Level::k1 : Level::k0;
        EXPECT_EQ(pins[source.PinOf(name)].level, expected) << name;
        EXPECT_EQ(seen[source.PinOf(name)], active != all ? std::nullopt : std::optional<bool>(level)) << name;
        EXPECT_EQ(drives.at(name).enabled, active == all) << name;
        if (active == all) {
          EXPECT_EQ(drives.at(name).level, level) << name;
        }
      }
      for (const ExpanderLine& x : expanders) {
        if (active != all) {
          EXPECT_EQ(pins[x.pin].level, Level::kZ) << x.name;
          EXPECT_EQ(seen[x.pin], std::nullopt) << x.name;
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

  for (const char* ext : {".PLD", ".SI", ".GAL", ".JED", ".svg"}) fs::remove(dir / (std::string("X") + ext));
  const support::RunResult one_pass =
      support::RunProgram(Arguments(c, {"-g", c.device, "--one-pass"}), dir.path());
  EXPECT_EQ(one_pass.status, 110) << one_pass.out;
  EXPECT_EQ(one_pass.out.find("expander"), std::string::npos) << one_pass.out;
}

INSTANTIATE_TEST_SUITE_P(Devices, GalExpanders, ::testing::ValuesIn(kCases), [](const auto& info) {
  std::string name = info.param.what;
  std::erase_if(name, [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)) == 0; });
  return name;
});

// -g auto: two passes only where no device takes the PROM in one, and
// then each device's refusal of one pass is said.
TEST(GalExpanderAuto, OnePassOnAnyDeviceComesFirst) {
  support::TempDir dir;
  std::string parity;
  for (unsigned a = 0; a < 32; ++a) parity += static_cast<char>(Parity(a, {0, 1, 2, 3, 4}));
  support::Spit(dir / "P.bin", parity);  // 16 terms: one 22V10 cell
  const support::RunResult one =
      support::RunProgram({"-g", "auto", "--bits", "0", "-b", "P.bin"}, dir.path());
  EXPECT_EQ(one.status, 0) << one.out;
  EXPECT_NE(one.out.find(" GAL22V10, not the default pinout"), std::string::npos) << one.out;
  EXPECT_EQ(one.out.find("expander"), std::string::npos) << one.out;

  support::Spit(dir / "X.bin", Prom());
  const support::RunResult two =
      support::RunProgram({"-g", "auto", "--bits", "0,1", "-b", "X.bin"}, dir.path());
  EXPECT_EQ(two.status, 0) << two.out;
  std::size_t at = 0;
  for (const char* refusal :
       {" GAL16V8 does not fit: ", " GAL20V8 does not fit: ", " GAL22V10 does not fit: ",
        " GAL16V8, complex mode, default pinout\n", " D0X1 "}) {
    at = two.out.find(refusal, at);
    EXPECT_NE(at, std::string::npos) << refusal << two.out;
  }
}

// A bit whose search the largest cell cut short still goes to its
// expanders with the cover found: its line shows that cover's terms, as
// many as the source sums, beside the bound.
TEST(GalExpanderReport, ACoverCutShortShowsItsTermsAndItsBound) {
  support::TempDir dir;
  std::string bytes;
  std::uint32_t seed = 3;
  for (unsigned a = 0; a < 512; ++a) {
    seed = seed * 1103515245u + 12345u;
    bytes += static_cast<char>(seed >> 16 & 1u);
  }
  support::Spit(dir / "R.bin", bytes);
  const support::RunResult run =
      support::RunProgram({"-g", "22V10", "--bits", "0", "-b", "R.bin"}, dir.path());
  ASSERT_EQ(run.status, 0) << run.out;
  const galsource::Source source = galsource::ReadSource(support::Slurp(dir / "R.GAL"));
  std::size_t terms = 0;
  for (const galsource::Equation& eq : source.equations) {
    for (const auto& term : eq.terms) {
      const bool read_back = term.size() == 1 && term[0].name.find('X') != std::string::npos;
      if (!read_back) ++terms;
    }
  }
  char line[80];
  std::snprintf(line, sizeof line, "\n D0         15  D0        %5zu  >= ", terms);
  EXPECT_NE(run.out.find(line), std::string::npos) << line << run.out;
}

// An expander's name is one no other pin has, whatever the pin file calls
// them.
TEST(GalExpanderNames, SkipANameAPinFileGives) {
  support::TempDir dir;
  support::Spit(dir / "X.bin", Prom());
  support::Spit(dir / "X.pins", "A0 1 d0x1\nD2 17 D1X1\n");
  const support::RunResult run =
      support::RunProgram({"-g", "22V10", "--bits", "0-3", "--pins", "X.pins", "-b", "X.bin"}, dir.path());
  ASSERT_EQ(run.status, 0) << run.out;
  const galsource::Source source = galsource::ReadSource(support::Slurp(dir / "X.GAL"));
  EXPECT_EQ(source.PinOf("d0x1"), 1u);
  EXPECT_EQ(source.PinOf("D1X1"), 17u);
  EXPECT_EQ(source.PinOf("D0X2"), 14u);
  EXPECT_EQ(source.PinOf("D1X2"), 23u);
  const support::RunResult verify = support::RunProgram(
      {"--verify", "X.JED", "--bits", "0-3", "--pins", "X.pins", "-b", "X.bin"}, dir.path());
  EXPECT_EQ(verify.status, 0) << verify.out;
}

// ---- The placement's choice, on designs of given sizes. ----

// `count` distinct terms over 8 lines: minterms from `first` up.
std::vector<cover::Cube> Terms(unsigned count, unsigned first = 0) {
  std::vector<cover::Cube> terms;
  for (unsigned t = 0; t < count; ++t) terms.push_back({static_cast<std::uint16_t>(first + t), 0xFF});
  return terms;
}

gal::Design Sized(gal::Device device, std::vector<unsigned> sizes, bool expanders = true) {
  gal::Design design;
  design.device = device;
  design.lines = 8;
  design.bits = 0;
  for (std::size_t b = 0; b < sizes.size(); ++b) {
    design.outputs[b] = {true, Terms(sizes[b], static_cast<unsigned>(32 * b))};
    design.bits = static_cast<std::uint8_t>(design.bits | 1u << b);
  }
  design.expanders = expanders;
  return design;
}

struct Taken {
  unsigned pin;
  unsigned bit;
  std::size_t terms;
  friend bool operator==(const Taken&, const Taken&) = default;
  friend void PrintTo(const Taken& t, std::ostream* out) {
    *out << "pin " << t.pin << " for D" << t.bit << ", " << t.terms << " terms";
  }
};

std::vector<Taken> TakenOf(const gal::Placement& p) {
  std::vector<Taken> taken;
  for (const gal::Placement::Expander& x : p.expanders) taken.push_back({x.pin, x.bit, x.terms.size()});
  return taken;
}

struct ChoiceCase {
  const char* what;
  gal::Device device;
  std::vector<unsigned> sizes;
  std::vector<Taken> expected;  // none: fits in one pass, or not at all (fits says which)
  bool fits;
  friend void PrintTo(const ChoiceCase& c, std::ostream* out) { *out << c.what; }
};

const ChoiceCase kChoices[] = {
    // Moving D0 to a cell of 16 is one pass, and one pass comes first.
    {"one pass by moving before any expander", gal::Device::G22V10, {16}, {}, true},
    // 9 of its own and one row read back: 8 more, the smaller of pins 14 and
    // 23 (8 terms each) by the lower pin.
    {"the smallest spare that completes it, the lower pin", gal::Device::G22V10, {17}, {{14, 0, 8}}, true},
    // 8 of its own beside two: 16 (pin 18, the lower of 18 and 19) and then
    // the smallest that holds the other 10 (pin 22 of 10).
    {"the largest first, the last the smallest that completes",
     gal::Device::G22V10,
     {34},
     {{18, 0, 16}, {22, 0, 10}},
     true},
    // D1 (16 over its 12) goes before D0 (5 over its 10): 11 of its own and
    // 16 are one short, so 10 of its own, pin 18 (16) and the smallest for
    // the other 2, pin 14; then D0 the smallest left that holds 6: pin 23.
    {"the furthest over first", gal::Device::G22V10, {15, 28}, {{23, 0, 6}, {18, 1, 16}, {14, 1, 2}}, true},
    // Complex mode: 7 a cell. D0 on pin 12 keeps 5 beside two of 7, the
    // lowest pins among cells alike.
    {"16V8 complex, the lower pins among cells alike",
     gal::Device::G16V8,
     {19},
     {{13, 0, 7}, {14, 0, 7}},
     true},
    {"20V8 complex, cells read back only", gal::Device::G20V8, {19}, {{16, 0, 7}, {17, 0, 7}}, true},
    // Every spare cell of the 16V8 that complex mode reads back (13 to 18):
    // 7 x 6 beside the output's own 1 row, 43 in all; 44 does not fit.
    {"16V8 at its most",
     gal::Device::G16V8,
     {43},
     {{13, 0, 7}, {14, 0, 7}, {15, 0, 7}, {16, 0, 7}, {17, 0, 7}, {18, 0, 7}},
     true},
    {"16V8 one term more", gal::Device::G16V8, {44}, {}, false},
};

class GalExpanderChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(GalExpanderChoice, TakesTheCellsInTheStatedOrder) {
  const ChoiceCase& c = GetParam();
  const gal::Placed placed = gal::Place(Sized(c.device, c.sizes));
  ASSERT_EQ(placed.fits(), c.fits) << placed.placement().why;
  const gal::Placement& p = placed.placement();
  EXPECT_EQ(TakenOf(p), c.expected);
  for (unsigned b = 0; b < c.sizes.size(); ++b) {
    // Every term once: the output's own, then its expanders' in order.
    std::vector<cover::Cube> all = p.written[b].terms;
    unsigned read_back = 0;
    for (const gal::Placement::Expander& x : p.expanders) {
      if (x.bit != b) continue;
      all.insert(all.end(), x.terms.begin(), x.terms.end());
      EXPECT_LE(x.terms.size(), x.capacity);
      ++read_back;
    }
    if (!c.fits) continue;
    EXPECT_EQ(all, Terms(c.sizes[b], 32 * b)) << "D" << b;
    EXPECT_EQ(p.rows[b], p.written[b].terms.size() + read_back) << "D" << b;
    EXPECT_LE(p.rows[b], p.capacity[b]) << "D" << b;
  }
  // Without leave, the same design is refused as before.
  const gal::Placed one_pass = gal::Place(Sized(c.device, c.sizes, false));
  EXPECT_EQ(one_pass.fits(), c.expected.empty() && c.fits);
  EXPECT_TRUE(one_pass.placement().expanders.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, GalExpanderChoice, ::testing::ValuesIn(kChoices), [](const auto& info) {
  std::string name = info.param.what;
  std::erase_if(name, [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)) == 0; });
  return name;
});

// The check of a map against the PROM: an expander that drives while an
// enable is off is a difference on its pin, named by the bit it feeds; one
// the pinout does not name is a spare that drives.
TEST(GalExpanderCheck, AnExpanderMustFloatWithItsOutput) {
  gal::Design design = Sized(gal::Device::G22V10, {17});
  design.enables = {{"CE", true}};
  const gal::Placed placed = gal::Place(design);
  ASSERT_TRUE(placed.fits());
  const gal::Placement& p = placed.placement();
  ASSERT_EQ(p.expanders.size(), 1u);
  const unsigned pin = p.expanders[0].pin;

  gal::PromImage prom;
  for (unsigned a = 0; a < 256; ++a) {
    prom.byte.push_back(a < 17 ? 1 : 0);
    prom.defined.push_back(true);
  }
  prom.bits = 1;
  gal::Pinout pinout;
  for (unsigned k = 0; k < 8; ++k) pinout.address_pin[k] = p.address_pin[k];
  pinout.data_pin[0] = p.data_pin[0];
  pinout.enables.push_back({p.enable_pin[0], true});
  gal::Pinout named = pinout;
  named.expanders.push_back({pin, 0});

  const gal::JedecRead read = gal::ReadJedec(gal::JedecText(placed, "X", "x"), std::nullopt);
  ASSERT_TRUE(read.map) << read.why;
  const gal::Verdict good = gal::Check(*read.map, named, prom);
  EXPECT_TRUE(good.Passes());
  EXPECT_TRUE(good.warnings.empty());

  // Its enable row all disconnected: always driven.
  gal::FuseMap always = *read.map;
  const gal::DeviceFacts& f = gal::FactsOf(gal::Device::G22V10);
  for (unsigned k = 0; k < f.cell_count; ++k) {
    if (f.cells[k].pin != pin) continue;
    std::fill_n(always.fuses.begin() + f.cells[k].first_row * f.columns, f.columns, std::uint8_t{1});
  }
  const gal::Verdict verdict = gal::Check(always, named, prom);
  EXPECT_EQ(verdict.difference_count, 256u);
  ASSERT_FALSE(verdict.differences.empty());
  EXPECT_EQ(verdict.differences[0].pin, pin);
  EXPECT_EQ(verdict.differences[0].bit, 0u);
  EXPECT_EQ(verdict.differences[0].expected, Level::kZ);
  EXPECT_FALSE(verdict.floats_when_disabled);
  EXPECT_TRUE(verdict.warnings.empty());

  const gal::Verdict unnamed = gal::Check(always, pinout, prom);
  EXPECT_TRUE(unnamed.Passes());
  ASSERT_EQ(unnamed.warnings.size(), 1u);
  EXPECT_EQ(unnamed.warnings[0].pin, pin);
}

}  // namespace
