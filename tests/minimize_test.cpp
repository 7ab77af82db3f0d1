// Minimize on small tables worked by hand, and against the plain widening.
#include <gtest/gtest.h>

#include <bit>
#include <random>
#include <string>
#include <vector>

#include "minimize_plain.h"
#include "phase_support.h"
#include "platform/platform.h"
#include "reference_minimize.h"
#include "sweep.h"
#include "veska.h"

namespace {

// A pattern gives bit BB at each address: '1', '0', or '-' (undefined).
// A term is "value/mask" in base 2, line 0 rightmost.
struct MinimizeCase {
  // Shown by PrintTo in place of the whole case, and repeated in each failure message.
  const char* what;
  std::string pattern;
  // 1 when the terms cover the addresses holding 1, 0 when they cover those holding 0. "0111" has
  // sense 0: its one term, 00/11, is true at address 0, the only 0. With no terms the sense alone
  // gives the constant output.
  int sense;
  // Compared as a whole list, so the order counts as well as the contents.
  std::vector<std::string> terms;
  friend void PrintTo(const MinimizeCase& c, std::ostream* os) { *os << c.what; }
};

// Writes the highest digit first. The test comes before the decrement, so the unsigned counter
// stops after digit 0 without being used wrapped, and 0 digits give an empty text. Binary(5, 3) is
// "101".
std::string Binary(unsigned value, unsigned digits) {
  std::string text;
  for (unsigned i = digits; i-- > 0;) text += ((value >> i) & 1u) != 0 ? '1' : '0';
  return text;
}

// Builds one character for each of the 2^ni addresses, in address order: ni = 4 gives 16. The
// plain function pointer accepts only lambdas that capture nothing.
std::string Pattern(unsigned ni, bool (*bit)(unsigned)) {
  std::string pattern;
  for (unsigned a = 0; a < (1u << ni); ++a) pattern += bit(a) ? '1' : '0';
  return pattern;
}

// Runs Minimize with the pattern in data bit `bb` and noise in the others.
std::vector<std::string> Terms(const std::string& pattern, IntTyp bb, int& sense) {
  // Seeded with the bit number, so a failing case fills the other seven bits the same way when it
  // is run again.
  std::mt19937 noise(bb);
  support::Image image(pattern.size());
  for (std::size_t a = 0; a < pattern.size(); ++a) {
    // The entry stays empty, which is what marks an address as undefined.
    if (pattern[a] == '-') continue;
    // The tested bit is cleared out of the noise first, so that only the pattern can set it.
    auto byte = static_cast<std::uint8_t>(noise() & ~(1u << bb));
    if (pattern[a] == '1') byte = static_cast<std::uint8_t>(byte | (1u << bb));
    image[a] = byte;
  }
  support::LoadProm(image);
  // Minimize takes no arguments: it works on the loaded PROM and the bit in BB, and leaves its
  // cover in PRODUCT.
  BB = bb;
  Minimize();
  sense = PRODUCT.OS;
  std::vector<std::string> terms;
  for (IntTyp t = 0; t < PRODUCT.LG; ++t) {
    // A line outside the mask must have 0 in the value too; otherwise one term could be written in
    // several ways and the texts would not compare.
    EXPECT_EQ(PRODUCT.OZ[t] & ~PRODUCT.DC[t], 0);
    terms.push_back(Binary(PRODUCT.OZ[t], NI) + "/" + Binary(PRODUCT.DC[t], NI));
  }
  // Comes last, since the loop above still needs PRODUCT and NI.
  support::ResetState();
  return terms;
}

class MinimizeTable : public ::testing::TestWithParam<MinimizeCase> {};

// The lowest, a middle and the highest data bit must give the same terms, whatever noise the other
// bits hold.
TEST_P(MinimizeTable, GivesTheTermsInTheirOrder) {
  const MinimizeCase& c = GetParam();
  for (IntTyp bb : {0, 3, 7}) {
    int sense = -1;
    EXPECT_EQ(Terms(c.pattern, bb, sense), c.terms) << c.what << ", bit " << bb;
    EXPECT_EQ(sense, c.sense) << c.what << ", bit " << bb;
  }
}

// In the worked example addresses 0, 1, 3 and 4 hold 1. Term 000/110 covers 0 and 1, 001/101
// covers 1 and 3, and 000/011 covers 0 and 4, so the first is covered by the other two and is
// still expected. In "--1010--" the single term 000/001 would cover both 1s, at 2 and 4, yet two
// terms are expected: the table fixes the program's own covers, not the smallest ones.
INSTANTIATE_TEST_SUITE_P(
    Acceptance, MinimizeTable,
    ::testing::Values(
        MinimizeCase{"all zero", "0000", 1, {}}, MinimizeCase{"all one", "1111", 0, {}},
        MinimizeCase{"nothing defined", "----", 1, {}}, MinimizeCase{"NI=1, bit = A0", "01", 1, {"1/1"}},
        MinimizeCase{
            "NI=4, bit = A0", Pattern(4, [](unsigned a) { return (a & 1u) != 0; }), 1, {"0001/0001"}},
        MinimizeCase{
            "NI=4, bit = A1", Pattern(4, [](unsigned a) { return (a & 2u) != 0; }), 1, {"0010/0010"}},
        MinimizeCase{
            "NI=4, bit = A2", Pattern(4, [](unsigned a) { return (a & 4u) != 0; }), 1, {"0100/0100"}},
        MinimizeCase{
            "NI=4, bit = A3", Pattern(4, [](unsigned a) { return (a & 8u) != 0; }), 1, {"1000/1000"}},
        MinimizeCase{"A0 OR A1", "0111", 0, {"00/11"}}, MinimizeCase{"A0 AND A1", "0001", 1, {"11/11"}},
        MinimizeCase{"bit = A0, one term for two addresses", "0101", 1, {"01/01"}},
        MinimizeCase{"parity of three lines", "01101001", 1, {"001/111", "010/111", "100/111", "111/111"}},
        MinimizeCase{"majority of three lines", "00010111", 1, {"011/011", "101/101", "110/110"}},
        MinimizeCase{
            "worked example: a covered term stays", "11011000", 1, {"000/110", "001/101", "000/011"}},
        MinimizeCase{"single 1 at 5", "00000100", 1, {"101/111"}},
        MinimizeCase{"single 0 at 5", "11111011", 0, {"101/111"}},
        MinimizeCase{"stage 2 before stage 1", "1-10", 1, {"00/01"}},
        MinimizeCase{"undefined addresses in the pass for 0", "1----010", 1, {"000/100", "000/001"}},
        MinimizeCase{"more terms than needed", "--1010--", 1, {"000/101", "100/101"}},
        MinimizeCase{"NI=0, bit set", "1", 0, {}}, MinimizeCase{"NI=0, bit clear", "0", 1, {}},
        MinimizeCase{"NI=0, undefined", "-", 1, {}}));

// Changing one line flips the parity, so no two addresses with a 1 are neighbours and no term can
// drop a line: all masks stay full. The last term is 4094, with eleven 1s, because 4095 has
// twelve.
TEST(Minimize, ParityOfTwelveLinesFillsTheProductArrays) {
  std::string pattern = Pattern(12, [](unsigned a) { return std::popcount(a) % 2 == 1; });
  int sense = -1;
  std::vector<std::string> terms = Terms(pattern, 0, sense);
  EXPECT_EQ(sense, 1);  // 2048 terms each way: the tie goes to the 1s
  ASSERT_EQ(terms.size(), 2048u);
  EXPECT_EQ(terms.front(), "000000000001/111111111111");
  EXPECT_EQ(terms.back(), "111111111110/111111111111");
}

TEST(Minimize, ReleasesItsWorkingTableAndNeverSetsCareBitsAtOrAboveNI) {
  std::mt19937 random(7);
  support::Image image(1024);
  for (auto& entry : image) {
    if (random() % 4 != 0) entry = static_cast<std::uint8_t>(random());
  }
  support::LoadProm(image);
  // Read after the PROM is loaded, so that only what Minimize takes and keeps can change it.
  LdxTyp before = platform::HeapFree();
  for (BB = 0; BB < 8; ++BB) {
    Minimize();
    // Whichever of the two values is rarer in this bit holds at most 512 of the 1024 addresses,
    // and one term an address is enough.
    EXPECT_LE(PRODUCT.LG, 512);
    for (IntTyp t = 0; t < PRODUCT.LG; ++t) {
      EXPECT_EQ(PRODUCT.DC[t] >> NI, 0);
      // An empty mask would be true at all addresses, 1s and 0s alike.
      EXPECT_NE(PRODUCT.DC[t], 0);
    }
    support::Release(PRODUCT);
    // The cover has just been released, so a working table still held would show here as missing
    // heap.
    EXPECT_EQ(platform::HeapFree(), before);
  }
  support::ResetState();
}

TEST(Minimize, AFailedAllocationIsError100) {
  support::LoadProm(support::Image(4096, std::uint8_t{1}));
  // Set only after the PROM is in memory, so that the allocation that fails is one made by
  // Minimize.
  platform::SetHeapLimitForTest(1);
  EXPECT_EQ(support::CallPhase(Minimize), 100);
  support::ResetState();
}

}  // namespace

// The program's widening skips addresses that cannot change and finds
// known terms by hashing; the plain form in the program and the one kept
// apart in the tests must give the same covers.
TEST(Minimize, AgreesWithThePlainFormOnRandomAndStructuredProms) {
  std::mt19937 random(4242);
  const int rounds = sweep::Size(160, 52);  // quick: every size four times
  for (int round = 0; round < rounds; ++round) {
    // Sizes run from 1 to 4096 bytes, 0 to 12 lines, and start again after thirteen rounds.
    std::size_t size = std::size_t{1} << (round % 13);
    unsigned kind = random() % 5;
    // 0: every address defined; 1 to 3: about 1 in holes+1 left out;
    // 4: about 1 in 10 defined, so that most addresses join late.
    unsigned holes = random() % 5;
    support::Image image(size);
    for (std::size_t a = 0; a < size; ++a) {
      if (holes == 4 ? random() % 10 != 0 : holes != 0 && random() % (holes + 1) == 0) continue;
      switch (kind) {
        case 0:
          image[a] = static_cast<std::uint8_t>(random());
          break;
        case 1:
          // Each data bit copies one address line, or is 0 when the shift or a small size leaves
          // no line for it.
          image[a] = static_cast<std::uint8_t>(a >> (round % 5));
          break;
        case 2:
          // Odd parity sets the upper four bits and even parity the lower four, so both senses of
          // the hardest pattern to widen are tried.
          image[a] = static_cast<std::uint8_t>(std::popcount(static_cast<unsigned>(a)) & 1u ? 0xF0 : 0x0F);
          break;
        case 3:
          // About one address in eight holds 1s, the same in all eight bits.
          image[a] = static_cast<std::uint8_t>(random() % 8 == 0 ? 0xFF : 0);
          break;
        default:
          image[a] = static_cast<std::uint8_t>((a * 0x9E37u) >> 5);
          break;
      }
    }
    support::LoadProm(image);
    for (BB = 0; BB < 8; ++BB) {
      Minimize();
      reference::Cover got;
      // Copied out before the release, because MinimizePlain puts its own cover in the same
      // PRODUCT.
      got.sense = PRODUCT.OS;
      for (IntTyp t = 0; t < PRODUCT.LG; ++t) got.terms.emplace_back(PRODUCT.OZ[t], PRODUCT.DC[t]);
      support::Release(PRODUCT);
      MinimizePlain();
      reference::Cover plain;
      plain.sense = PRODUCT.OS;
      for (IntTyp t = 0; t < PRODUCT.LG; ++t) plain.terms.emplace_back(PRODUCT.OZ[t], PRODUCT.DC[t]);
      support::Release(PRODUCT);
      ASSERT_EQ(got, plain) << "round " << round << ", bit " << BB;
      // The form kept apart gets the image and the bit as arguments instead of reading the
      // program's state.
      ASSERT_EQ(got, reference::Minimize(image, BB)) << "round " << round << ", bit " << BB;
    }
  }
  support::ResetState();
}
