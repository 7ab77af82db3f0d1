// EndFile: the empty line and the closing line of both output files.
#include <string>

#include "outputs.h"
#include "platform/platform.h"
#include "veska.h"

namespace {

void Close(const OutputRow& file, const char* closing_line) {
  platform::TextOut fp;
  if (!fp.Attach(OutputHandle(file))) Error(file.write_code);
  fp.Write("\n");
  fp.Write(closing_line);
  if (!fp.Finish()) Error(file.write_code);
}

}  // namespace

void EndFile() {
  Close(OutputFor(".PLD"), "/*************************  End of Logic Description.  ***********************/\n");
  Close(OutputFor(".SI"), "/**************************  End of Simulation Data.  ************************/\n");
}
