// What the fuzz targets share: a scratch folder of their own for the
// output files, a fault that ends the run, and the conversion of the PROM
// that the reader loaded, checked against its image.
#pragma once

#include <string>

#include "evaluator.h"

namespace fuzz {

// The base name of the output files in this process's scratch folder,
// made empty on the first call and removed however the process ends
// (a normal exit, a signal, a fault the fuzzer reports). `target` names
// the folder. Also sends the console to /dev/null: the reader's lines
// come by the thousand.
const std::string& Base(const char* target);

[[noreturn]] void Fail(const char* what);

// The image that PROM now holds, checking the reader's invariants.
evaluator::Image LoadedImage();

// The equations and vectors of the PROM loaded, plain or with -m, checked
// against its image. PROM stays loaded.
void ConvertAndCheck(const std::string& base, const evaluator::Image& image, bool minimal);

}  // namespace fuzz
