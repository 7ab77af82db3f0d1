// A reader of the GAL source text the program writes (NAME.GAL), written
// apart from the program, so that the tests can evaluate its equations and
// hold them against the fuse map and the PROM.
#ifndef VESKA_TESTS_GAL_SOURCE_H
#define VESKA_TESTS_GAL_SOURCE_H

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace galsource {

struct Literal {
  std::string name;
  bool positive = true;
  bool operator==(const Literal&) const = default;
};

// `output = term + term ...` or, when active_low, `/output = ...`; with
// three_state, `output.T = ...`. No terms: the constant GND; one empty
// term: the constant VCC.
struct Equation {
  std::string output;
  unsigned pin = 0;
  bool active_low = false;
  bool three_state = false;
  std::vector<std::vector<Literal>> terms;
  // The `output.E = ...` of a three-state output, as `terms` (none: GND,
  // one empty: VCC, else the one product); nullopt when none is written.
  std::optional<std::vector<std::vector<Literal>>> enable;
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
// equations up to a line that is exactly DESCRIPTION. Refused as the
// assemblers refuse them: an output on a pin of no output cell; a `.E`
// that is negated, of more than one term, before its output's `.T`, twice,
// or for an output written without `.T`; a suffix other than `.T` and `.E`;
// on the 16V8 and 20V8, a name read on a pin that has no column in the
// mode the source chooses.
Source ReadSource(std::string_view text);

// The level of each equation's output for these levels of the names its
// terms read. Throws std::runtime_error when a name read has no level.
std::map<std::string, bool> Evaluate(const Source& source, const std::map<std::string, bool>& levels);

struct Drive {
  bool level = false;
  bool enabled = true;  // the `.E` term true, or no `.E`
  bool operator==(const Drive&) const = default;
};

// Each output's level and whether its enable is true, for these levels of
// the names its terms and enable read (an output's level is given even
// while it is not enabled). Throws like Evaluate.
std::map<std::string, Drive> EvaluateDrives(const Source& source, const std::map<std::string, bool>& levels);

enum class Mode {
  kSimple,
  kComplex,
  kSingle,  // the 22V10, which has one
};

// The mode the 16V8 and 20V8 assemblers choose for this source: complex
// with a `.T` output anywhere, or with the 16V8's pin 15 or 16 (20V8: 18
// or 19) read by an equation; otherwise simple.
Mode AssemblerMode(const Source& source);

}  // namespace galsource

#endif
