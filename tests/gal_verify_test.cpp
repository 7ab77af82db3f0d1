// The fuse-map reader, the device model and the check against a PROM:
// maps the writer makes for small designs on each device pass, the same
// fuses written in every other form the format allows read back the same,
// and maps with a fault in them are refused or differ where the fault is.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "gal/gal.h"
#include "gal/jedec_in.h"
#include "gal/simulate.h"
#include "gal/verify.h"

namespace {

using gal::Device;
using gal::Level;
using gal::ProblemKind;

// ---------------------------------------------------------------- designs

cover::Cube Term(std::uint16_t value, std::uint16_t care) { return {value, care}; }

// A design, its map from the writer, and what the check needs of it: the
// PROM its covers compute (every address defined) and its pins.
struct Built {
  gal::Design design;
  gal::Placement placement;
  std::string jedec;
  gal::Pinout pinout;
  gal::PromImage prom;
};

gal::PromImage PromOf(const gal::Design& design) {
  gal::PromImage prom;
  const unsigned size = 1u << design.lines;
  prom.byte.assign(size, 0);
  prom.defined.assign(size, true);
  prom.bits = design.bits;
  for (unsigned a = 0; a < size; ++a) {
    for (unsigned b = 0; b < 8; ++b) {
      const gal::Output& out = design.outputs[b];
      const bool any = std::any_of(out.terms.begin(), out.terms.end(),
                                   [&](const cover::Cube& t) { return (a & t.care) == t.value; });
      if (any == out.active_high) prom.byte[a] |= static_cast<std::uint8_t>(1u << b);
    }
  }
  return prom;
}

Built Build(const gal::Design& design) {
  Built built;
  built.design = design;
  const gal::Placed placed = gal::Place(design);
  built.placement = placed.placement();
  EXPECT_TRUE(built.placement.fits) << built.placement.why;
  built.jedec = gal::JedecText(placed, "TEST", "verify test");
  for (unsigned k = 0; k < 12; ++k) built.pinout.address_pin[k] = built.placement.address_pin[k];
  for (unsigned b = 0; b < 8; ++b) built.pinout.data_pin[b] = built.placement.data_pin[b];
  for (std::size_t i = 0; i < design.enables.size(); ++i) {
    built.pinout.enables.push_back({built.placement.enable_pin[i], design.enables[i].active_low});
  }
  built.prom = PromOf(design);
  return built;
}

// Small designs that between them take every mode and cell kind the
// writer uses: constants, both polarities, several terms, enables of
// both levels, bits left out, lines on cell pins.
struct DesignCase {
  const char* name;
  gal::Design design;
  gal::MapMode mode;
};

void PrintTo(const DesignCase& c, std::ostream* os) { *os << c.name; }

std::vector<DesignCase> Designs() {
  const std::array<gal::Output, 8> four_lines{{
      {true, {Term(1, 1)}},                           // D0 = A0
      {false, {Term(6, 6)}},                          // /D1 = A1 * A2
      {true, {Term(1, 9), Term(4, 4)}},               // D2 = A0 * /A3 + A2
      {true, {Term(0, 0)}},                           // D3 = VCC
      {false, {Term(0, 1), Term(2, 2), Term(8, 8)}},  // /D4 = /A0 + A1 + A3
  }};
  std::array<gal::Output, 8> twelve_lines{{
      {true, {Term(0x800, 0x800)}},
      {true, {Term(0x400, 0x401), Term(0x088, 0x088)}},
      {},
      {false, {Term(0x802, 0x802)}},
      {},
      {true, {Term(0, 0)}},
      {false, {Term(0x001, 0x003), Term(0x300, 0x300)}},
      {true, {Term(0x0F0, 0x0F0)}},
  }};
  // Twelve terms: more than all but the 22V10's four largest cells hold.
  std::array<gal::Output, 8> large = twelve_lines;
  for (std::uint16_t v : {0, 3, 5, 6, 9, 10, 12, 15, 17, 18, 20, 23}) large[4].terms.push_back(Term(v, 0x1F));
  const std::array<gal::Output, 8> ten_lines{{
      {true, {Term(0x200, 0x300)}},                      // D0 = A9 * /A8
      {true, {Term(0x001, 0x001), Term(0x020, 0x020)}},  // D1 = A0 + A5
  }};

  const std::array<gal::Output, 8> eleven_lines{{
      {true, {Term(0x401, 0x401)}},                      // D0 = A10 * A0
      {true, {Term(0x002, 0x002), Term(0x00C, 0x00C)}},  // D1 = A1 + A2 * A3
      {false, {Term(0x070, 0x070)}},                     // /D2 = A4 * A5 * A6
      {true, {Term(0x080, 0x180), Term(0x200, 0x200)}},  // D3 = A7 * /A8 + A9
  }};

  std::vector<DesignCase> cases;
  cases.push_back({"16V8 simple", {Device::G16V8, 4, four_lines}, gal::MapMode::kSimple});
  cases.push_back({"16V8 simple, bits 0 to 4", {Device::G16V8, 4, four_lines, 0x1F}, gal::MapMode::kSimple});
  // Complex mode, so that the spare pins 15 and 16 float.
  cases.push_back({"16V8 complex, bits 0 and 2", {Device::G16V8, 4, four_lines, 0x05}, gal::MapMode::kComplex});
  cases.push_back(
      {"16V8 complex, /CE", {Device::G16V8, 4, four_lines, 0x1F, {{"CE", true}}}, gal::MapMode::kComplex});
  cases.push_back({"16V8 complex, 10 lines, /CE1 and OE on cell pins",
                   {Device::G16V8, 10, ten_lines, 0x03, {{"CE1", true}, {"OE", false}}},
                   gal::MapMode::kComplex});
  cases.push_back({"16V8 simple, 11 lines, A10 on a cell pin",
                   {Device::G16V8, 11, eleven_lines, 0x1F},
                   gal::MapMode::kSimple});
  cases.push_back({"20V8 simple", {Device::G20V8, 12, twelve_lines}, gal::MapMode::kSimple});
  cases.push_back(
      {"20V8 complex, OE", {Device::G20V8, 12, twelve_lines, 0xFF, {{"OE", false}}}, gal::MapMode::kComplex});
  cases.push_back(
      {"20V8 complex, four enables, two on cell pins",
       {Device::G20V8, 12, twelve_lines, 0x0F, {{"E1", true}, {"E2", false}, {"E3", true}, {"E4", false}}},
       gal::MapMode::kComplex});
  cases.push_back({"22V10", {Device::G22V10, 12, large}, gal::MapMode::kSingle});
  cases.push_back({"22V10, bits 0-4, /CE and OE",
                   {Device::G22V10, 12, large, 0x1F, {{"CE", true}, {"OE", false}}},
                   gal::MapMode::kSingle});
  return cases;
}

const gal::Design& Named(const char* name) {
  static const std::vector<DesignCase> designs = Designs();
  for (const DesignCase& c : designs) {
    if (std::string(c.name) == name) return c.design;
  }
  ADD_FAILURE() << "no design " << name;
  return designs.front().design;
}

gal::FuseMap Read(const std::string& text, std::optional<Device> device = std::nullopt) {
  const gal::JedecRead read = gal::ReadJedec(text, device);
  EXPECT_TRUE(read.map.has_value()) << read.why;
  return read.map.value_or(gal::FuseMap{});
}

std::string Describe(const gal::Verdict& verdict) {
  std::string text = std::to_string(verdict.difference_count) + " differences\n";
  for (const gal::Difference& d : verdict.differences) {
    text += "  address " + std::to_string(d.address) + " enables " + std::to_string(d.enables) + " pin " +
            std::to_string(d.pin) + " D" + std::to_string(d.bit) + ": " + gal::LevelName(d.expected) +
            " vs " + gal::LevelName(d.got) + "\n";
  }
  for (const gal::Problem& p : verdict.problems) text += "  problem: " + p.text + "\n";
  for (const gal::Warning& w : verdict.warnings) text += "  warning: " + w.text + "\n";
  return text;
}

// ---------------------------------------------------------------- writing

// The fuses in another form the format allows.
struct Form {
  unsigned digits_per_field = 0;  // L fields of this many fuses; 0: one field for the whole map
  unsigned wrap = 0;              // a line end inside the digits every this many; 0: none
  int default_fuse = 0;           // F0 or F1 and only the other fuses in L fields; -1: no F, every fuse in L
  bool stx = true;
  bool crlf = true;
  bool reordered = false;  // C first, L fields backwards, notes and vectors among them, QF last
  bool dummy_transmission = false;
  bool fuse_checksum = true;
  bool qf = true;
  unsigned count = 0;  // fuses written; 0: all
};

std::string Write(const std::vector<std::uint8_t>& fuses, const Form& form) {
  const unsigned count = form.count != 0 ? form.count : static_cast<unsigned>(fuses.size());
  const std::string eol = form.crlf ? "\r\n" : "\n";
  std::vector<std::string> runs;
  const unsigned chunk = form.digits_per_field != 0 ? form.digits_per_field : count;
  for (unsigned at = 0; at < count; at += chunk) {
    const unsigned end = std::min(count, at + chunk);
    if (form.default_fuse >= 0) {
      // Only the runs of fuses that differ from the default, within the chunk.
      for (unsigned i = at; i < end;) {
        if (fuses[i] == form.default_fuse) {
          ++i;
          continue;
        }
        unsigned j = i;
        while (j < end && fuses[j] != form.default_fuse) ++j;
        std::string run = "L" + std::to_string(i) + " ";
        for (unsigned k = i; k < j; ++k) run += static_cast<char>('0' + fuses[k]);
        runs.push_back(run);
        i = j;
      }
      continue;
    }
    std::string run = "L" + std::to_string(at) + " ";
    for (unsigned k = at; k < end; ++k) {
      if (form.wrap != 0 && k > at && (k - at) % form.wrap == 0) run += eol + "  ";
      run += static_cast<char>('0' + fuses[k]);
    }
    runs.push_back(run);
  }
  unsigned sum = 0;
  for (unsigned g = 0; g * 8 < count; ++g) {
    unsigned byte = 0;
    for (unsigned i = 0; i < 8 && g * 8 + i < count; ++i)
      byte |= static_cast<unsigned>(fuses[g * 8 + i]) << i;
    sum += byte;
  }
  char checksum[8];
  std::snprintf(checksum, sizeof checksum, "%04X", sum & 0xFFFF);

  std::vector<std::string> fields;
  if (form.default_fuse >= 0) fields.push_back("F" + std::to_string(form.default_fuse));
  fields.push_back("G0");
  if (form.qf) fields.push_back("QF" + std::to_string(count));
  fields.insert(fields.end(), runs.begin(), runs.end());
  if (form.fuse_checksum) fields.push_back(std::string("C") + checksum);
  if (form.reordered) {
    std::reverse(fields.begin(), fields.end());  // C first, QF after the L fields
    fields.insert(fields.begin() + 2, "N a note, skipped " + eol + " over two lines");
    fields.push_back("V0001 0101010101N0101010101N");
  }
  std::string body = "written apart" + eol;
  for (const std::string& f : fields) body += "*" + f + eol;
  body += "*" + eol;
  if (!form.stx) return body;
  std::string text = "\x02" + eol + body + "\x03";
  unsigned transmission = 0;
  for (unsigned char c : text) transmission += c;
  char tail[8];
  std::snprintf(tail, sizeof tail, "%04x", form.dummy_transmission ? 0u : transmission & 0xFFFF);
  return text + tail + eol;
}

// ---------------------------------------------------------------- the writer's maps

class GalVerifyOwnMaps : public testing::TestWithParam<DesignCase> {};

TEST_P(GalVerifyOwnMaps, PassAgainstTheirProm) {
  const DesignCase& c = GetParam();
  const Built built = Build(c.design);
  const gal::FuseMap map = Read(built.jedec);
  EXPECT_EQ(map.device, c.design.device);
  EXPECT_TRUE(map.fuse_checksum_checked);
  EXPECT_TRUE(map.transmission_checksum_checked);
  const gal::Model model = gal::BuildModel(map);
  EXPECT_EQ(model.mode, c.mode);
  // The cases named so put an input on a cell pin, read through its feedback.
  if (std::string(c.name).find("cell pin") != std::string::npos) {
    std::vector<unsigned> inputs(built.pinout.address_pin.begin(), built.pinout.address_pin.end());
    for (const gal::Pinout::EnableLine& e : built.pinout.enables) inputs.push_back(e.pin);
    EXPECT_TRUE(
        std::any_of(inputs.begin(), inputs.end(), [&](unsigned p) { return model.CellOf(p) != nullptr; }));
  }
  const gal::Verdict verdict = gal::Check(map, built.pinout, built.prom);
  EXPECT_TRUE(verdict.Passes()) << Describe(verdict);
  EXPECT_TRUE(verdict.floats_when_disabled);
  // The writer leaves every spare cell off: none of these designs has
  // one where simple mode cannot switch it off.
  const std::vector<unsigned> spare;
  std::vector<unsigned> warned;
  for (const gal::Warning& w : verdict.warnings) {
    EXPECT_FALSE(w.maybe);
    warned.push_back(w.pin);
  }
  EXPECT_EQ(warned, spare) << Describe(verdict);
}

INSTANTIATE_TEST_SUITE_P(Designs, GalVerifyOwnMaps, testing::ValuesIn(Designs()),
                         [](const testing::TestParamInfo<DesignCase>& info) {
                           std::string name;
                           for (char ch : std::string(info.param.name)) {
                             if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
                           }
                           return name;
                         });

// ---------------------------------------------------------------- other forms of the same fuses

TEST(GalVerifyForms, EveryFormReadsTheSameFuses) {
  struct FormCase {
    const char* name;
    Form form;
  };
  const FormCase forms[] = {
      {"one fuse a field", {1, 0, -1}},
      {"seven fuses a field", {7, 0, -1}},
      {"one field wrapped every 13", {0, 13, -1}},
      {"F0 and sparse L fields", {100, 0, 0}},
      {"F1 and sparse L fields", {0, 0, 1}},
      {"without STX and ETX", {32, 0, 0, false}},
      {"LF line ends", {44, 5, -1, true, false}},
      {"fields reordered, notes and vectors", {64, 0, 0, true, true, true}},
      {"dummy transmission checksum", {64, 0, 0, true, false, false, true}},
      {"without C", {64, 0, 0, true, true, false, false, false}},
  };
  // The same fuses make the same verdict: the writer's form passes in
  // the suite above.
  for (const DesignCase& c : Designs()) {
    const Built built = Build(c.design);
    const gal::FuseMap original = Read(built.jedec);
    for (const FormCase& f : forms) {
      SCOPED_TRACE(std::string(c.name) + ", " + f.name);
      const std::string text = Write(original.fuses, f.form);
      const gal::JedecRead read = gal::ReadJedec(text, std::nullopt);
      ASSERT_TRUE(read.map) << read.why << "\n" << text.substr(0, 400);
      EXPECT_EQ(read.map->device, c.design.device);
      EXPECT_EQ(read.map->fuses, original.fuses);
      EXPECT_EQ(read.map->fuse_checksum_checked, f.form.fuse_checksum);
      EXPECT_EQ(read.map->transmission_checksum_checked, f.form.stx && !f.form.dummy_transmission);
    }
  }
}

TEST(GalVerifyForms, TheDeviceComesFromTheCountOrTheCaller) {
  const Built built = Build(Named("22V10"));
  const gal::FuseMap original = Read(built.jedec);
  // Without the signature: 5828 fuses.
  Form short_form{64, 0, 0};
  short_form.count = 5828;
  const gal::FuseMap short_map = Read(Write(original.fuses, short_form));
  EXPECT_EQ(short_map.fuse_count, 5828u);
  EXPECT_EQ(short_map.device, Device::G22V10);
  std::vector<std::uint8_t> unsigned_fuses = original.fuses;
  std::fill(unsigned_fuses.begin() + 5828, unsigned_fuses.end(), std::uint8_t{0});
  EXPECT_EQ(short_map.fuses, unsigned_fuses);
  EXPECT_TRUE(gal::Check(short_map, built.pinout, built.prom).Passes());

  // Without QF the caller's device decides; with neither, nothing does.
  Form no_count{64, 0, 0};
  no_count.qf = false;
  const std::string text = Write(original.fuses, no_count);
  EXPECT_EQ(Read(text, Device::G22V10).fuses, original.fuses);
  const gal::JedecRead unnamed = gal::ReadJedec(text, std::nullopt);
  EXPECT_FALSE(unnamed.map);
  EXPECT_NE(unnamed.why.find("no QF field and no device is named"), std::string::npos) << unnamed.why;
}

// The example of the device facts, as a fixture written by hand.
TEST(GalVerifyForms, ReadsTheWorkedExample) {
  std::string text =
      "\x02\r\nEX for GAL16V8\r\n*F0\r\n*G0\r\n*QF2194\r\n"
      "*L1280 11111111111111111111111111111111\r\n"
      "*L1536 11011111111111111111111111111111\r\n"
      "*L1792 11011111111111111111111111111111\r\n"
      "*L2048 11111101\r\n"
      "*L2056 0100010101011000000000000000000000000000000000000000000000000000\r\n"
      "*L2120 00000000\r\n"
      "*L2128 1111111111111111111111111111111111111111111111111111111111111111\r\n"
      "*L2192 1\r\n*L2193 0\r\n*C1560\r\n*\r\n\x03"
      "4420";
  const gal::FuseMap map = Read(text);
  EXPECT_EQ(map.device, Device::G16V8);
  EXPECT_TRUE(map.fuse_checksum_checked && map.transmission_checksum_checked);
  // D0 = A0 (pin 12), /D1 = A0 (pin 13), D2 = VCC (pin 14), D3-D7 = GND.
  gal::Pinout pinout;
  pinout.address_pin[0] = 1;
  for (unsigned b = 0; b < 8; ++b) pinout.data_pin[b] = 12 + b;
  gal::PromImage prom{{0x06, 0x05}, {true, true}};
  const gal::Verdict verdict = gal::Check(map, pinout, prom);
  EXPECT_TRUE(verdict.Passes()) << Describe(verdict);
  // The same with a wrong transmission checksum.
  text.replace(text.size() - 4, 4, "4421");
  const gal::JedecRead bad = gal::ReadJedec(text, std::nullopt);
  EXPECT_FALSE(bad.map);
  EXPECT_NE(bad.why.find("transmission checksum 4421 does not hold"), std::string::npos) << bad.why;
  EXPECT_NE(bad.why.find("4420"), std::string::npos) << bad.why;
}

// ---------------------------------------------------------------- refusals

TEST(GalVerifyRead, RefusesWhatIsNoMapOfTheDevice) {
  const Built built = Build(Named("16V8 simple"));
  const std::string good = built.jedec;
  // Changed fields go into a form without STX, so that the transmission
  // checksum does not refuse them first.
  const std::string plain = Write(Read(good).fuses, Form{64, 0, 0, false});
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = plain;
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
  };
  std::string written_c = plain.substr(plain.find("*C") + 2, 4);
  const std::string other_c = written_c == "0000" ? "0001" : "0000";
  for (char& c : written_c) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

  struct Refusal {
    const char* name;
    std::string text;
    std::optional<Device> device;
    std::vector<std::string> says;  // each in the reason
  };
  std::string oversize = plain;
  oversize.insert(oversize.find('*'), std::string(gal::kJedecLimit, ' '));
  const Refusal refusals[] = {
      {"Intel HEX text",
       ":10000000000102030405060708090A0B0C0D0E0F78\n:00000001FF\n",
       std::nullopt,
       {"not a JEDEC fuse map"}},
      {"over 1 MiB", oversize, std::nullopt, {"over 1 MiB"}},
      {"a bad fuse checksum",
       replaced("*C", "*C" + other_c + "*N"),
       std::nullopt,
       {"fuse checksum " + other_c + " does not hold", "sum to " + written_c}},
      {"cut off inside a field",
       plain.substr(0, plain.find("*L") + 20),
       std::nullopt,
       {"truncated", "no '*' end"}},
      {"cut off before ETX", good.substr(0, good.find('\x03')), std::nullopt, {"truncated", "no ETX"}},
      {"no transmission checksum",
       good.substr(0, good.find('\x03') + 1),
       std::nullopt,
       {"no transmission checksum"}},
      {"a fuse count of no device",
       replaced("*QF2194", "*QF2200"),
       std::nullopt,
       {"fuse count 2200 is not that of any"}},
      {"another device's fuse count",
       plain,
       Device::G20V8,
       {"fuse count 2194 is not that of the GAL20V8 (2706)"}},
      {"an L field past the end",
       replaced("*C", "*L2190 11111\r\n*C"),
       std::nullopt,
       {"L field at fuse 2190 runs past the last fuse, 2193"}},
      {"an L field holding a letter", replaced("*C", "*L2000 10x1\r\n*C"), std::nullopt, {"holds 'x'"}},
      {"a fuse in no field, no F",
       replaced("*F0", "*N no default"),
       std::nullopt,
       {"is in no L field and there is no F default"}},
      {"another device's pin count",
       replaced("*QF2194", "*QF2194*QP24"),
       std::nullopt,
       {"pin count 24 is not that of the GAL16V8 (20)"}},
      {"no QF, no device", replaced("*QF2194", "*N"), std::nullopt, {"no QF field and no device is named"}},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    const gal::JedecRead read = gal::ReadJedec(r.text, r.device);
    ASSERT_FALSE(read.map);
    for (const std::string& part : r.says) EXPECT_NE(read.why.find(part), std::string::npos) << read.why;
  }
}

// ---------------------------------------------------------------- faults in the fuses

// Fuse numbers of the 16V8 in simple mode, from the device facts.
constexpr unsigned k16V8Columns = 32;
unsigned Fuse16V8(unsigned row, unsigned column) { return row * k16V8Columns + column; }

TEST(GalVerifyCheck, OneFuseFlippedDiffersWhereItChangesTheLogic) {
  // 16V8 simple: D0 = A0 on pin 12, whose cell (k = 7) has rows 56..63;
  // A0 is on pin 1, column 2.
  const Built built = Build(Named("16V8 simple"));
  const gal::FuseMap original = Read(built.jedec);
  ASSERT_EQ(built.pinout.data_pin[0], 12u);
  ASSERT_EQ(built.pinout.address_pin[0], 1u);
  struct Flip {
    const char* name;
    unsigned fuse;
    std::uint64_t differences;  // 0: passes
    unsigned first_address;
    Level expected, got;
  };
  const Flip flips[] = {
      // The row's only literal cut: D0 = 1 everywhere, wrong where A0 = 0.
      {"A0 cut off D0's term", Fuse16V8(56, 2), 8, 0, Level::k0, Level::k1},
      // /A0 joined to it: the term holds A0 * /A0, D0 = 0 everywhere.
      {"/A0 joined to D0's term", Fuse16V8(56, 3), 8, 1, Level::k1, Level::k0},
      // Polarity: D0 = /A0 everywhere wrong.
      {"D0's polarity", 2048 + 7, 16, 0, Level::k0, Level::k1},
      // The row cut off by its product-term-disable bit: D0 = 0.
      {"PTD of D0's term", 2128 + 56, 8, 1, Level::k1, Level::k0},
      // The cell set as an input: it floats.
      {"AC1 of D0's cell", 2120 + 7, 16, 0, Level::k0, Level::kZ},
      // An unused row of the cell (all connected) with one column cut still
      // holds a signal and its complement.
      {"one fuse of an unused row", Fuse16V8(60, 9), 0, 0, Level::k0, Level::k0},
      // The signature is no logic.
      {"a signature fuse", 2056 + 40, 0, 0, Level::k0, Level::k0},
  };
  for (const Flip& f : flips) {
    SCOPED_TRACE(f.name);
    gal::FuseMap map = original;
    map.fuses[f.fuse] ^= 1u;
    const gal::Verdict verdict = gal::Check(map, built.pinout, built.prom);
    EXPECT_TRUE(verdict.problems.empty()) << Describe(verdict);
    EXPECT_EQ(verdict.difference_count, f.differences) << Describe(verdict);
    if (f.differences == 0) continue;
    ASSERT_FALSE(verdict.differences.empty());
    const gal::Difference& d = verdict.differences.front();
    EXPECT_EQ(d, (gal::Difference{f.first_address, 0, 12, 0, f.expected, f.got}));
    for (const gal::Difference& other : verdict.differences) EXPECT_EQ(other.pin, 12u);
  }
}

TEST(GalVerifyCheck, AnotherPromsMapDiffers) {
  const Built mine = Build(Named("20V8 simple"));
  gal::Design other_design = Named("20V8 simple");
  other_design.outputs[1].terms[0] = Term(0x400, 0x403);  // D1's first term narrowed
  const Built other = Build(other_design);
  ASSERT_EQ(mine.pinout.data_pin, other.pinout.data_pin);
  const gal::Verdict verdict = gal::Check(Read(other.jedec), mine.pinout, mine.prom, 5);
  EXPECT_FALSE(verdict.Passes());
  EXPECT_TRUE(verdict.problems.empty()) << Describe(verdict);
  // D1 = A10 * /A0 + A3 * A7 against A10 * /A0 * /A1 + A3 * A7: the
  // difference is where A10 and A1 are 1, A0 is 0 and not both A3, A7.
  unsigned expected = 0;
  for (unsigned a = 0; a < 4096; ++a) expected += (a & 0x403) == 0x402 && (a & 0x088) != 0x088;
  EXPECT_EQ(verdict.difference_count, expected);
  ASSERT_EQ(verdict.differences.size(), 5u);
  EXPECT_EQ(verdict.differences[0],
            (gal::Difference{0x402, 0, mine.pinout.data_pin[1], 1, Level::k1, Level::k0}));
  EXPECT_TRUE(std::is_sorted(verdict.differences.begin(), verdict.differences.end(),
                             [](const gal::Difference& x, const gal::Difference& y) {
                               return std::tie(x.address, x.enables, x.pin) <
                                      std::tie(y.address, y.enables, y.pin);
                             }));
}

TEST(GalVerifyCheck, AnOutputDrivingWhileDisabledDiffers) {
  // 16V8 complex with /CE: D0's enable row (row 56, the first of the cell
  // of pin 12) with its /CE literal cut is all disconnected: always driven.
  const Built built = Build(Named("16V8 complex, /CE"));
  gal::FuseMap map = Read(built.jedec);
  const unsigned ce_pin = built.pinout.enables[0].pin;
  gal::Model model = gal::BuildModel(map);
  ASSERT_EQ(model.CellOf(12)->enable_row, 56u);
  const int column = model.column[ce_pin];
  ASSERT_GE(column, 0);
  ASSERT_EQ(map.fuses[Fuse16V8(56, static_cast<unsigned>(column) + 1)], 0u);  // /CE in the row
  map.fuses[Fuse16V8(56, static_cast<unsigned>(column) + 1)] = 1;
  const gal::Verdict verdict = gal::Check(map, built.pinout, built.prom);
  EXPECT_FALSE(verdict.floats_when_disabled);
  EXPECT_EQ(verdict.difference_count, 16u) << Describe(verdict);  // every address, CE inactive
  for (const gal::Difference& d : verdict.differences) {
    EXPECT_EQ(d.enables, 0u);
    EXPECT_EQ(d.pin, 12u);
    EXPECT_EQ(d.expected, Level::kZ);
    EXPECT_EQ(d.got, (d.address & 1) != 0 ? Level::k1 : Level::k0);
  }
}

// ---------------------------------------------------------------- structural faults

// 22V10 facts for the hand-made faults: the cell of pin k's rows and bits.
struct Cell22V10 {
  unsigned pin, enable_row, s0;
};
constexpr Cell22V10 kPin15{15, 111, 5808 + 2 * 8};
constexpr Cell22V10 kPin16{16, 98, 5808 + 2 * 7};
constexpr unsigned k22V10Columns = 44;
constexpr unsigned kColumnOfPin15 = 34, kColumnOfPin16 = 30, kColumnOfPin1 = 0;

// A 22V10 map with nothing in it but what a test sets: every cell
// combinational and off (enable row all connected), every row connected.
gal::FuseMap Empty22V10() {
  gal::FuseMap map;
  map.device = Device::G22V10;
  map.fuse_count = 5892;
  map.fuses.assign(5892, 0);
  for (unsigned k = 0; k < 10; ++k) map.fuses[5808 + 2 * k + 1] = 1;
  return map;
}

// Cell rows from a list of {row, columns connected}.
void SetRow(gal::FuseMap& map, unsigned row, std::initializer_list<unsigned> connected) {
  for (unsigned c = 0; c < k22V10Columns; ++c) map.fuses[row * k22V10Columns + c] = 1;
  for (unsigned c : connected) map.fuses[row * k22V10Columns + c] = 0;
}

// A0 on pin 1, D0 on pin 15, D1 on pin 16; all four addresses of two lines.
gal::Pinout TwoOutputs() {
  gal::Pinout pinout;
  pinout.address_pin[0] = 1;
  pinout.data_pin[0] = 15;
  pinout.data_pin[1] = 16;
  return pinout;
}

bool Has(const gal::Verdict& verdict, ProblemKind kind, unsigned pin) {
  return std::any_of(verdict.problems.begin(), verdict.problems.end(),
                     [&](const gal::Problem& p) { return p.kind == kind && p.pin == pin; });
}

TEST(GalVerifyCheck, FeedbackThroughCellsSettles) {
  // D0 = A0 on pin 15; D1 = D0 read back from pin 15, complemented twice:
  // /D1 = /D0.
  gal::FuseMap map = Empty22V10();
  SetRow(map, kPin15.enable_row, {});
  SetRow(map, kPin15.enable_row + 1, {kColumnOfPin1});
  map.fuses[kPin15.s0] = 1;
  SetRow(map, kPin16.enable_row, {});
  SetRow(map, kPin16.enable_row + 1, {kColumnOfPin15 + 1});
  map.fuses[kPin16.s0] = 0;
  const gal::PromImage prom{{0x00, 0x03}, {true, true}, 0x03};
  const gal::Verdict verdict = gal::Check(map, TwoOutputs(), prom);
  EXPECT_TRUE(verdict.Passes()) << Describe(verdict);
}

TEST(GalVerifyCheck, NamesEachStructuralFault) {
  const gal::PromImage prom{{0x00, 0x03}, {true, true}, 0x03};
  struct Fault {
    const char* name;
    void (*make)(gal::FuseMap&);
    ProblemKind kind;
    unsigned pin;
    std::uint64_t differences;
  };
  const Fault faults[] = {
      {"D0 registered",
       [](gal::FuseMap& m) {
         SetRow(m, kPin15.enable_row, {});
         SetRow(m, kPin15.enable_row + 1, {kColumnOfPin1});
         m.fuses[kPin15.s0 + 1] = 0;
       },
       ProblemKind::kRegisteredCell, 15, 2},
      {"D0 = /D0: a loop that never settles",
       [](gal::FuseMap& m) {
         SetRow(m, kPin15.enable_row, {});
         SetRow(m, kPin15.enable_row + 1, {kColumnOfPin15 + 1});
         m.fuses[kPin15.s0] = 1;
       },
       ProblemKind::kLoop, 15, 2},
      {"D0 = A0 + D0: a latch, held only while A0 is 0",
       [](gal::FuseMap& m) {
         SetRow(m, kPin15.enable_row, {});
         SetRow(m, kPin15.enable_row + 1, {kColumnOfPin1});
         SetRow(m, kPin15.enable_row + 2, {kColumnOfPin15});
         m.fuses[kPin15.s0] = 1;
       },
       ProblemKind::kLoop, 15, 1},
      {"D0 = A0 * pin 2, which no signal reaches",
       [](gal::FuseMap& m) {
         SetRow(m, kPin15.enable_row, {});
         SetRow(m, kPin15.enable_row + 1, {kColumnOfPin1, 4});
         m.fuses[kPin15.s0] = 1;
       },
       ProblemKind::kUnconnectedInput, 15, 1},
      {"D1's pin driven by the PROM's A0 as well",
       [](gal::FuseMap& m) {
         SetRow(m, kPin15.enable_row, {});
         SetRow(m, kPin15.enable_row + 1, {kColumnOfPin1});
         m.fuses[kPin15.s0] = 1;
       },
       ProblemKind::kContention, 16, 0},
  };
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.name);
    gal::FuseMap map = Empty22V10();
    f.make(map);
    // D1 = D0 on pin 16 through the feedback, but in the contention case,
    // where pin 16 carries A1 and its cell is always on.
    gal::Pinout pinout = TwoOutputs();
    gal::PromImage image = prom;
    SetRow(map, kPin16.enable_row, {});
    SetRow(map, kPin16.enable_row + 1, {kColumnOfPin15});
    map.fuses[kPin16.s0] = 1;
    if (f.kind == ProblemKind::kContention) {
      pinout.data_pin[1] = 0;
      pinout.address_pin[1] = 16;
      image = {{0, 1, 0, 1}, {true, true, true, true}, 0x01};
    }
    const gal::Verdict verdict = gal::Check(map, pinout, image);
    EXPECT_TRUE(Has(verdict, f.kind, f.pin)) << Describe(verdict);
    EXPECT_FALSE(verdict.Passes());
    // D0's differences (D1 follows D0 and differs with it).
    std::uint64_t on_d0 = 0;
    for (const gal::Difference& d : verdict.differences) on_d0 += d.pin == 15;
    EXPECT_EQ(on_d0, f.differences) << Describe(verdict);
  }
}

TEST(GalVerifyCheck, ADependenceThatCancelsIsNone) {
  // D0 = A0 * P2 + A0 * /P2 = A0: pin 2 floats but changes nothing.
  gal::FuseMap map = Empty22V10();
  SetRow(map, kPin15.enable_row, {});
  SetRow(map, kPin15.enable_row + 1, {kColumnOfPin1, 4});
  SetRow(map, kPin15.enable_row + 2, {kColumnOfPin1, 5});
  map.fuses[kPin15.s0] = 1;
  gal::Pinout pinout;
  pinout.address_pin[0] = 1;
  pinout.data_pin[0] = 15;
  const gal::PromImage prom{{0x00, 0x01}, {true, true}, 0x01};
  const gal::Verdict verdict = gal::Check(map, pinout, prom);
  EXPECT_TRUE(verdict.Passes()) << Describe(verdict);
  // The second term false (A0 * /A0): D0 = A0 * P2 depends on pin 2.
  SetRow(map, kPin15.enable_row + 2, {kColumnOfPin1, kColumnOfPin1 + 1});
  const gal::Verdict depends = gal::Check(map, pinout, prom);
  ASSERT_TRUE(Has(depends, ProblemKind::kUnconnectedInput, 15)) << Describe(depends);
  const auto problem =
      std::find_if(depends.problems.begin(), depends.problems.end(),
                   [](const gal::Problem& p) { return p.kind == ProblemKind::kUnconnectedInput; });
  EXPECT_EQ(problem->inputs, 1u << 2);
  EXPECT_NE(problem->text.find("pin 15 (D0) depends on pin 2"), std::string::npos) << problem->text;
  EXPECT_EQ(depends.difference_count, 1u);  // address 1; at address 0 A0 decides alone
}

TEST(GalVerifyCheck, RecognisesModesAndReadBacksWithoutADesign) {
  const Built built = Build(Named("16V8 simple"));
  const gal::FuseMap original = Read(built.jedec);

  gal::FuseMap registered = original;
  registered.fuses[2192] = 0;  // SYN
  registered.fuses[2193] = 1;  // AC0
  const gal::Verdict in_registered = gal::Check(registered, built.pinout, built.prom);
  EXPECT_TRUE(Has(in_registered, ProblemKind::kRegisteredMode, 0)) << Describe(in_registered);
  EXPECT_EQ(gal::BuildModel(registered).mode, gal::MapMode::kRegistered);

  for (const char* all : {"*F0*QF2194*", "*F1*QF2194*"}) {
    SCOPED_TRACE(all);
    const gal::FuseMap secured = Read(all);
    EXPECT_TRUE(gal::AllFusesEqual(secured));
    const gal::Verdict verdict = gal::Check(secured, built.pinout, built.prom);
    EXPECT_TRUE(Has(verdict, ProblemKind::kAllFusesEqual, 0)) << Describe(verdict);
  }
  EXPECT_FALSE(gal::AllFusesEqual(original));
}

TEST(GalVerifyCheck, RefusesAPinoutTheDeviceCannotHave) {
  const Built built = Build(Named("16V8 simple"));
  const gal::FuseMap map = Read(built.jedec);
  struct Bad {
    const char* name;
    void (*change)(gal::Pinout&);
    const char* says;
  };
  const Bad bads[] = {
      {"an address on GND", [](gal::Pinout& p) { p.address_pin[3] = 10; }, "A3 is on pin 10, which is GND"},
      {"a pin the 16V8 lacks", [](gal::Pinout& p) { p.address_pin[3] = 21; }, "not a pin of the GAL16V8"},
      {"two signals on a pin", [](gal::Pinout& p) { p.data_pin[1] = p.data_pin[0]; }, "are both on pin 12"},
      {"a data bit on an input pin", [](gal::Pinout& p) { p.data_pin[1] = 9; },
       "D1 is on pin 9, which is no output"},
      {"a bit without a pin", [](gal::Pinout& p) { p.data_pin[7] = 0; },
       "D7 goes into the GAL but has no pin"},
  };
  for (const Bad& b : bads) {
    SCOPED_TRACE(b.name);
    gal::Pinout pinout = built.pinout;
    b.change(pinout);
    const gal::Verdict verdict = gal::Check(map, pinout, built.prom);
    ASSERT_EQ(verdict.problems.size(), 1u) << Describe(verdict);
    EXPECT_EQ(verdict.problems[0].kind, ProblemKind::kBadPinout);
    EXPECT_NE(verdict.problems[0].text.find(b.says), std::string::npos) << verdict.problems[0].text;
    EXPECT_EQ(verdict.difference_count, 0u);
  }
}

}  // namespace
