/*
 * Parses GAL equation text into a Source and computes the outputs by plain Boolean logic.
 * ReadSource checks the four fixed lines first, because each name in an equation is looked up
 * among the pins they give; it then turns the equation lines into one token stream and walks it
 * with a single shared index. Names read by terms are checked last, since the mode that limits
 * them depends on the complete set of equations. The evaluators take the finished Source and share
 * one sum-of-products routine. Malformed text and missing input levels both end in
 * std::runtime_error.
 */
#include "gal_source.h"

#include <cctype>
#include <set>
#include <stdexcept>

namespace galsource {

namespace {

// The line number is 1-based, so callers holding a 0-based index pass index + 1.
[[noreturn]] void Fail(std::size_t line, const std::string& what) {
  throw std::runtime_error("GAL source, line " + std::to_string(line) + ": " + what);
}

// The cast matters: std::isalnum is undefined for a negative char value, which a byte above 127
// can be.
bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// Runs of blanks count as one separator and blanks at either end yield nothing, so no word is
// empty. ReadSource relies on that when it takes front() of a name.
std::vector<std::string> Words(std::string_view line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t') {
      ++i;
      continue;
    }
    std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    words.emplace_back(line.substr(start, i - start));
  }
  return words;
}

// An operator has an empty suffix. The text is never empty, and its first character alone tells a
// name from an operator.
struct Token {
  std::string text;    // a name, or one of "/", "*", "+", "="
  std::string suffix;  // of a name: what follows its '.', as "T" in `D0.T`
  std::size_t line;    // 1-based
  bool starts_line;    // the first token of its line
};

// The pins of the output cells.
bool IsCellPin(const std::string& device, unsigned pin) {
  if (device == "GAL16V8") return pin >= 12 && pin <= 19;
  if (device == "GAL20V8") return pin >= 15 && pin <= 22;
  return pin >= 14 && pin <= 23;
}

// Cell pins with no column in complex mode, output only.
std::vector<unsigned> ComplexOutputOnly(const std::string& device) {
  if (device == "GAL16V8") return {12, 19};
  if (device == "GAL20V8") return {15, 22};
  return {};
}

// A term holds when each literal has its wanted level: A0 * /A1 needs A0 true and A1 false. An
// empty term stays true, which is how VCC is represented.
bool Product(const std::vector<Literal>& term, const std::map<std::string, bool>& levels) {
  bool product = true;
  for (const Literal& lit : term) {
    auto level = levels.find(lit.name);
    if (level == levels.end()) throw std::runtime_error("GAL source: no level given for " + lit.name);
    // No early return on a mismatch: the remaining names are still looked up, so a missing level
    // throws whatever the other levels are.
    if (level->second != lit.positive) product = false;
  }
  return product;
}

bool Sum(const std::vector<std::vector<Literal>>& terms, const std::map<std::string, bool>& levels) {
  bool sum = false;
  // Product stands left of || so that it runs even when the sum is already true. The other order
  // would skip the missing-level check in later terms. With no terms the result stays false, which
  // is GND.
  for (const auto& term : terms) sum = Product(term, levels) || sum;
  return sum;
}

bool IsName(const Token& token) { return IsNameChar(token.text.front()); }

}  // namespace

unsigned Source::PinOf(const std::string& name) const {
  // Starts at 1 because entry 0 is a placeholder and 0 is the "not found" answer. NC may name
  // several pins and yields the first of them, so callers test for NC by name.
  for (std::size_t p = 1; p < pins.size(); ++p) {
    if (pins[p] == name) return static_cast<unsigned>(p);
  }
  return 0;
}

Source ReadSource(std::string_view text) {
  if (text.find('\r') != std::string_view::npos) Fail(1, "a CR in the text; lines end in LF alone");
  std::vector<std::string_view> lines;
  // A text that ends in LF leaves start at its size, so "a\nb\n" gives two lines and no empty
  // third one.
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) Fail(lines.size() + 1, "the last line has no LF");
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  if (lines.size() < 4) Fail(lines.size(), "the text ends before the pin names");

  Source source;
  source.device = std::string(lines[0]);
  unsigned pin_count;
  unsigned gnd;
  if (source.device == "GAL16V8") {
    pin_count = 20;
    gnd = 10;
  } else if (source.device == "GAL20V8" || source.device == "GAL22V10") {
    pin_count = 24;
    gnd = 12;
  } else {
    Fail(1, "no device: \"" + source.device + "\"");
  }
  source.signature = std::string(lines[1]);

  // The placeholder makes pins.size() equal the number of the next pin, which the loop below uses
  // as it appends.
  source.pins.assign(1, "");
  std::set<std::string> seen;
  for (std::size_t l = 2; l < 4; ++l) {
    std::vector<std::string> words = Words(lines[l]);
    if (words.size() != pin_count / 2) {
      Fail(l + 1, std::to_string(words.size()) + " pin names, not " + std::to_string(pin_count / 2));
    }
    for (const std::string& name : words) {
      unsigned pin = static_cast<unsigned>(source.pins.size());
      if (name.size() > 8 || !std::isalpha(static_cast<unsigned char>(name.front()))) {
        Fail(l + 1, "bad pin name \"" + name + "\"");
      }
      for (char c : name) {
        if (!IsNameChar(c)) Fail(l + 1, "bad pin name \"" + name + "\"");
      }
      // Each comparison works both ways: on the 16V8, pin 10 must be called GND, and GND at pin 9
      // is refused just as another name at pin 10 is.
      if ((name == "GND") != (pin == gnd) || (name == "VCC") != (pin == pin_count)) {
        Fail(l + 1, "\"" + name + "\" at pin " + std::to_string(pin));
      }
      if (source.device == "GAL22V10" && (name == "AR" || name == "SP")) Fail(l + 1, "reserved name " + name);
      // NC is exempt from the duplicate check because it marks each unconnected pin.
      if (name != "NC" && !seen.insert(name).second) Fail(l + 1, "pin name \"" + name + "\" twice");
      source.pins.push_back(name);
    }
  }

  // The equations, as one stream of tokens up to the DESCRIPTION line.
  std::vector<Token> tokens;
  std::size_t l = 4;
  for (; l < lines.size() && lines[l] != "DESCRIPTION"; ++l) {
    std::string_view line = lines[l];
    // Without a ';' find returns npos, and substr then keeps the whole line.
    line = line.substr(0, line.find(';'));
    bool first = true;
    for (std::size_t i = 0; i < line.size();) {
      char c = line[i];
      if (c == ' ' || c == '\t') {
        ++i;
        continue;
      }
      Token token{"", "", l + 1, first};
      first = false;
      if (IsNameChar(c)) {
        std::size_t start = i;
        while (i < line.size() && IsNameChar(line[i])) ++i;
        token.text = std::string(line.substr(start, i - start));
        if (i < line.size() && line[i] == '.') {
          // The increment steps over the dot. A bare "D0." leaves an empty suffix, which the check
          // below refuses.
          std::size_t suffix = ++i;
          while (i < line.size() && IsNameChar(line[i])) ++i;
          token.suffix = std::string(line.substr(suffix, i - suffix));
          if (token.suffix != "T" && token.suffix != "E") {
            Fail(l + 1, "\"" + token.text + "." + token.suffix + "\": no suffix but .T and .E");
          }
        }
      } else if (c == '/' || c == '*' || c == '+' || c == '=') {
        token.text = std::string(1, c);
        ++i;
      } else {
        Fail(l + 1, std::string("unexpected character '") + c + "'");
      }
      tokens.push_back(std::move(token));
    }
  }
  if (l == lines.size()) Fail(lines.size(), "no line DESCRIPTION");
  for (std::size_t d = l + 1; d < lines.size(); ++d) {
    // The LF was cut off when the text was split, so it is put back here.
    source.description += std::string(lines[d]) + "\n";
  }

  std::set<std::string> defined;
  std::vector<std::pair<std::string, std::size_t>> read;  // every name a term reads, with its line
  // The index of the next unread token, shared by the lambdas below. Each leaves it on the first
  // token it did not consume.
  std::size_t t = 0;
  auto at = [&](std::size_t i) -> const Token* { return i < tokens.size() ? &tokens[i] : nullptr; };
  auto literal = [&](std::size_t line) {
    Literal lit;
    if (at(t) && at(t)->text == "/") {
      lit.positive = false;
      ++t;
    }
    // The caller's line is reported only when the tokens have run out, as after a trailing '+'.
    if (!at(t) || !IsName(*at(t))) Fail(at(t) ? at(t)->line : line, "a name expected");
    if (!at(t)->suffix.empty()) Fail(at(t)->line, "a suffix inside a term");
    lit.name = at(t)->text;
    ++t;
    return lit;
  };
  // A sum of products up to the next token that continues none.
  auto sum = [&](std::size_t line) {
    // The inner loop gathers literals joined by '*', the outer one terms joined by '+', so /A * B
    // + C becomes {/A, B} and {C}. Line ends play no part, which lets a sum continue on the next
    // line.
    std::vector<std::vector<Literal>> terms;
    bool constant = false;
    while (true) {
      std::vector<Literal> term;
      while (true) {
        Literal lit = literal(line);
        if (lit.name == "GND" || lit.name == "VCC") {
          if (!lit.positive) Fail(line, "/" + lit.name);
          constant = true;
        } else {
          if (lit.name == "NC" || source.PinOf(lit.name) == 0) Fail(line, "\"" + lit.name + "\" is no input");
          // Only recorded here: a later .T can still switch the source to complex mode, so the pin
          // cannot be judged yet.
          read.emplace_back(lit.name, line);
        }
        term.push_back(lit);
        if (!at(t) || at(t)->text != "*") break;
        ++t;
      }
      terms.push_back(std::move(term));
      if (!at(t) || at(t)->text != "+") break;
      ++t;
    }
    // A constant was collected like a name and is now rewritten to the form Sum evaluates: no
    // terms for GND, one empty term for VCC.
    if (constant) {
      if (terms.size() != 1 || terms[0].size() != 1) Fail(line, "GND or VCC inside a larger equation");
      bool vcc = terms[0][0].name == "VCC";
      terms.clear();
      if (vcc) terms.emplace_back();
    }
    return terms;
  };
  while (t < tokens.size()) {
    const Token& start = tokens[t];
    // In "D0 = A0 D1 = A1" the sum stops before D1, and this check refuses the rest.
    if (!start.starts_line) Fail(start.line, "an equation begins inside a line");
    bool negated = start.text == "/";
    if (negated) ++t;
    if (!at(t) || !IsName(*at(t))) Fail(start.line, "a name expected");
    const std::string name = at(t)->text;
    const std::string suffix = at(t)->suffix;
    ++t;
    unsigned pin = source.PinOf(name);
    if (pin == 0 || name == "NC" || name == "GND" || name == "VCC" || !IsCellPin(source.device, pin)) {
      Fail(start.line, "\"" + name + "\" is no pin that an equation can drive");
    }
    if (!at(t) || at(t)->text != "=") Fail(start.line, "'=' expected after " + name);
    ++t;
    if (suffix == "E") {
      if (negated) Fail(start.line, "/" + name + ".E: an enable is not negated");
      Equation* output = nullptr;
      for (Equation& eq : source.equations) {
        if (eq.output == name) output = &eq;
      }
      if (!output) Fail(start.line, name + ".E before its output's equation");
      if (!output->three_state) Fail(start.line, name + ".E for an output written without .T");
      if (output->enable) Fail(start.line, "a second " + name + ".E");
      std::vector<std::vector<Literal>> enable = sum(start.line);
      if (enable.size() > 1) Fail(start.line, name + ".E of more than one product term");
      output->enable = std::move(enable);
      continue;
    }
    // The key is the name without its suffix, so D0 and D0.T count as two equations for one
    // output. An enable has already left through the continue above.
    if (!defined.insert(name).second) Fail(start.line, "a second equation for " + name);
    Equation equation;
    equation.output = name;
    equation.pin = pin;
    equation.active_low = negated;
    equation.three_state = suffix == "T";
    equation.terms = sum(start.line);
    source.equations.push_back(std::move(equation));
  }
  if (AssemblerMode(source) == Mode::kComplex) {
    for (const auto& [name, line] : read) {
      for (unsigned pin : ComplexOutputOnly(source.device)) {
        if (source.PinOf(name) == pin) {
          Fail(line, name + " on pin " + std::to_string(pin) + ", which complex mode cannot read");
        }
      }
    }
  }
  return source;
}

std::map<std::string, bool> Evaluate(const Source& source, const std::map<std::string, bool>& levels) {
  std::map<std::string, bool> out;
  for (const Equation& equation : source.equations) {
    bool level = Sum(equation.terms, levels);
    out[equation.output] = equation.active_low ? !level : level;
  }
  return out;
}

std::map<std::string, Drive> EvaluateDrives(const Source& source, const std::map<std::string, bool>& levels) {
  std::map<std::string, Drive> out;
  for (const Equation& equation : source.equations) {
    bool level = Sum(equation.terms, levels);
    // Without an enable the || stops early and the output counts as enabled. An enable of GND has
    // no terms, so its Sum is false.
    out[equation.output] = {equation.active_low ? !level : level,
                            !equation.enable || Sum(*equation.enable, levels)};
  }
  return out;
}

Mode AssemblerMode(const Source& source) {
  if (source.device == "GAL22V10") return Mode::kSingle;
  // The lower of the two neighbouring pins whose use as an input forces complex mode. Constants
  // hold no literals and so never decide.
  const unsigned first = source.device == "GAL16V8" ? 15 : 18;
  auto decides = [&](const std::vector<std::vector<Literal>>& terms) {
    for (const auto& term : terms) {
      for (const Literal& lit : term) {
        unsigned pin = source.PinOf(lit.name);
        if (pin == first || pin == first + 1) return true;
      }
    }
    return false;
  };
  bool complex = false;
  for (const Equation& equation : source.equations) {
    complex = complex || equation.three_state || decides(equation.terms) ||
              (equation.enable && decides(*equation.enable));
  }
  return complex ? Mode::kComplex : Mode::kSimple;
}

}  // namespace galsource
