// EndFile: the empty line and the closing line of both output files.
#include <string>

#include "outputs.h"
#include "platform/platform.h"
#include "veska.h"

namespace {

void Close(const OutputRow& file, const char* closing_line) {
  const std::string TempName = OutputPath(file);
  platform::TextOut fp;
  if (!fp.Open(TempName.c_str(), platform::TextOut::Mode::Append)) Error(file.write_code);
  fp.Write("\n");
  fp.Write(closing_line);
  if (!fp.Finish()) Error(file.write_code);
}

}  // namespace

void EndFile() {
  Close(OutputFor(".PLD"), "/*************************  End of Logic Description.  ***********************/\n");
  Close(OutputFor(".SI"), "/**************************  End of Simulation Data.  ************************/\n");
}
