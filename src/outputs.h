// The output files of a run as one table: what each is called in the
// questions, its error codes, the phase that fills it, the group it is
// put in place with, and whether the run asks for it. The questions, the
// staging and the commit walk it, so that every output takes one path.
#ifndef VESKA_OUTPUTS_H
#define VESKA_OUTPUTS_H

#include <string>
#include <string_view>
#include <vector>

#include "veska.h"

// The PLD Design File and the Simulation File are replaced even when the
// GAL side then fails (110, 113); the GAL files only with the whole run.
enum class OutputGroup { kText, kGal };

struct OutputRow {
  std::string suffix;  // after Filename: ".PLD", ".JED"
  const char* role;    // how the questions, progress lines and headers name it
  ErrTyp open_code;    // its new file vanished, or a phase alone cannot open it
  ErrTyp write_code;   // refused, cannot be made, or a write fails
  const char* phase;   // the phases that fill it
  OutputGroup group;
  bool wanted;  // the run's options ask for it
};

// The run's table back to its start: the PLD Design File and the
// Simulation File, and with `gal` the GAL Source File and the JEDEC File.
void PlanOutputs(bool gal);
// A run may write more files than the four; each row is walked as they are.
void AddOutput(const OutputRow& row);
// The rows of the GAL files: the source, the fuse map and the pinout
// drawing (--svg). `part` ends the base name before the suffix, as each
// device's files of a run of two are told apart ("-A"), and is empty for
// a run of one.
OutputRow SourceRow(std::string_view part, bool wanted = true);
OutputRow FuseMapRow(std::string_view part, bool wanted = true);
OutputRow DrawingRow(std::string_view part = {});
const std::vector<OutputRow>& Outputs();
// The row of `suffix`; it must be in the table.
const OutputRow& OutputFor(std::string_view suffix);
std::string OutputName(const OutputRow& row);  // NameWith(row.suffix)

// Asks, for every wanted row whose name exists, whether to replace it; a
// refusal ends the run with its write code. Every question of the run
// comes before anything is written.
void AskOutputs();
// Makes every wanted row ready to be written (platform::OpenOutput); its
// write code, and the line that says why, where one cannot be.
void OpenOutputs();
// The output a phase writes the row to: the run's, or for a phase called
// alone (as the tests call one) the file itself, appended to; -1 where
// that cannot be opened.
int OutputHandle(const OutputRow& row);
// Writes exactly these bytes to the row's output: the files a phase makes
// whole at once. Its write code where that fails.
void WriteOutput(const OutputRow& row, std::string_view bytes);
// Rows a run learns of only once its design is placed, in place of rows
// it planned (the two devices of a split for NAME.GAL and NAME.JED):
// those of `instead` are no longer wanted, their new files left to be
// discarded, and each of `rows` is asked about and made ready as the
// planned ones were. Nothing is in place yet, so a refusal still changes
// nothing.
void ReplaceOutputs(const std::vector<std::string_view>& instead, const std::vector<OutputRow>& rows);
// Puts every wanted row in place together, or only those of `group`
// (the PLD Design File and the Simulation File after 110 or 113). On a
// failure none of them is replaced: the open code of one whose new file
// vanished, else the write code.
void CommitOutputs();
void CommitOutputs(OutputGroup group);

#endif
