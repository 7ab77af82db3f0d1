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
  std::string suffix;   // after Filename: ".PLD", ".JED"
  const char* role;     // how the questions, progress lines and headers name it
  ErrTyp open_code;     // a file that cannot be opened again for the next part
  ErrTyp write_code;    // refused, cannot be made, or a write fails
  const char* phase;    // the phases that fill it
  OutputGroup group;
  bool wanted;          // the run's options ask for it
};

// The run's table back to its start: the PLD Design File and the
// Simulation File, and with `gal` the GAL Source File and the JEDEC File.
void PlanOutputs(bool gal);
// A run may write more files than the four; each row is walked as they are.
void AddOutput(const OutputRow& row);
const std::vector<OutputRow>& Outputs();
// The row of `suffix`; it must be in the table.
const OutputRow& OutputFor(std::string_view suffix);
std::string OutputName(const OutputRow& row);  // NameWith(row.suffix)

// Asks, for every wanted row of `group` whose name exists, whether to
// replace it; a refusal ends the run with its write code.
void AskOutputs(OutputGroup group);
// The file the row is written to until the commit is made (its write code
// where it cannot be), and the path a phase opens for it.
void StageOutput(const OutputRow& row);
std::string OutputPath(const OutputRow& row);
// Stages the row and writes exactly these bytes there: the files a phase
// makes whole at once.
void WriteOutput(const OutputRow& row, std::string_view bytes);
// Puts every wanted row of `group` in place, in the table's order.
void CommitOutputs(OutputGroup group);

#endif
