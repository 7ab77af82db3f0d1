// The command line: one PROM File name and the options that change how it
// is read and converted. Options may stand before or after the name.
#ifndef VESKA_OPTIONS_H
#define VESKA_OPTIONS_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "basics.h"
#include "gal/gal.h"

struct OptionsTyp {
  bool help = false;                 // -h, --help
  bool version = false;              // --version
  bool minimal = false;              // -m, --minimal (and -g)
  bool binary = false;               // -b, --binary: the name is a raw image
  std::optional<gal::Device> device; // -g, --gal DEVICE; the smallest with -g auto
  bool gal_auto = false;             // -g auto
  std::optional<std::uint8_t> bits;  // --bits LIST (with -g)
  std::optional<std::vector<gal::Enable>> enables;  // --enable LIST (with -g)
  std::optional<std::string> pin_file;              // --pins FILE (with -g)
  std::optional<std::string> output; // -o, --output NAME: the base name of every file written
  std::optional<IntTyp> fill;        // --fill XX: the byte at every address the file leaves out
  const char* name = nullptr;        // the one name, when there is exactly one
  bool usage = false;                // a wrong count of names: show the usage text
  std::string error;                 // a wrong form of a newer option: its one line, for standard error
};

// Every word that is not an option is a name, and so is every word after
// "--"; any count of names but one asks for the usage text. A wrong form
// of an option, an option of -g without -g, and an option given twice with
// different values set `error`.
OptionsTyp ParseOptions(int argc, char* argv[]);

// One line for each option, for --help, after the usage text.
extern const char kOptionsHelp[];

#endif
