// OutSI in-process: the column labels and the split of runs into vectors.
#include <gtest/gtest.h>

#include "phase_support.h"

namespace {

using support::Image;

const std::string kRule1 = "/*--------------------------------------------\r\n";
const std::string kRule2 = "--------------------------------------------*/\r\n";

class VectorWriter : public support::PhaseTest {
 protected:
  // The text OutSI appends for this image.
  std::string Vectors(const Image& image) {
    // Every call starts from a freshly loaded image and an emptied .SI file. OutSI appends, so
    // without the emptying a second call in one test would also return the first call's text.
    support::LoadProm(image);
    std::snprintf(Filename, sizeof Filename, "%s", (dir_ / "T").c_str());
    support::Spit(File(".SI"), "");
    EXPECT_EQ(support::CallPhase(OutSI), 0);
    return support::Slurp(File(".SI"));
  }
  // Only the vector lines, after the column labels.
  std::string VectorLines(const Image& image) {
    // The labels end with the closing rule, so the vectors start right after it. If the rule is
    // missing, the whole text comes back and the caller's comparison fails with everything
    // visible.
    std::string text = Vectors(image);
    std::size_t start = text.find(kRule2);
    return start == std::string::npos ? text : text.substr(start + kRule2.size());
  }
};

// The position in the list is the address. A negative entry leaves its address undefined, which
// differs from a defined 0.
Image Bytes(std::initializer_list<int> bytes) {
  Image image;
  for (int b : bytes) {
    image.push_back(b < 0 ? std::nullopt : std::optional<std::uint8_t>(static_cast<std::uint8_t>(b)));
  }
  return image;
}

// Four bytes need two inputs, A1 and A0. Addresses 0 and 1 both hold 5A, so they share one vector
// with A0 as X; 5A is 01011010, hence L H L H H L H L.
TEST_F(VectorWriter, WritesTheLabelsAndOneVectorPerAlignedBlock) {
  EXPECT_EQ(Vectors(Bytes({0x5A, 0x5A, 0x0F, 0xF0})),
            kRule1 + " A A      D D D D D D D D \r\n 1 0      7 6 5 4 3 2 1 0 \r\n" + kRule2 +
                " 0 X      L H L H H L H L \r\n 1 0      L L L L H H H H \r\n 1 1      H H H H L L L L \r\n");
}

// A block of 2, 4 or more addresses must start at a multiple of its size. The run 1 to 6 therefore
// becomes 1, 2-3, 4-5 and 6.
TEST_F(VectorWriter, CutsAnUnalignedRunIntoGrowingThenShrinkingBlocks) {
  EXPECT_EQ(VectorLines(Bytes({-1, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0x00})),
            " 0 0 1      H L L L L L L H \r\n"
            " 0 1 X      H L L L L L L H \r\n"
            " 1 0 X      H L L L L L L H \r\n"
            " 1 1 0      H L L L L L L H \r\n"
            " 1 1 1      L L L L L L L L \r\n");
}

// Equal bytes on both sides of a gap stay apart, and 80 against 00 splits on a single bit. A
// one-byte image has no inputs, so its vector has only the data columns.
TEST_F(VectorWriter, SplitsRunsAtUndefinedAddressesAndAtAnyDifferentBit) {
  struct {
    Image image;
    std::string lines;
  } cases[] = {
      {Bytes({7, 7, 7, 7}), " X X      L L L L L H H H \r\n"},
      {Bytes({7, -1, 7, 7}), " 0 0      L L L L L H H H \r\n 1 X      L L L L L H H H \r\n"},
      {Bytes({0x80, 0x00, -1, -1}), " 0 0      H L L L L L L L \r\n 0 1      L L L L L L L L \r\n"},
      {Bytes({-1, -1, -1, 1}), " 1 1      L L L L L L L H \r\n"},
      {Bytes({-1, -1, -1, -1}), ""},
      {Bytes({0x42}), "      L H L L L L H L \r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(VectorLines(c.image), c.lines);
}

TEST_F(VectorWriter, NumbersInputsTenAndElevenInTwoRows) {
  // All 2048 addresses are undefined, so only labels appear. From input 10 on, the tens digit
  // stands in the second row and the units digit in a third.
  Image eleven(2048);
  std::string text = Vectors(eleven);
  EXPECT_EQ(text, kRule1 + " A A A A A A A A A A A      D D D D D D D D \r\n" +
                      " 1 9 8 7 6 5 4 3 2 1 0      7 6 5 4 3 2 1 0 \r\n 0 \r\n" + kRule2);
  Image twelve(4096);
  // Only the last address is defined, so all twelve inputs read 1.
  twelve[4095] = 1;
  text = Vectors(twelve);
  EXPECT_EQ(text, kRule1 + " A A A A A A A A A A A A      D D D D D D D D \r\n" +
                      " 1 1 9 8 7 6 5 4 3 2 1 0      7 6 5 4 3 2 1 0 \r\n 1 0 \r\n" + kRule2 +
                      " 1 1 1 1 1 1 1 1 1 1 1 1      L L L L L L L H \r\n");
  Image ten(1024);
  text = Vectors(ten);
  EXPECT_EQ(text, kRule1 + " A A A A A A A A A A      D D D D D D D D \r\n" +
                      " 9 8 7 6 5 4 3 2 1 0      7 6 5 4 3 2 1 0 \r\n" + kRule2);
}

// A directory in the file's place makes the open fail. /dev/full opens normally but refuses the
// data, which gives the other code.
TEST_F(VectorWriter, AFileThatCannotBeOpenedIs107AndAFullDiskIs109) {
  support::LoadProm(Bytes({1}));
  std::snprintf(Filename, sizeof Filename, "%s", (dir_ / "T").c_str());
  std::filesystem::create_directory(File(".SI"));
  EXPECT_EQ(support::CallPhase(OutSI), 107);
  std::filesystem::remove(File(".SI"));
  std::filesystem::create_symlink("/dev/full", File(".SI"));
  EXPECT_EQ(support::CallPhase(OutSI), 109);
}

}  // namespace
