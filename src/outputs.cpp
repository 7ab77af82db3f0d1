// The run's table of outputs, and the questions, staging and commit that
// walk it.
#include "outputs.h"

#include <cassert>

#include "platform/platform.h"

namespace {

std::vector<OutputRow> table;

}  // namespace

void PlanOutputs(bool gal) {
  table = {
      {".PLD", "PLD Design File", kCannotCreatePld, kCannotWritePld, "InitFile, OutPLD, EndFile", OutputGroup::kText,
       true},
      {".SI", "Simulation File", kCannotCreateSi, kCannotWriteSi, "InitFile, OutSI, EndFile", OutputGroup::kText, true},
      {".GAL", "GAL Source File", kCannotWriteGal, kCannotWriteGal, "OutGAL", OutputGroup::kGal, gal},
      {".JED", "JEDEC File", kCannotWriteJed, kCannotWriteJed, "OutGAL", OutputGroup::kGal, gal},
  };
}

void AddOutput(const OutputRow& row) { table.push_back(row); }

const std::vector<OutputRow>& Outputs() {
  if (table.empty()) PlanOutputs(false);
  return table;
}

const OutputRow& OutputFor(std::string_view suffix) {
  for (const OutputRow& row : Outputs()) {
    if (row.suffix == suffix) return row;
  }
  assert(!"an output the run never planned");
  return table.front();
}

std::string OutputName(const OutputRow& row) { return NameWith(row.suffix.c_str()); }

void AskOutputs(OutputGroup group) {
  for (const OutputRow& row : Outputs()) {
    if (row.wanted && row.group == group) AskOverwrite(row.role, OutputName(row), row.write_code);
  }
}

void StageOutput(const OutputRow& row) {
  if (!platform::Stage(OutputName(row))) Error(row.write_code);
}

std::string OutputPath(const OutputRow& row) { return platform::StagedPath(OutputName(row)); }

void WriteOutput(const OutputRow& row, std::string_view bytes) {
  if (!platform::WriteStaged(OutputName(row), bytes)) Error(row.write_code);
}

void CommitOutputs(OutputGroup group) {
  for (const OutputRow& row : Outputs()) {
    if (row.wanted && row.group == group && !platform::Commit(OutputName(row))) Error(row.write_code);
  }
}
