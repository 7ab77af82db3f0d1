// A reader of the GAL source text the program writes (NAME.GAL), written
// apart from the program, so that the tests can evaluate its equations and
// hold them against the fuse map and the PROM.
#ifndef VESKA_TESTS_GAL_SOURCE_H
#define VESKA_TESTS_GAL_SOURCE_H

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace galsource {

struct Literal {
  std::string name;
  bool positive = true;
  bool operator==(const Literal&) const = default;
};

// `output = term + term ...` or, when active_low, `/output = ...`. No
// terms: the constant GND; one empty term: the constant VCC.
struct Equation {
  std::string output;
  unsigned pin = 0;
  bool active_low = false;
  std::vector<std::vector<Literal>> terms;
};

struct Source {
  std::string device;               // "GAL16V8", "GAL20V8" or "GAL22V10"
  std::string signature;            // line 2 as written
  std::vector<std::string> pins;    // entry p is the name of pin p; entry 0 is ""
  std::vector<Equation> equations;  // in the order written
  std::string description;          // what follows the DESCRIPTION line

  unsigned PinOf(const std::string& name) const;  // 0 when no pin has the name
};

// Throws std::runtime_error, naming the line, when the text is not a
// well-formed source: lines ending in LF alone, line 1 the device, line 2
// the signature, the pin names on the next two lines (10 or 12 each), then
// equations up to a line that is exactly DESCRIPTION.
Source ReadSource(std::string_view text);

// The level of each equation's output for these levels of the names its
// terms read. Throws std::runtime_error when a name read has no level.
std::map<std::string, bool> Evaluate(const Source& source, const std::map<std::string, bool>& levels);

}  // namespace galsource

#endif
