// The command line: one PROM File name and the options that change how it
// is read and converted. Options may stand before or after the name.
#ifndef VESKA_OPTIONS_H
#define VESKA_OPTIONS_H

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "basics.h"
#include "gal/gal.h"

// --size N or NxW: the PROM's number of addresses, and its data bits.
struct PromShape {
  LdxTyp addresses = 0;  // 1 to 4096, a power of two
  unsigned width = 8;    // 4 or 8; 8 where only N is given
  bool operator==(const PromShape&) const = default;
};

struct OptionsTyp {
  bool help = false;                 // -h, --help
  bool version = false;              // --version
  bool minimal = false;              // -m, --minimal (and -g)
  bool binary = false;               // -b, --binary: the name is a raw image
  std::optional<gal::Device> device; // -g, --gal DEVICE; the smallest with -g auto
  bool gal_auto = false;             // -g auto
  std::optional<std::uint8_t> bits;  // --bits LIST (with -g or --verify)
  std::optional<std::vector<gal::Enable>> enables;  // --enable LIST (with -g or --verify)
  std::optional<std::string> pin_file;              // --pins FILE (with -g or --verify)
  bool svg = false;                  // --svg (with -g): NAME.svg, the pinout drawing
  std::optional<std::string> verify; // --verify FILE: a JEDEC File to check against the PROM
  bool one_pass = false;             // --one-pass (with -g): no output through spare cells
  std::optional<std::string> output; // -o, --output NAME: the base name of every file written
  std::optional<IntTyp> fill;        // --fill XX: the byte at every address the file leaves out
  std::optional<PromShape> size;     // --size N[xW]; with -g or --verify, x4 sets bits to 0-3 where --bits is not given
  const char* name = nullptr;        // the one name, when there is exactly one
  bool usage = false;                // a wrong count of names: show the usage text
  std::string error;                 // a wrong form of a newer option: its one line, for standard error
};

// One option, as the parser, --help and any other front end (a form of
// controls, say) know it: every option is one row of OptionTable().
struct OptionRow {
  char letter;        // the short form's letter ("-m"), or '\0' for none
  const char* name;   // the long form, without its "--"
  const char* value;  // the value's name in the help ("DEVICE"), or nullptr for an option without one
  const char* help;   // what it does, lines apart by '\n'
  bool with_gal;      // only together with -g or --verify
  // What the option sets in `options`, from its value as given after the
  // option spelled `spelled` ("-g" or "--gal"); std::nullopt where the
  // option takes a value and none follows it. A wrong value sets
  // options.error.
  void (*set)(OptionsTyp& options, std::string_view spelled, std::optional<std::string_view> value);
  bool gal_only = false;  // only together with -g, not --verify: it adds to -g's files or placement
};

// Every option, in the order --help shows them.
std::span<const OptionRow> OptionTable();

// The words as getopt_long takes them, options and names in any order:
// short options combine ("-mb"), a value is attached ("-oBASE",
// "--output=BASE") or the next word. A word that does not begin with '-',
// a lone "-", and every word after "--" is a name; any count of names but
// one asks for the usage text. An unknown option (a long one must be
// spelled whole), a value given to an option without one, a wrong form of
// a value, an option of -g without -g or --verify (or without -g, for
// one that adds to -g's files), a --bits that names a bit that
// --size's width lacks, and an option given twice with different values
// set `error`.
OptionsTyp ParseOptions(int argc, char* argv[]);

// The options' part of --help, after the usage text: one entry for each
// row of OptionTable().
std::string OptionsHelp();

#endif
