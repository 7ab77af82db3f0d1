// InitFile: both output files created afresh with their header blocks,
// after asking where one exists.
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

void Create(const OutputFile& file) {
  const std::string TempName = NameWith(file.extension);

  AskOverwrite(file.role, TempName, file.code);

  platform::TextOut fp;
  if (!fp.Open(TempName.c_str(), platform::TextOut::Mode::Create)) Error(file.code);
  fp.Write(
      "/******************************************************************************\n"
      "*\n"
      "*  VESKA Version 1.0, PROM to PLD conversion program.\n"
      "*\n");
  fp.Write(file.name_line);
  fp.Write(Filename);
  fp.Write(file.extension);
  fp.Write("\n*  Date and time created: ");
  fp.Write(ThisTime);
  fp.Write("\n*\n*  Created from PROM File: ");
  fp.Write(PromFileName());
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
  Create({".PLD", "PLD Design File", "*  PLD Design File: ", kCannotWritePld});
  Create({".SI", "Simulation File", "*  Simulation File: ", kCannotWriteSi});
}
