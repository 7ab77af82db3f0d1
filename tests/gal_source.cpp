#include "gal_source.h"

#include <cctype>
#include <set>
#include <stdexcept>

namespace galsource {

namespace {

[[noreturn]] void Fail(std::size_t line, const std::string& what) {
  throw std::runtime_error("GAL source, line " + std::to_string(line) + ": " + what);
}

bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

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

struct Token {
  std::string text;  // a name, or one of "/", "*", "+", "="
  std::size_t line;  // 1-based
  bool starts_line;  // the first token of its line
};

bool IsName(const Token& token) { return IsNameChar(token.text.front()); }

}  // namespace

unsigned Source::PinOf(const std::string& name) const {
  for (std::size_t p = 1; p < pins.size(); ++p) {
    if (pins[p] == name) return static_cast<unsigned>(p);
  }
  return 0;
}

Source ReadSource(std::string_view text) {
  if (text.find('\r') != std::string_view::npos) Fail(1, "a CR in the text; lines end in LF alone");
  std::vector<std::string_view> lines;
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
      if ((name == "GND") != (pin == gnd) || (name == "VCC") != (pin == pin_count)) {
        Fail(l + 1, "\"" + name + "\" at pin " + std::to_string(pin));
      }
      if (source.device == "GAL22V10" && (name == "AR" || name == "SP")) Fail(l + 1, "reserved name " + name);
      if (name != "NC" && !seen.insert(name).second) Fail(l + 1, "pin name \"" + name + "\" twice");
      source.pins.push_back(name);
    }
  }

  // The equations, as one stream of tokens up to the DESCRIPTION line.
  std::vector<Token> tokens;
  std::size_t l = 4;
  for (; l < lines.size() && lines[l] != "DESCRIPTION"; ++l) {
    std::string_view line = lines[l];
    line = line.substr(0, line.find(';'));
    bool first = true;
    for (std::size_t i = 0; i < line.size();) {
      char c = line[i];
      if (c == ' ' || c == '\t') {
        ++i;
        continue;
      }
      Token token{"", l + 1, first};
      first = false;
      if (IsNameChar(c)) {
        std::size_t start = i;
        while (i < line.size() && IsNameChar(line[i])) ++i;
        token.text = std::string(line.substr(start, i - start));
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
    source.description += std::string(lines[d]) + "\n";
  }

  std::set<std::string> defined;
  std::size_t t = 0;
  auto at = [&](std::size_t i) -> const Token* { return i < tokens.size() ? &tokens[i] : nullptr; };
  auto literal = [&](std::size_t line) {
    Literal lit;
    if (at(t) && at(t)->text == "/") {
      lit.positive = false;
      ++t;
    }
    if (!at(t) || !IsName(*at(t))) Fail(at(t) ? at(t)->line : line, "a name expected");
    lit.name = at(t)->text;
    ++t;
    return lit;
  };
  while (t < tokens.size()) {
    const Token& start = tokens[t];
    if (!start.starts_line) Fail(start.line, "an equation begins inside a line");
    Equation equation;
    Literal out = literal(start.line);
    equation.output = out.name;
    equation.active_low = !out.positive;
    equation.pin = source.PinOf(out.name);
    if (equation.pin == 0 || out.name == "NC" || out.name == "GND" || out.name == "VCC") {
      Fail(start.line, "\"" + out.name + "\" is no pin that an equation can drive");
    }
    if (!defined.insert(out.name).second) Fail(start.line, "a second equation for " + out.name);
    if (!at(t) || at(t)->text != "=") Fail(start.line, "'=' expected after " + out.name);
    ++t;
    bool constant = false;
    while (true) {
      std::vector<Literal> term;
      while (true) {
        Literal lit = literal(start.line);
        if (lit.name == "GND" || lit.name == "VCC") {
          if (!lit.positive) Fail(start.line, "/" + lit.name);
          constant = true;
          term.push_back(lit);
        } else {
          if (lit.name == "NC" || source.PinOf(lit.name) == 0)
            Fail(start.line, "\"" + lit.name + "\" is no input");
          term.push_back(lit);
        }
        if (!at(t) || at(t)->text != "*") break;
        ++t;
      }
      equation.terms.push_back(std::move(term));
      if (!at(t) || at(t)->text != "+") break;
      ++t;
    }
    if (constant) {
      if (equation.terms.size() != 1 || equation.terms[0].size() != 1) {
        Fail(start.line, "GND or VCC inside a larger equation");
      }
      bool vcc = equation.terms[0][0].name == "VCC";
      equation.terms.clear();
      if (vcc) equation.terms.emplace_back();
    }
    source.equations.push_back(std::move(equation));
  }
  return source;
}

std::map<std::string, bool> Evaluate(const Source& source, const std::map<std::string, bool>& levels) {
  std::map<std::string, bool> out;
  for (const Equation& equation : source.equations) {
    bool sum = false;
    for (const auto& term : equation.terms) {
      bool product = true;
      for (const Literal& lit : term) {
        auto level = levels.find(lit.name);
        if (level == levels.end()) throw std::runtime_error("GAL source: no level given for " + lit.name);
        if (level->second != lit.positive) product = false;
      }
      sum = sum || product;
    }
    out[equation.output] = equation.active_low ? !sum : sum;
  }
  return out;
}

}  // namespace galsource
