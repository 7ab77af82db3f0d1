// The command line: one PROM File name and the options that change how it
// is read and converted. Options may stand before or after the name.
#ifndef VESKA_OPTIONS_H
#define VESKA_OPTIONS_H

#include <optional>

#include "gal/gal.h"

struct OptionsTyp {
  bool help = false;                 // -h, --help
  bool version = false;              // --version
  bool minimal = false;              // -m, --minimal (and -g)
  bool binary = false;               // -b, --binary: the name is a raw image
  std::optional<gal::Device> device; // -g, --gal DEVICE
  const char* name = nullptr;        // the one name, when there is exactly one
  bool usage = false;                // a wrong form: show the usage text
};

// Every word that is not an option is a name; any count of names but one,
// and a -g without a known device, ask for the usage text.
OptionsTyp ParseOptions(int argc, char* argv[]);

// One line for each option, for --help, after the usage text.
extern const char kOptionsHelp[];

#endif
