// Seeded random PROMs through the whole conversion, checked by the
// evaluator that reads the equations and vectors back from the files.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <random>
#include <sstream>

#include "driver.h"
#include "evaluator.h"
#include "phase_support.h"
#include "sweep.h"

namespace {

using support::Image;

Image RandomImage(std::mt19937& random) {
  std::size_t size = std::size_t{1} << (random() % 13);
  size = std::min<std::size_t>(4096, size + random() % size);  // 1 to 4096, not only powers of two
  Image image(size);
  unsigned kind = random() % 6;
  unsigned shift = random() % 8;
  auto constant = static_cast<std::uint8_t>(random());
  for (std::size_t a = 0; a < size; ++a) {
    switch (kind) {
      case 0:
        image[a] = static_cast<std::uint8_t>(random());
        break;
      case 1:
        image[a] = static_cast<std::uint8_t>(a >> shift);
        break;  // a counter
      case 2:
        image[a] = constant;
        break;
      case 3:
        image[a] = static_cast<std::uint8_t>(1u << ((a >> shift) % 8));
        break;  // single bits
      case 4:
        image[a] = static_cast<std::uint8_t>(std::popcount(static_cast<unsigned>(a)) & 1u ? 0x81 : 0x18);
        break;
      default:
        image[a] = static_cast<std::uint8_t>((a * 37) ^ (a >> 3));
        break;
    }
  }
  // Gaps: none, scattered holes, or long undefined stretches.
  unsigned gaps = random() % 3;
  for (std::size_t a = 0; a < size; ++a) {
    if (gaps == 1 && random() % 4 == 0) image[a].reset();
    if (gaps == 2 && ((a / 64) + shift) % 3 == 0) image[a].reset();
  }
  return image;
}

// The records of the image in a random order, with random lengths.
std::string ShuffledHex(const Image& image, std::mt19937& random) {
  std::string text = support::HexFor(image, 1 + random() % 32);
  std::vector<std::string> records;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) records.push_back(line);
  records.pop_back();  // the end record stays last
  if (random() % 2 == 0) std::shuffle(records.begin(), records.end(), random);
  std::string out;
  for (const auto& r : records) out += r + "\r\n";
  return out + ":00000001FF\r\n";
}

// The 300 rounds come from one seeded sequence. Each shard draws every
// round's PROM from that sequence, so that all shards see the same PROMs,
// but converts and checks only its own share; the shards run side by side.
// The count is odd: over half of the cost lies on the rounds that are
// multiples of four, which an even count would heap onto a few shards.
// The quick sweep takes the first 75, five a shard.
constexpr int kRounds = 300;
constexpr int kShards = 15;

class PropertyShard : public ::testing::TestWithParam<int> {};

TEST_P(PropertyShard, EveryConversionAgreesWithItsPromAtEveryDefinedAddress) {
  const int shard = GetParam();
  support::TempDir dir;
  std::mt19937 random(20261222);
  std::string base = (dir / "P").string();
  const int rounds = sweep::Size(kRounds, 75);
  for (int round = 0; round < rounds; ++round) {
    Image image = RandomImage(random);
    std::string hex = ShuffledHex(image, random);
    if (round % kShards != shard) continue;
    std::filesystem::remove(base + ".PLD");
    std::filesystem::remove(base + ".SI");
    support::Spit(base + ".HEX", hex);

    support::ResetState();
    char program[] = "veska";
    std::vector<char> name(base.begin(), base.end());
    name.push_back('\0');
    char* argv[] = {program, name.data(), nullptr};
    int status = -1;
    ASSERT_EQ(support::CallPhase([&] { status = RunVeska(2, argv); }), 0) << "round " << round;
    ASSERT_EQ(status, 0) << "round " << round;

    // The table the files describe: the image padded to 2^NI entries,
    // where NI follows from the highest defined address.
    std::size_t top = 0;
    for (std::size_t a = 0; a < image.size(); ++a) {
      if (image[a]) top = a + 1;
    }
    IntTyp ni = 0;
    while ((std::size_t{1} << ni) < top) ++ni;
    ASSERT_EQ(NI, ni) << "round " << round;
    image.resize(std::size_t{1} << ni);
    std::string fault = evaluator::Check(image, support::Slurp(base + ".PLD"), support::Slurp(base + ".SI"));
    ASSERT_EQ(fault, "") << "round " << round << ", " << image.size() << " entries";
  }
  support::ResetState();
}

INSTANTIATE_TEST_SUITE_P(Rounds, PropertyShard, ::testing::Range(0, kShards));

// The evaluator itself must see faults, or the test above proves nothing.
TEST(Property, TheEvaluatorCatchesAWrongEquationOrVector) {
  const Image demo = {0x5A, 0x5A, 0x0F, 0xF0};
  std::string pld = support::Slurp(std::string(VESKA_FIXTURES) + "/golden/DEMO.PLD");
  std::string si = support::Slurp(std::string(VESKA_FIXTURES) + "/golden/DEMO.SI");
  ASSERT_EQ(evaluator::Check(demo, pld, si), "");

  auto replaced = [](std::string text, const std::string& from, const std::string& to) {
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  EXPECT_NE(evaluator::Check(demo, replaced(pld, "   D0 = ! A0", "   D0 = A0"), si), "");
  EXPECT_NE(evaluator::Check(demo, replaced(pld, " ! D1", "   D1"), si), "");
  EXPECT_NE(
      evaluator::Check(demo, pld, replaced(si, " 1 0      L L L L H H H H", " 1 0      L L L L H H H L")),
      "");
  EXPECT_NE(evaluator::Check(demo, pld, replaced(si, " 1 1      H H H H L L L L \r\n", "")), "");
  EXPECT_NE(evaluator::Check(demo, pld, replaced(si, " 1 0      L", " 1 X      L")), "");
  EXPECT_NE(evaluator::Check(Image{0x5A, 0x5A, 0x0F, std::nullopt}, pld, si), "");
  EXPECT_NE(evaluator::Check(demo, replaced(pld, "\r\n", "\n"), si), "");
}

}  // namespace
