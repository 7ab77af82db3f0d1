// The run's table of outputs, and the questions, staging and commit that
// walk it.
#include "outputs.h"

#include <cassert>
#include <optional>

#include "platform/platform.h"

namespace {

// Keeps the run's output rows in one vector and the platform number of each in a second, matched
// by index. A run plans its rows, asks about the wanted ones, opens them, lets the phases write
// through OutputHandle, and commits them last. ReplaceOutputs swaps rows in between opening and
// commit, and both vectors then grow together. Adding or planning rows can move the table, so a
// reference to a row may not outlast either.
std::vector<OutputRow> table;
std::vector<int> handles;  // each row's platform output, -1 where none is open

}  // namespace

void PlanOutputs(bool gal) {
  // The old numbers belong to the old rows; if kept, they would be matched by index to the new
  // ones.
  handles.clear();
  table = {
      {".PLD", "PLD Design File", kCannotCreatePld, kCannotWritePld, "InitFile, OutPLD, EndFile",
       OutputGroup::kText, true},
      {".SI", "Simulation File", kCannotCreateSi, kCannotWriteSi, "InitFile, OutSI, EndFile",
       OutputGroup::kText, true},
      SourceRow({}, gal),
      FuseMapRow({}, gal),
  };
}

void AddOutput(const OutputRow& row) { table.push_back(row); }

OutputRow SourceRow(std::string_view part, bool wanted) {
  return {std::string(part) + ".GAL", "GAL Source File", kCannotWriteGal, kCannotWriteGal, "OutGAL",
          OutputGroup::kGal, wanted};
}

OutputRow FuseMapRow(std::string_view part, bool wanted) {
  return {std::string(part) + ".JED", "JEDEC File", kCannotWriteJed, kCannotWriteJed, "OutGAL",
          OutputGroup::kGal, wanted};
}

OutputRow DrawingRow(std::string_view part) {
  return {std::string(part) + ".svg", "Pinout Drawing", kCannotWriteSvg, kCannotWriteSvg, "OutGAL",
          OutputGroup::kGal, true};
}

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

void AskOutputs() {
  for (const OutputRow& row : Outputs()) {
    if (row.wanted) AskOverwrite(row.role, OutputName(row), row.write_code);
  }
}

void OpenOutputs() {
  // Outputs() fills an empty table first, so the loop below has rows to walk.
  handles.assign(Outputs().size(), -1);
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (!table[i].wanted) continue;
    platform::OutputFault fault;
    handles[i] = platform::OpenOutput(OutputName(table[i]), fault);
    if (handles[i] < 0) Error(table[i].write_code, fault.line);
  }
}

void ReplaceOutputs(const std::vector<std::string_view>& instead, const std::vector<OutputRow>& rows) {
  for (OutputRow& row : table)
    for (std::string_view suffix : instead)
      if (row.suffix == suffix) row.wanted = false;
  for (const OutputRow& row : rows) AskOverwrite(row.role, OutputName(row), row.write_code);
  for (const OutputRow& row : rows) {
    table.push_back(row);
    handles.resize(table.size(), -1);
    platform::OutputFault fault;
    handles.back() = platform::OpenOutput(OutputName(row), fault);
    if (handles.back() < 0) Error(row.write_code, fault.line);
  }
}

int OutputHandle(const OutputRow& row) {
  // The index comes from the row's address, so `row` must be the table's own element, as OutputFor
  // returns it, and not a copy such as SourceRow gives.
  const auto i = static_cast<std::size_t>(&row - table.data());
  if (i < handles.size() && handles[i] >= 0) return handles[i];
  // Reached where OpenOutputs was not run or the row has no number; a number gained here is kept,
  // so later writes go on through it.
  handles.resize(table.size(), -1);
  return handles[i] = platform::AppendOutput(OutputName(row));
}

void WriteOutput(const OutputRow& row, std::string_view bytes) {
  if (!platform::OutputWrite(OutputHandle(row), bytes)) Error(row.write_code);
}

namespace {

void Commit(const std::optional<OutputGroup>& only) {
  std::vector<int> outputs;
  std::vector<const OutputRow*> rows;
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (!table[i].wanted || (only && table[i].group != *only)) continue;
    outputs.push_back(i < handles.size() ? handles[i] : -1);
    rows.push_back(&table[i]);
  }
  platform::OutputFault fault;
  const int failed = platform::CommitOutputs(outputs, fault);
  if (failed < 0) return;
  // `failed` counts only the rows passed on, not those skipped: with the four planned rows wanted
  // and kGal alone, 0 means table[2], the .GAL row.
  const OutputRow& row = *rows[static_cast<std::size_t>(failed)];
  Error(fault.vanished ? row.open_code : row.write_code, fault.line);
}

}  // namespace

void CommitOutputs() { Commit(std::nullopt); }
void CommitOutputs(OutputGroup group) { Commit(group); }
