// The pinout drawing: each pin's role from the placement, the drawing's
// text, and through the built program, that the drawing names every pin
// the report and NAME.GAL name, and that NAME.svg goes with the GAL files.
#include "gal/pinout_svg.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "gal/pinout.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
using gal::PinRole;
using support::Slurp;
using support::Spit;

// The first field holds the values a term wants and the second the lines it reads: Literal(2,
// false) gives {0, 4}, which is true where A2 is 0. The casts are spelled out because brace
// initialisation refuses a narrowing conversion, and `line` must stay under 16 or its bit is cut
// off.
cover::Cube Literal(unsigned line, bool value) {
  return {static_cast<std::uint16_t>(value ? 1u << line : 0u), static_cast<std::uint16_t>(1u << line)};
}

// D_b = A_b, for the bits of `bits`.
gal::Design Follower(gal::Device device, unsigned lines, std::uint8_t bits) {
  gal::Design d;
  d.device = device;
  d.lines = lines;
  d.bits = bits;
  // All eight outputs get a term, also those that `bits` leaves out. The remainder wraps the
  // address, so with 4 lines D4 reads A0 again; `lines` must not be zero.
  for (unsigned b = 0; b < 8; ++b) d.outputs[b].terms = {Literal(b % lines, true)};
  return d;
}

// The eight terms of the parity of A0..A3.
std::vector<cover::Cube> Parity4() {
  std::vector<cover::Cube> terms;
  // The odd counts are 1, 2, 4, 7, 8, 11, 13 and 14. No two of them differ in a single bit, so no
  // pair merges into a wider term and the cover stays at eight.
  for (unsigned a = 0; a < 16; ++a)
    if (__builtin_popcount(a) % 2 == 1) terms.push_back({static_cast<std::uint16_t>(a), 0xF});
  return terms;
}

// The words stand as in a line of the pin file: the signal, its pin and, optionally, the name to
// show in place of the signal's own.
gal::PinLine Line(unsigned number, std::vector<std::string> words) { return {number, std::move(words)}; }

// The name must match in full, in the pin list and in the drawing alike, while role_text need only
// occur somewhere in the drawn role.
struct Expected {
  unsigned pin;
  PinRole role;
  std::string name;
  std::string role_text;  // a part of the drawing's line for the pin
};

// The pins listed are a sample. The loop over the cases still checks the count and numbering of
// the whole package, and the pin of each enable.
struct RoleCase {
  const char* what;
  gal::Design design;
  std::vector<Expected> pins;
};

// Every pin's name and role text as the drawing gives them, by number.
struct DrawnPin {
  std::string css_class, name, role;
};
// Works line by line, so a pin's whole group must stand on one line of the drawing. A line that
// doesn't match is skipped without complaint, which is why callers compare the map's size with the
// pin count. Names come back as written in the markup, with escapes such as &lt; left in place.
std::map<unsigned, DrawnPin> DrawnPins(const std::string& svg) {
  static const std::regex pin(
      "<g id=\"pin-([0-9]+)\" class=\"pin ([a-z]+)\">.*<text class=\"name\"[^>]*>([^<]*)</text>"
      "<text class=\"role\"[^>]*>([^<]*)</text></g>");
  std::map<unsigned, DrawnPin> pins;
  std::istringstream in(svg);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (!std::regex_search(line, m, pin)) continue;
    const unsigned number = static_cast<unsigned>(std::stoul(m[1]));
    // This expectation doesn't stop the parse: on a repeated number the later pin overwrites the
    // earlier one.
    EXPECT_EQ(pins.count(number), 0u) << "pin " << number << " is drawn twice";
    pins[number] = {m[2], m[3], m[4]};
  }
  return pins;
}

TEST(Pinout, GivesEachPinItsNameAndRole) {
  std::vector<RoleCase> cases;
  {
    // D0 of 8 terms: complex mode's 7 do not hold it, and simple mode's
    // pins 15 and 16 cannot be inputs, so they drive.
    gal::Design d = Follower(gal::Device::G16V8, 4, 0x01);
    d.outputs[0].terms = Parity4();
    cases.push_back({"16V8, simple mode with driving spares",
                     d,
                     {{1, PinRole::kAddress, "A0", "address input"},
                      {5, PinRole::kUnused, "NC", "not connected"},
                      {10, PinRole::kGnd, "GND", "ground"},
                      {12, PinRole::kData, "D0", "data output"},
                      {13, PinRole::kSpare, "NC", "spare cell, not connected"},
                      {15, PinRole::kSpare, "NC", "drives: leave open"},
                      {16, PinRole::kSpare, "NC", "drives: leave open"},
                      {20, PinRole::kVcc, "VCC", "supply"}}});
  }
  {
    gal::Design d = Follower(gal::Device::G16V8, 4, 0x03);
    d.enables = {{"CE", true}, {"OE", false}};
    // D0 and D1 read only A0 and A1, so A3 is pinned and renamed yet read by no term. The line for
    // A0 has no third word, so it keeps its own name, and OE has no line at all, which leaves its
    // pin to the placement.
    d.pin_file = {Line(1, {"D1", "18", "SEL"}), Line(2, {"A3", "7", "ROW3"}), Line(3, {"CE", "9", "CHIP"}),
                  Line(4, {"A0", "2"})};
    cases.push_back({"16V8 with a pin file's names and pins, and enables",
                     d,
                     {{2, PinRole::kAddress, "A0", "address input"},
                      {7, PinRole::kAddress, "ROW3", "A3, read by no term"},
                      {9, PinRole::kEnable, "CHIP", "enable /CE"},
                      {18, PinRole::kData, "SEL", "data output D1"},
                      {13, PinRole::kSpare, "NC", "spare cell"}}});
  }
  {
    // All eight bits on their cells, A0..A6 and A10 read, A7 not: A10
    // takes A7's own pin.
    gal::Design d = Follower(gal::Device::G16V8, 11, 0xFF);
    // Follower gave D7 the term for A7, as 7 % 11 is 7. Replacing it removes the one reader of A7
    // and frees that pin.
    d.outputs[7].terms = {Literal(10, true)};
    cases.push_back(
        {"16V8, A10 on A7's own pin",
         d,
         {{8, PinRole::kAddress, "A10", "A10 on A7's pin"}, {19, PinRole::kData, "D7", "data output"}}});
  }
  cases.push_back({"20V8 default",
                   Follower(gal::Device::G20V8, 8, 0xFF),
                   {{12, PinRole::kGnd, "GND", "ground"},
                    {13, PinRole::kUnused, "NC", "not connected"},
                    {15, PinRole::kData, "D0", "data output"},
                    {24, PinRole::kVcc, "VCC", "supply"}}});
  // With `bits` at 0x0F only D0..D3 are placed, so the cell after D3's pin 18 is left over and pin
  // 19 comes out as a spare.
  cases.push_back({"22V10 default",
                   Follower(gal::Device::G22V10, 8, 0x0F),
                   {{9, PinRole::kUnused, "NC", "not connected"},
                    {12, PinRole::kGnd, "GND", "ground"},
                    {18, PinRole::kData, "D3", "data output"},
                    {19, PinRole::kSpare, "NC", "spare cell"},
                    {24, PinRole::kVcc, "VCC", "supply"}}});

  for (const RoleCase& c : cases) {
    SCOPED_TRACE(c.what);
    const gal::Placed placed = gal::Place(c.design);
    // A failed ASSERT leaves the whole test function, so the cases after this one don't run
    // either.
    ASSERT_TRUE(placed.fits()) << placed.placement().why;
    const std::vector<gal::Pin> pins = gal::PinsOf(placed);
    const unsigned count = gal::FactsOf(c.design.device).pins;
    ASSERT_EQ(pins.size(), count);
    // Pin n sits at index n - 1; the lookups by pin number below depend on this order.
    for (unsigned i = 0; i < count; ++i) EXPECT_EQ(pins[i].number, i + 1);
    const std::string svg = gal::PinoutSvg(placed, "ROM");
    const std::map<unsigned, DrawnPin> drawn = DrawnPins(svg);
    ASSERT_EQ(drawn.size(), count);
    for (const Expected& e : c.pins) {
      SCOPED_TRACE("pin " + std::to_string(e.pin));
      EXPECT_EQ(pins[e.pin - 1].role, e.role);
      EXPECT_EQ(pins[e.pin - 1].name, e.name);
      EXPECT_EQ(drawn.at(e.pin).name, e.name);
      EXPECT_NE(drawn.at(e.pin).role.find(e.role_text), std::string::npos) << drawn.at(e.pin).role;
    }
    // Each signal placed is on exactly one pin, under its name.
    const gal::Placement& p = placed.placement();
    for (unsigned e = 0; e < c.design.enables.size(); ++e) {
      // Pin numbers start at 1, so a zero here would make the index below wrap around.
      ASSERT_NE(p.enable_pin[e], 0u);
      EXPECT_EQ(pins[p.enable_pin[e] - 1].role, PinRole::kEnable);
      EXPECT_EQ(pins[p.enable_pin[e] - 1].name, p.enable_name[e]);
      // Only an enable that keeps its own name has this wording. In the pin file case CE is shown
      // as CHIP and is skipped here, while OE must read "enable, active high".
      if (p.enable_name[e] == c.design.enables[e].name) {
        EXPECT_EQ(drawn.at(p.enable_pin[e]).role,
                  c.design.enables[e].active_low ? "enable, active low" : "enable, active high");
      }
    }
  }
}

TEST(PinoutSvg, IsOneDocumentOfCrLfLinesWithTheDesignEscaped) {
  const gal::Placed placed = gal::Place(Follower(gal::Device::G22V10, 8, 0xFF));
  const std::string svg = gal::PinoutSvg(placed, "a<b&\"c\"\x01\xC3\xA9");
  ASSERT_TRUE(svg.starts_with("<svg xmlns=\"http://www.w3.org/2000/svg\"")) << svg.substr(0, 80);
  EXPECT_TRUE(svg.ends_with("</svg>\r\n"));
  std::size_t lines = 0;
  for (std::size_t at = svg.find('\n'); at != std::string::npos; at = svg.find('\n', at + 1)) {
    ++lines;
    // The index can't fall below zero, because the text was asserted above to begin with "<svg".
    EXPECT_EQ(svg[at - 1], '\r') << "a line ends in LF alone, at byte " << at;
  }
  // A 24-pin device needs a line for each pin besides the opening and closing lines.
  EXPECT_GT(lines, 24u);
  EXPECT_NE(svg.find(">a&lt;b&amp;&quot;c&quot;\?\?\?</text>"), std::string::npos);
  // Where char is signed, a byte of 0x80 or more is negative and fails the lower bound; where it
  // is unsigned, it fails the upper one.
  for (char c : svg) EXPECT_TRUE(c == '\r' || c == '\n' || (c >= 0x20 && c < 0x7F)) << static_cast<int>(c);
  EXPECT_EQ(gal::PinoutSvg(placed, "a<b&\"c\"\x01\xC3\xA9"), svg);

  // The sixteen odd-parity terms of five lines join the A0 term Follower left in D0, seventeen in
  // all, more than a 16V8 output holds. A design that doesn't fit must give an empty string.
  gal::Design over = Follower(gal::Device::G16V8, 5, 0x01);
  for (unsigned a = 0; a < 32; ++a)
    if (__builtin_popcount(a) % 2 == 1)
      over.outputs[0].terms.push_back({static_cast<std::uint16_t>(a), 0x1F});
  EXPECT_EQ(gal::PinoutSvg(gal::Place(over), "ROM"), "");
}

// ---- Through the program ----

struct ReportRow {
  std::string signal, name;
  unsigned pin = 0;
};

// The report's table of pins: the rows after its heading, each in the
// heading's columns.
std::vector<ReportRow> ReportRows(const std::string& console) {
  std::vector<ReportRow> rows;
  std::istringstream in(console);
  std::string line;
  // If the heading never comes, this uses up the stream and the result is empty, which the caller
  // asserts against.
  while (std::getline(in, line) && !line.starts_with(" Signal    Pin  Name")) {
  }
  while (std::getline(in, line)) {
    // Column 0 is blank, the signal starts at 1, the pin takes 11 to 13 and the name starts at 16.
    // The length is tested first so that the indexing stays in range, and the first line of
    // another shape ends the table.
    if (line.size() < 16 || line[10] != ' ' || line.substr(14, 2) != "  ") break;
    const std::string pin = line.substr(11, 3);
    if (pin.find_first_not_of(" 0123456789") != std::string::npos) break;
    ReportRow row;
    row.signal = line.substr(1, line.find(' ', 1) - 1);
    // A blank pin field becomes 0, meaning the signal has no pin; stoul would throw on it.
    row.pin = pin == "   " ? 0 : static_cast<unsigned>(std::stoul(pin));
    // The name ends at the first double blank, so "not used (pinned)" survives its single blanks.
    // With no double blank, the count is huge and substr takes the rest of the line.
    row.name = line.substr(16, line.find("  ", 16) - 16);
    rows.push_back(row);
  }
  return rows;
}

// NAME.GAL's two pin lines, as one name a pin.
std::vector<std::string> SourcePins(const std::string& source) {
  std::istringstream in(source);
  std::string line;
  // The first two lines of the source are passed over. The next two list the pins in ascending
  // order, so the name of pin n lands at index n - 1.
  std::getline(in, line);
  std::getline(in, line);
  std::vector<std::string> names;
  for (int i = 0; i < 2 && std::getline(in, line); ++i) {
    std::istringstream words(line);
    for (std::string word; words >> word;) names.push_back(word);
  }
  return names;
}

// A dump of 2048 bytes has eleven address lines. Bits 0 to 6 copy A0..A6 and bit 7 copies A10, so
// A7, A8 and A9 have no effect: address 0x405 holds 0x85 and address 0x3FF holds 0x7F.
std::string Counter2048() {
  std::string bytes(2048, '\0');
  for (std::size_t a = 0; a < bytes.size(); ++a)
    bytes[a] = static_cast<char>((a & 0x7F) | (a >> 10 & 1) << 7);
  return bytes;
}

struct DrawingCase {
  const char* what;
  std::vector<std::string> args;
  std::string dump;                     // P.bin
  std::string pin_file;                 // P.pin, where given
  std::vector<std::string> user_names;  // names the pin file gives, each drawn
  // GoogleTest finds this by argument-dependent lookup and prints the case's description instead
  // of its raw contents.
  friend void PrintTo(const DrawingCase& c, std::ostream* os) { *os << c.what; }
};

class PinoutDrawing : public ::testing::TestWithParam<DrawingCase> {};

// Compares three accounts of one run: the table on the console, the pin lines of P.GAL and the
// drawing. The report is matched by signal and pin, the source by position.
TEST_P(PinoutDrawing, NamesEveryPinTheReportNamesAtItsNumber) {
  const DrawingCase& c = GetParam();
  support::TempDir dir;
  Spit(dir / "P.bin", c.dump);
  if (!c.pin_file.empty()) Spit(dir / "P.pin", c.pin_file);
  std::vector<std::string> args = c.args;
  args.insert(args.end(), {"--svg", "-b", "P.bin"});
  const support::RunResult run = support::RunProgram(args, dir.path());
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find(" Generating Pinout Drawing: P.svg.....\n"), std::string::npos) << run.out;
  const std::string svg = Slurp(dir / "P.svg");
  const std::map<unsigned, DrawnPin> drawn = DrawnPins(svg);
  const std::vector<std::string> source = SourcePins(Slurp(dir / "P.GAL"));
  ASSERT_EQ(drawn.size(), source.size());

  const std::vector<ReportRow> rows = ReportRows(run.out);
  ASSERT_FALSE(rows.empty()) << run.out;
  unsigned named = 0;
  for (const ReportRow& row : rows) {
    if (row.pin == 0) continue;
    SCOPED_TRACE(row.signal + " on pin " + std::to_string(row.pin));
    ASSERT_EQ(drawn.count(row.pin), 1u);
    const DrawnPin& pin = drawn.at(row.pin);
    // Such a row gives no name to compare, so the signal is looked for in the drawn role instead,
    // as in "A3, read by no term".
    if (row.name == "not used (pinned)") {
      EXPECT_NE(pin.role.find(row.signal + ", read by no term"), std::string::npos) << pin.role;
    } else {
      EXPECT_EQ(pin.name, row.name);
      // The first letter decides the kind, which works while enables are called CE1 and the like;
      // one starting with A or D would be taken for an address or data signal.
      const char* kind = row.signal[0] == 'D' ? "data" : row.signal[0] == 'A' ? "address" : "enable";
      EXPECT_EQ(pin.css_class, kind);
    }
    ++named;
  }
  // Guards against a pass in which every row was skipped for having no pin.
  EXPECT_GT(named, 0u);
  // A pin the report says drives is drawn so.
  const std::regex driving(" Pin ([0-9]+) carries nothing yet drives");
  for (std::sregex_iterator m(run.out.begin(), run.out.end(), driving), end; m != end; ++m)
    EXPECT_NE(drawn.at(static_cast<unsigned>(std::stoul((*m)[1]))).role.find("drives"), std::string::npos);
  // The drawing and the source name each pin alike.
  for (const auto& [number, pin] : drawn) {
    ASSERT_LE(number, source.size());
    EXPECT_EQ(pin.name, source[number - 1]) << "pin " << number;
  }
  // Ground is the last pin of the first half and the supply the last of all: 10 and 20 on a 20-pin
  // package, 12 and 24 on a 24-pin one.
  EXPECT_EQ(drawn.at(static_cast<unsigned>(source.size() / 2)).css_class, "gnd");
  EXPECT_EQ(drawn.at(static_cast<unsigned>(source.size())).css_class, "vcc");
  for (const std::string& name : c.user_names) {
    bool found = false;
    for (const auto& [number, pin] : drawn) found |= pin.name == name;
    EXPECT_TRUE(found) << name << " is not drawn";
  }
}

// Each line is a signal, its pin and, for some, the name to be drawn. A7 and the enables have no
// third word and so keep their own names.
const std::string kDecodePins = "CE1 11\nCE2 9\nD0 19 RAMSEL\nD1 18 IOSEL\nA3 4 ROW3\nA7 8\n";

INSTANTIATE_TEST_SUITE_P(
    Drawings, PinoutDrawing,
    ::testing::Values(
        DrawingCase{
            "COLOUR on the 16V8", {"-g", "16V8"}, Slurp(std::string(VESKA_EXAMPLES) + "/COLOUR.bin"), "", {}},
        DrawingCase{
            "COLOUR on the 20V8", {"-g", "20V8"}, Slurp(std::string(VESKA_EXAMPLES) + "/COLOUR.bin"), "", {}},
        DrawingCase{"COLOUR on the 22V10",
                    {"-g", "22V10"},
                    Slurp(std::string(VESKA_EXAMPLES) + "/COLOUR.bin"),
                    "",
                    {}},
        DrawingCase{"DECODE with a pin file's names, on the 16V8",
                    {"-g", "16V8", "--bits", "0-3", "--enable", "/CE1,/CE2", "--pins", "P.pin"},
                    Slurp(std::string(VESKA_EXAMPLES) + "/DECODE.bin"),
                    kDecodePins,
                    {"RAMSEL", "IOSEL", "ROW3"}},
        // A8 widens the PROM, and no cover reads it.
        DrawingCase{"DECODE with a pin file's names, on the 22V10",
                    {"-g", "22V10", "--bits", "0-3", "--enable", "/CE1,/CE2", "--pins", "P.pin"},
                    Slurp(std::string(VESKA_EXAMPLES) + "/DECODE.bin"),
                    kDecodePins + "A8 10 TOP\n",
                    {"RAMSEL", "IOSEL", "ROW3", "TOP"}},
        DrawingCase{"A10 on A7's pin, -g auto", {"-g", "auto"}, Counter2048(), "", {}}),
    [](const ::testing::TestParamInfo<DrawingCase>& info) {
      // GoogleTest accepts only letters, digits and underscores here, so the rest is dropped:
      // "COLOUR on the 16V8" becomes COLOURonthe16V8. Descriptions must still differ after that.
      // The cast matters because isalnum is undefined for negative values.
      std::string name;
      for (const char* c = info.param.what; *c != '\0'; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
      return name;
    });

// NAME.svg is one of the GAL files: asked about with them, and put in
// place with them or not at all.
TEST(PinoutDrawingFile, IsAskedAboutAndPutInPlaceWithTheGalFiles) {
  const std::string colour = Slurp(std::string(VESKA_EXAMPLES) + "/COLOUR.bin");
  const std::string old = "old\n";
  const char* const kFive[] = {"P.PLD", "P.SI", "P.GAL", "P.JED", "P.svg"};
  auto all_old = [&](const fs::path& d) {
    for (const char* name : kFive) EXPECT_EQ(Slurp(d / name), old) << name;
  };
  // The two backspaces put the cursor back on the N, so a typed answer overwrites the default.
  const std::string question = " Pinout Drawing, P.svg, already exists. Overwrite? [N]\b\b";
  {
    SCOPED_TRACE("refused: nothing replaced");
    support::TempDir dir;
    Spit(dir / "P.bin", colour);
    for (const char* name : kFive) Spit(dir / name, old);
    // Four files are agreed to before the drawing is refused. The output must end with the
    // drawing's question and the failure, and even the files already agreed to must keep their old
    // contents.
    const support::RunResult run =
        support::RunProgram({"-g", "16V8", "--svg", "-b", "P.bin"}, dir.path(), "y\ny\ny\ny\nn\n");
    EXPECT_EQ(run.status, kCannotWriteSvg);
    EXPECT_NE(run.out.find(question), std::string::npos) << run.out;
    EXPECT_TRUE(run.out.ends_with(question + support::Failure(kCannotWriteSvg))) << run.out;
    all_old(dir.path());
  }
  {
    SCOPED_TRACE("a write that fails: nothing replaced");
    support::TempDir dir;
    Spit(dir / "P.bin", colour);
    for (const char* name : kFive) Spit(dir / name, old);
    fs::remove(dir / "P.svg");
    // /dev/full can be opened, but writing to it fails for lack of space. The old file has to go
    // first, since create_symlink throws if the path exists.
    fs::create_symlink("/dev/full", dir / "P.svg");
    const support::RunResult run =
        support::RunProgram({"--svg", "-g", "16V8", "-b", "P.bin"}, dir.path(), "y\ny\ny\ny\ny\n");
    EXPECT_EQ(run.status, kCannotWriteSvg) << run.out;
    EXPECT_NE(run.out.find(support::Failure(kCannotWriteSvg)), std::string::npos) << run.out;
    // The link must go before all_old reads the directory, as /dev/full yields zero bytes without
    // end. The plain file put back lets the same check cover the other four.
    fs::remove(dir / "P.svg");
    Spit(dir / "P.svg", old);
    all_old(dir.path());
  }
  {
    SCOPED_TRACE("replaced, and named from -o");
    support::TempDir dir;
    Spit(dir / "P.bin", colour);
    Spit(dir / "OUT.svg", old);
    // One answer is enough, because OUT.svg is the only output already present.
    const support::RunResult run =
        support::RunProgram({"-g", "16V8", "-b", "P.bin", "-o", "OUT", "--svg"}, dir.path(), "y\n");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(Slurp(dir / "OUT.svg").starts_with("<svg ")) << Slurp(dir / "OUT.svg");
    EXPECT_FALSE(fs::exists(dir / "P.svg"));
  }
  {
    SCOPED_TRACE("a PROM that does not fit: no drawing");
    support::TempDir dir;
    // Sixty-four bytes make six address lines, and the odd parity of six lines takes 32 terms that
    // can't be merged, far more than one 16V8 output holds.
    std::string parity(64, '\0');
    for (std::size_t a = 0; a < parity.size(); ++a) parity[a] = static_cast<char>(__builtin_popcount(a) & 1);
    Spit(dir / "P.bin", parity);
    const support::RunResult run = support::RunProgram({"-g", "16V8", "--svg", "-b", "P.bin"}, dir.path());
    EXPECT_EQ(run.status, kDoesNotFit) << run.out;
    EXPECT_FALSE(fs::exists(dir / "P.svg"));
    // The run ends with an error status, yet P.PLD is still written; only the drawing is checked
    // to be absent.
    EXPECT_TRUE(fs::exists(dir / "P.PLD"));
  }
  {
    SCOPED_TRACE("without --svg: neither asked about nor written");
    support::TempDir dir;
    Spit(dir / "P.bin", colour);
    Spit(dir / "P.svg", old);
    const support::RunResult run = support::RunProgram({"-g", "16V8", "-b", "P.bin"}, dir.path());
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out.find("Pinout Drawing"), std::string::npos) << run.out;
    EXPECT_EQ(Slurp(dir / "P.svg"), old);
  }
}

}  // namespace
