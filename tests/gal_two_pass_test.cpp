// Outputs too large for their cell, summed in part in spare cells and read
// back through their pins, through the built program on each device: the
// fuse map simulated with its feedback equals the PROM at every defined
// address under every enable combination, --verify agrees, and
// --one-pass refuses the same PROM.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "board_check.h"
#include "board_proms.h"
#include "jedec_reader.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;

struct TwoPassCase {
  const char* label;
  const char* device;
  unsigned seed;
  std::string enables;  // --enable's list, or ""
  bool holes;           // some addresses left out of the PROM File
};

std::ostream& operator<<(std::ostream& out, const TwoPassCase& c) { return out << c.label; }

class TwoPass : public testing::TestWithParam<TwoPassCase> {};

// With holes, one address in eight left out: where the top line is high
// and A0 low, so that D0's cover keeps its size.
evaluator::Image Image(const boardproms::BoardProm& prom, bool holes) {
  evaluator::Image image = prom.image;
  for (std::size_t a = 0; holes && a < image.size(); ++a) {
    if ((a >> (prom.lines - 1) & 1) != 0 && (a & 3) == 2) image[a].reset();
  }
  return image;
}

// The PROM as Intel HEX, holes and all.
std::string WriteProm(const support::TempDir& dir, const boardproms::BoardProm& prom, bool holes) {
  support::Spit(dir / (prom.name + ".HEX"), support::HexFor(Image(prom, holes)));
  return prom.name;
}

TEST_P(TwoPass, TheFeedbackGivesThePromAndOnePassRefusesIt) {
  const TwoPassCase& c = GetParam();
  const boardproms::BoardProm prom = boardproms::NeedsExpanders(c.device, c.seed);
  support::TempDir dir;
  const std::string name = WriteProm(dir, prom, c.holes);
  std::vector<std::string> options = {"-g", c.device, "--bits", "0-3"};
  if (!c.enables.empty()) options.insert(options.end(), {"--enable", c.enables});
  std::vector<std::string> args = options;
  args.push_back(name);

  const support::RunResult run = support::RunProgram(args, dir.path());
  ASSERT_EQ(run.status, 0) << run.out;
  const boardcheck::Placed placed = boardcheck::ReadPlaced(dir / (name + ".JED"), dir / (name + ".GAL"));
  const jedec::Simulator simulator(placed.map);
  // Two passes indeed: some pin read back, and no data pin among them.
  ASSERT_FALSE(simulator.FeedbackPins().empty()) << run.out;
  for (unsigned pin : simulator.FeedbackPins()) {
    const std::string& read = placed.pin_names.at(pin);
    EXPECT_FALSE(read.size() == 2 && read[0] == 'D') << "data pin " << pin << " read back";
  }
  if (std::string(c.device) != "22V10") {
    EXPECT_EQ(simulator.mode(), jedec::Mode::kComplex) << run.out;
  }
  const auto enables = boardcheck::Enables(c.enables);
  EXPECT_EQ(boardcheck::CheckBoard({placed}, Image(prom, c.holes), {0, 1, 2, 3}, enables), "") << run.out;
  std::vector<std::string> verify = options;
  verify.insert(verify.end(), {"--verify", name + ".JED", name});
  const support::RunResult verified = support::RunProgram(verify, dir.path());
  EXPECT_EQ(verified.status, 0) << verified.out;

  // Maps changed where only a second pass can go wrong: the rows that
  // read the expanders back cut off; the expanders driven whatever the
  // enables. Both the board check and --verify refuse them.
  const unsigned columns = jedec::ColumnCount(placed.map.device);
  const std::vector<unsigned> feedback = simulator.FeedbackPins();
  auto set_row = [&](jedec::FuseMap& map, unsigned row, bool open) {
    for (unsigned column = 0; column < columns; ++column) map.fuses[row * columns + column] = open;
  };
  std::vector<std::pair<std::string, jedec::FuseMap>> broken;
  broken.emplace_back("no second pass", placed.map);
  for (const jedec::Cell& cell : simulator.cells()) {
    for (const jedec::Term& term : cell.terms) {
      for (const jedec::Literal& literal : term.literals) {
        if (std::find(feedback.begin(), feedback.end(), literal.pin) != feedback.end()) {
          set_row(broken.back().second, term.row, false);
        }
      }
    }
  }
  if (!enables.empty()) {
    broken.emplace_back("expanders always driven", placed.map);
    for (unsigned pin : feedback) set_row(broken.back().second, simulator.CellAt(pin)->enable->row, true);
  }
  for (const auto& [what, map] : broken) {
    EXPECT_NE(boardcheck::CheckBoard({{map, placed.pin_names}}, Image(prom, c.holes), {0, 1, 2, 3}, enables),
              "")
        << what;
    support::Spit(dir / "BROKEN.JED", boardcheck::JedecText(map));
    std::vector<std::string> check = options;
    check.insert(check.end(), {"--verify", "BROKEN.JED", name});
    const support::RunResult refused = support::RunProgram(check, dir.path());
    EXPECT_EQ(refused.status, 114) << what << "\n" << refused.out;
  }

  support::TempDir again;
  WriteProm(again, prom, c.holes);
  std::vector<std::string> one_pass = args;
  one_pass.insert(one_pass.begin(), "--one-pass");
  const support::RunResult refused = support::RunProgram(one_pass, again.path());
  EXPECT_EQ(refused.status, 110) << refused.out;
  EXPECT_FALSE(fs::exists(again / (name + ".JED")));
}

const TwoPassCase kTwoPassCases[] = {
    {"16V8", "16V8", 1, "", false},   {"16V8 active low with an enable and holes", "16V8", 2, "/CE1", true},
    {"20V8", "20V8", 3, "", false},   {"20V8 active low with two enables", "20V8", 4, "/CE1,CE2", false},
    {"22V10", "22V10", 1, "", false}, {"22V10 active low with an enable and holes", "22V10", 2, "/CE1", true},
};

INSTANTIATE_TEST_SUITE_P(Expanders, TwoPass, testing::ValuesIn(kTwoPassCases),
                         [](const testing::TestParamInfo<TwoPassCase>& info) {
                           return boardcheck::LabelName(info.param.label);
                         });

// PROMs the 22V10 takes only with its outputs off the cells that the
// covers' sizes alone would give them, and its spares shared among them
// as a whole rather than one output at a time.
struct PackedCase {
  const char* label;
  std::vector<std::string> options;
  std::vector<unsigned> bits;  // the data bits placed
  unsigned lines;
  unsigned char (*data)(unsigned address);
};

std::ostream& operator<<(std::ostream& out, const PackedCase& c) { return out << c.label; }

unsigned Parity(unsigned value, unsigned lines) {
  return static_cast<unsigned>(__builtin_popcount(value & ((1u << lines) - 1))) & 1u;
}

class Packed : public testing::TestWithParam<PackedCase> {};

TEST_P(Packed, FitsAndTheFeedbackGivesTheProm) {
  const PackedCase& c = GetParam();
  evaluator::Image image;
  for (unsigned a = 0; a < 1u << c.lines; ++a) image.emplace_back(c.data(a));
  support::TempDir dir;
  support::Spit(dir / "P.HEX", support::HexFor(image));
  std::vector<std::string> args = c.options;
  args.push_back("P");
  const support::RunResult run = support::RunProgram(args, dir.path());
  ASSERT_EQ(run.status, 0) << run.out;
  const boardcheck::Placed placed = boardcheck::ReadPlaced(dir / "P.JED", dir / "P.GAL");
  EXPECT_FALSE(jedec::Simulator(placed.map).FeedbackPins().empty()) << run.out;
  EXPECT_EQ(boardcheck::CheckBoard({placed}, image, c.bits, {}), "") << run.out;
  std::vector<std::string> verify = c.options;
  verify.insert(verify.end(), {"--verify", "P.JED", "P"});
  const support::RunResult verified = support::RunProgram(verify, dir.path());
  EXPECT_EQ(verified.status, 0) << verified.out;

  support::TempDir again;
  support::Spit(again / "P.HEX", support::HexFor(image));
  args.insert(args.begin(), "--one-pass");
  const support::RunResult refused = support::RunProgram(args, again.path());
  EXPECT_EQ(refused.status, 110) << refused.out;
  EXPECT_FALSE(fs::exists(again / "P.JED"));
}

const PackedCase kPackedCases[] = {
    // D0 32 terms, the other bits one each: the small bits on the small
    // cells, which leaves D0 a 16-term cell and two large expanders.
    {"one large bit beside seven small ones",
     {"-g", "22V10"},
     {0, 1, 2, 3, 4, 5, 6, 7},
     8,
     [](unsigned a) {
       return static_cast<unsigned char>(Parity(a, 6) | (a >> 6 & 1u) << 1 | (a >> 7 & 1u) << 2 | (a & 0xF8u));
     }},
    // D0, D1, D3 32 terms, D2 16: every cell taken, the spares in pairs.
    {"three large bits sharing six spares",
     {"-g", "22V10", "--bits", "0-3"},
     {0, 1, 2, 3},
     7,
     [](unsigned a) {
       return static_cast<unsigned char>(Parity(a, 6) | Parity(a >> 1, 6) << 1 | Parity(a >> 1, 5) << 2 |
                                         (Parity(a, 5) ^ (a >> 6 & 1u)) << 3);
     }},
};

INSTANTIATE_TEST_SUITE_P(Expanders, Packed, testing::ValuesIn(kPackedCases),
                         [](const testing::TestParamInfo<PackedCase>& info) {
                           return boardcheck::LabelName(info.param.label);
                         });

}  // namespace
