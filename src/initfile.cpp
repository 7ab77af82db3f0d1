// InitFile: both output files created afresh with their header blocks,
// after asking where one exists. They are written apart from the old
// files until the run commits them.
#include <string>

#include "outputs.h"
#include "platform/platform.h"
#include "veska.h"

namespace {

// A name inside the header's comment block: a "*/" in it would end the
// block early, so a blank goes between the two characters.
std::string InComment(const std::string& name) {
  std::string text;
  for (std::size_t i = 0; i < name.size(); ++i) {
    text += name[i];
    if (name[i] == '*' && i + 1 < name.size() && name[i + 1] == '/') text += ' ';
  }
  return text;
}

void Create(const OutputRow& file) {
  platform::TextOut fp;
  if (!fp.Attach(OutputHandle(file))) Error(file.write_code);
  fp.Write(
      "/******************************************************************************\n"
      "*\n"
      "*  VESKA Version 1.0, PROM to PLD conversion program.\n"
      "*\n");
  fp.Write("*  ");
  fp.Write(file.role);
  fp.Write(": ");
  fp.Write(InComment(OutputName(file)));
  fp.Write("\n*  Date and time created: ");
  fp.Write(ThisTime);
  fp.Write("\n*\n*  Created from PROM File: ");
  fp.Write(InComment(PromFileName()));
  fp.Write("\n*  File date and time: ");
  fp.Write(InFileTime);
  fp.Write("\n*  Size of PROM: ");
  fp.WriteNumber(NI);
  fp.Write(" address lines, ");
  fp.WriteNumber(1u << NI);
  fp.Write(
      " bytes.\n"
      "*\n"
      "******************************************************************************/\n\n");
  if (!fp.Finish()) Error(file.write_code);
}

}  // namespace

void InitFile() {
  // Every answer before any file is written: a refusal at the last
  // changes nothing.
  AskOutputs();
  OpenOutputs();
  Create(OutputFor(".PLD"));
  Create(OutputFor(".SI"));
}
