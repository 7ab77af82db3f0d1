// EndFile: the empty line and the closing line of both output files.
#include <cstdio>

#include "platform/platform.h"
#include "veska.h"

namespace {

void Close(const char* extension, const char* closing_line, IntTyp code) {
  char TempName[kNameBuffer];
  std::snprintf(TempName, sizeof TempName, "%s%s", Filename, extension);
  platform::TextOut fp;
  if (!fp.Open(TempName, platform::TextOut::Mode::Append)) Error(code);
  fp.Write("\n");
  fp.Write(closing_line);
  if (!fp.Finish()) Error(code);
}

}  // namespace

void EndFile() {
  Close(".PLD", "/*************************  End of Logic Description.  ***********************/\n", kCannotWritePld);
  Close(".SI", "/**************************  End of Simulation Data.  ************************/\n", kCannotWriteSi);
}
