// OutPLD in-process: the layout of an equation, literal by literal.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "phase_support.h"
#include "platform/platform.h"

namespace {

struct Term {
  // Each care bit puts one address line into the product, and the value bit at the same place says
  // whether it stands plain or with "!". Care 0b011 with value 0b001 gives A0 & ! A1.
  IntTyp care;
  IntTyp value;
};

struct PldCase {
  const char* what;
  IntTyp bb;
  IntTyp ni;
  // 0 puts "!" before the output name, 1 leaves blanks there.
  FlgTyp sense;
  std::vector<Term> terms;
  std::string text;
  friend void PrintTo(const PldCase& c, std::ostream* os) { *os << c.what; }
};

// PhaseTest is already a test fixture, so the parameter comes from WithParamInterface rather than
// TestWithParam, which would bring in a second test base.
class EquationWriter : public support::PhaseTest, public ::testing::WithParamInterface<PldCase> {};

TEST_P(EquationWriter, AppendsOneEquation) {
  const PldCase& c = GetParam();
  // Text already in the file shows that OutPLD appends and does not start the file afresh.
  support::Spit(File(".PLD"), "head\r\n");
  BB = c.bb;
  NI = c.ni;
  // PRODUCT is filled by hand in place of a Minimize run, so the layout is tested on its own.
  PRODUCT.OZ = platform::HeapAllocate(static_cast<LdxTyp>(c.terms.size()));
  PRODUCT.DC = platform::HeapAllocate(static_cast<LdxTyp>(c.terms.size()));
  for (std::size_t t = 0; t < c.terms.size(); ++t) {
    PRODUCT.DC[t] = c.terms[t].care;
    PRODUCT.OZ[t] = c.terms[t].value;
  }
  PRODUCT.LG = static_cast<IntTyp>(c.terms.size());
  PRODUCT.OS = c.sense;
  ASSERT_EQ(support::CallPhase(OutPLD), 0);
  EXPECT_EQ(support::Slurp(File(".PLD")), "head\r\n" + c.text) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EquationWriter,
    ::testing::Values(
        PldCase{"three terms",
                2,
                3,
                1,
                {{0b011, 0b001}, {0b100, 0b100}, {0b111, 0b010}},
                "   D2 = A0 & ! A1 \r\n        # A2 \r\n        # ! A0 & A1 & ! A2 \r\n        ; \r\n\r\n"},
        PldCase{"no terms, complemented", 5, 3, 0, {}, " ! D5 = 'b'0 \r\n        ; \r\n\r\n"},
        PldCase{"no terms, true", 4, 3, 1, {}, "   D4 = 'b'0 \r\n        ; \r\n\r\n"},
        PldCase{"single complemented literal", 0, 4, 1, {{0b1000, 0}}, "   D0 = ! A3 \r\n        ; \r\n\r\n"},
        PldCase{"lines 10 and 11 in full, in ascending order",
                7,
                12,
                0,
                {{0b110000000001, 0b100000000001}, {0b010000000000, 0}},
                " ! D7 = A0 & ! A10 & A11 \r\n        # ! A10 \r\n        ; \r\n\r\n"},
        PldCase{"care bits at or above NI are not written",
                1,
                2,
                1,
                {{0b101, 0b101}},
                "   D1 = A0 \r\n        ; \r\n\r\n"}));

class EquationWriterFailure : public support::PhaseTest {};

TEST_F(EquationWriterFailure, AFileThatCannotBeOpenedIs106) {
  // A folder of that name cannot be opened for writing even by root, whom permission bits would
  // not stop.
  std::filesystem::create_directory(File(".PLD"));
  EXPECT_EQ(support::CallPhase(OutPLD), 106);
}

TEST_F(EquationWriterFailure, AFullDiskIs108) {
  // This device opens normally and fails when written to, which separates the write error from the
  // open error above.
  std::filesystem::create_symlink("/dev/full", File(".PLD"));
  EXPECT_EQ(support::CallPhase(OutPLD), 108);
}

}  // namespace
