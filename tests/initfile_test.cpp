// InitFile and EndFile in-process: the header blocks, the closing lines
// and the overwrite questions.
#include <gtest/gtest.h>

#include <cstring>

#include "outputs.h"
#include "phase_support.h"

namespace {

// Both output files share this block and differ only in name_line. The two times are spelled out
// here, so a test that compares against it has to call SetTimes first. base is the path without an
// extension; for base "/tmp/x/T" the PROM File line ends in "/tmp/x/T.HEX".
std::string Header(const std::string& name_line, const std::string& base, const std::string& size_line) {
  return "/******************************************************************************\r\n"
         "*\r\n"
         "*  VESKA Version 1.0, PROM to PLD conversion program.\r\n"
         "*\r\n" +
         name_line +
         "\r\n"
         "*  Date and time created: 01/15/1994  10:20:30\r\n"
         "*\r\n"
         "*  Created from PROM File: " +
         base +
         ".HEX\r\n"
         "*  File date and time: 01/14/1994  16:45:12\r\n" +
         size_line +
         "\r\n"
         "*\r\n"
         "******************************************************************************/\r\n"
         "\r\n";
}

// InitFile writes apart from the old files; the driver commits them once
// the run has succeeded.
void InitFileCommitted() {
  // CommitOutputs has to follow, because until then the new text is not under the names that the
  // tests read back.
  InitFile();
  CommitOutputs();
}

class Frame : public support::PhaseTest {
 protected:
  void SetTimes() {
    // These two strings must stay equal to the ones written out in Header.
    std::strcpy(ThisTime, "01/15/1994  10:20:30");
    std::strcpy(InFileTime, "01/14/1994  16:45:12");
  }
};

TEST_F(Frame, InitFileWritesBothHeaderBlocks) {
  SetTimes();
  // The byte count is two to the power of the address lines: 2 gives 4, 0 gives 1 and 12 gives
  // 4096.
  struct {
    IntTyp ni;
    const char* size_line;
  } cases[] = {{2, "*  Size of PROM: 2 address lines, 4 bytes."},
               {0, "*  Size of PROM: 0 address lines, 1 bytes."},
               {12, "*  Size of PROM: 12 address lines, 4096 bytes."}};
  for (const auto& c : cases) {
    NI = c.ni;
    // The previous case left both outputs behind, and each case has to begin with neither of them
    // present.
    std::filesystem::remove(File(".PLD"));
    std::filesystem::remove(File(".SI"));
    ASSERT_EQ(support::CallPhase(InitFileCommitted), 0);
    std::string base = (dir_ / "T").string();
    EXPECT_EQ(support::Slurp(File(".PLD")),
              Header("*  PLD Design File: " + base + ".PLD", base, c.size_line));
    EXPECT_EQ(support::Slurp(File(".SI")), Header("*  Simulation File: " + base + ".SI", base, c.size_line));
  }
}

TEST_F(Frame, EndFileAppendsAnEmptyLineAndTheClosingLine) {
  support::Spit(File(".PLD"), "p");
  support::Spit(File(".SI"), "s");
  ASSERT_EQ(support::CallPhase(EndFile), 0);
  EXPECT_EQ(support::Slurp(File(".PLD")),
            "p\r\n/*************************  End of Logic Description.  ***********************/\r\n");
  EXPECT_EQ(support::Slurp(File(".SI")),
            "s\r\n/**************************  End of Simulation Data.  ************************/\r\n");
}

TEST_F(Frame, EndFileReportsAFileThatCannotBeAppendedTo) {
  // A directory under the output's name cannot be opened for appending, whatever rights the test
  // runs with.
  std::filesystem::create_directory(File(".PLD"));
  EXPECT_EQ(support::CallPhase(EndFile), 108);
  std::filesystem::remove(File(".PLD"));
  support::Spit(File(".PLD"), "");
  // /dev/full can be opened but refuses the data with a disk-full error, so this covers a failing
  // write rather than a failing open. The empty .PLD made just before lets the first file succeed,
  // and the code becomes 109 instead of 108.
  std::filesystem::create_symlink("/dev/full", File(".SI"));
  EXPECT_EQ(support::CallPhase(EndFile), 109);
}

TEST_F(Frame, AHundredCharacterNameFitsTheNameBuffers) {
  SetTimes();
  // Filename of exactly 100 characters: a directory, then a long name.
  std::string base = (dir_ / "").string();
  // The directory's path, with its closing slash, must be shorter than 100 characters, since the
  // subtraction is unsigned. A path of 30 characters is filled up with 70 letters.
  base += std::string(100 - base.size(), 'n');
  std::strcpy(Filename, base.c_str());
  ASSERT_EQ(support::CallPhase(InitFileCommitted), 0);
  EXPECT_TRUE(std::filesystem::exists(base + ".PLD"));
  EXPECT_TRUE(std::filesystem::exists(base + ".SI"));
}

}  // namespace
