// EndFile: the empty line and the closing line of both output files.
#include <string>

#include "platform/platform.h"
#include "veska.h"

namespace {

void Close(const char* extension, const char* closing_line, ErrTyp code) {
  const std::string TempName = NameWith(extension);
  platform::TextOut fp;
  if (!fp.Open(TempName.c_str(), platform::TextOut::Mode::Append)) Error(code);
  fp.Write("\n");
  fp.Write(closing_line);
  if (!fp.Finish()) Error(code);
}

}  // namespace

void EndFile() {
  Close(".PLD", "/*************************  End of Logic Description.  ***********************/\n", kCannotWritePld);
  Close(".SI", "/**************************  End of Simulation Data.  ************************/\n", kCannotWriteSi);
}
