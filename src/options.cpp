// Reads the command line into OptionsTyp.
#include "options.h"

#include <string_view>

const char kOptionsHelp[] =
    "Options, before or after the name:\n"
    "\n"
    "  -m, --minimal      fewest product terms found, proven minimal where possible\n"
    "  -b, --binary       NAME is a raw PROM dump read as named, byte i at address i\n"
    "  -g, --gal DEVICE   as -m, plus NAME.GAL and NAME.JED for 16V8, 20V8 or 22V10\n"
    "  -h, --help         this text\n"
    "      --version      the program's name and version\n";

OptionsTyp ParseOptions(int argc, char* argv[]) {
  OptionsTyp options;
  int names = 0;
  for (int i = 1; i < argc; ++i) {
    std::string_view word = argv[i];
    if (word == "-h" || word == "--help") {
      options.help = true;
    } else if (word == "--version") {
      options.version = true;
    } else if (word == "-m" || word == "--minimal") {
      options.minimal = true;
    } else if (word == "-b" || word == "--binary") {
      options.binary = true;
    } else if (word == "-g" || word == "--gal" || word.starts_with("--gal=")) {
      std::string_view device;
      if (word.starts_with("--gal=")) {
        device = word.substr(6);
      } else if (i + 1 < argc) {
        device = argv[++i];
      } else {
        options.usage = true;
        continue;
      }
      options.device = gal::ParseDevice(device);
      if (!options.device) options.usage = true;
      options.minimal = true;
    } else {
      options.name = argv[i];
      ++names;
    }
  }
  if (names != 1) {
    options.usage = true;
    options.name = nullptr;
  }
  return options;
}
