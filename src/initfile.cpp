// InitFile: both output files created afresh with their header blocks,
// after asking where one exists. They are written apart from the old
// files until the run commits them.
#include <string>

#include "platform/platform.h"
#include "veska.h"

namespace {

struct OutputFile {
  const char* extension;
  const char* role;       // how the question names the file
  const char* name_line;  // line 5 of the header, up to the name
  ErrTyp code;
};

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

void Create(const OutputFile& file) {
  StageOutput(file.extension, file.code);
  const std::string TempName = WritePath(file.extension);

  platform::TextOut fp;
  if (!fp.Open(TempName.c_str(), platform::TextOut::Mode::Create)) Error(file.code);
  fp.Write(
      "/******************************************************************************\n"
      "*\n"
      "*  VESKA Version 1.0, PROM to PLD conversion program.\n"
      "*\n");
  fp.Write(file.name_line);
  fp.Write(InComment(NameWith(file.extension)));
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
  if (!fp.Finish()) Error(file.code);
}

}  // namespace

void InitFile() {
  const OutputFile pld{".PLD", "PLD Design File", "*  PLD Design File: ", kCannotWritePld};
  const OutputFile si{".SI", "Simulation File", "*  Simulation File: ", kCannotWriteSi};
  // Both answers before either file is written: a refusal at the second
  // changes nothing.
  AskOverwrite(pld.role, NameWith(pld.extension), pld.code);
  AskOverwrite(si.role, NameWith(si.extension), si.code);
  Create(pld);
  Create(si);
}
