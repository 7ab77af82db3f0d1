// The evaluator: reads equations and vectors back by their tokens and
// holds them against the PROM image.
#include "evaluator.h"

#include <sstream>
#include <stdexcept>

namespace evaluator {

namespace {

// Reads the program's two output texts back into data and compares them with the PROM image.
// ParsePld strips comments, splits the rest into tokens and builds equations, which Check
// evaluates at each defined address. The vectors are stripped too but read line by line; each is
// widened to its range of addresses, and a count per address shows gaps and overlaps. The parsing
// helpers throw on malformed text, and Check turns a throw from ParsePld into a fault message.
std::string StripComments(const std::string& text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text.compare(i, 2, "/*") == 0) {
      std::size_t end = text.find("*/", i + 2);
      if (end == std::string::npos) throw std::runtime_error("unclosed comment");
      i = end + 2;
      // The space keeps the tokens on either side apart. Line ends inside a comment vanish with
      // it.
      out += ' ';
    } else {
      out += text[i++];
    }
  }
  return out;
}

// Splits at white space alone, so signs must stand apart: "A0;" stays one token and Number refuses
// it. A CR counts as white space and disappears.
std::vector<std::string> Tokens(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> tokens;
  std::string token;
  while (in >> token) tokens.push_back(token);
  return tokens;
}

// Takes one prefix letter and at least one decimal digit: "A12" with prefix 'A' gives 1, then 1 *
// 10 + 2 = 12.
unsigned Number(const std::string& token, char prefix) {
  if (token.size() < 2 || token[0] != prefix)
    throw std::runtime_error("expected " + std::string(1, prefix) + ": " + token);
  unsigned n = 0;
  for (std::size_t i = 1; i < token.size(); ++i) {
    if (token[i] < '0' || token[i] > '9') throw std::runtime_error("bad number: " + token);
    n = n * 10 + static_cast<unsigned>(token[i] - '0');
  }
  return n;
}

// Checks both directions, as a lone LF and a lone CR are each a fault. Empty text passes.
std::string LineEndFault(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return "line end without CR";
    if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) return "CR without line end";
  }
  return "";
}

}  // namespace

std::vector<Equation> ParsePld(const std::string& text) {
  std::vector<std::string> t = Tokens(StripComments(text));
  std::vector<Equation> equations;
  std::size_t i = 0;
  auto next = [&]() -> const std::string& {
    if (i >= t.size()) throw std::runtime_error("text ends inside an equation");
    return t[i++];
  };
  while (i < t.size()) {
    Equation eq;
    std::string token = next();
    if (token == "!") {
      eq.complemented = true;
      token = next();
    }
    eq.output = Number(token, 'D');
    if (next() != "=") throw std::runtime_error("expected =");
    token = next();
    // The constant 0 leaves the terms empty, which Evaluate sums to false, or to true when the
    // output is complemented.
    if (token == "'b'0") {
      if (next() != ";") throw std::runtime_error("expected ; after 'b'0");
    } else {
      std::vector<Literal> term;
      // Each round starts with the first token of a literal. "A0 & ! A1 # A2 ;" gives two terms:
      // A0 with inverted A1 at the "#", then A2 at the ";".
      for (;;) {
        bool positive = true;
        if (token == "!") {
          positive = false;
          token = next();
        }
        term.push_back({Number(token, 'A'), positive});
        token = next();
        if (token == "&") {
          token = next();
        } else if (token == "#") {
          eq.terms.push_back(term);
          term.clear();
          token = next();
        } else if (token == ";") {
          eq.terms.push_back(term);
          break;
        } else {
          throw std::runtime_error("unexpected token " + token);
        }
      }
    }
    equations.push_back(eq);
  }
  return equations;
}

// A term holds when no literal disagrees with its address bit, and one such term makes the sum
// true. The complement applies to the finished sum.
bool Evaluate(const Equation& equation, unsigned address) {
  bool sum = false;
  for (const auto& term : equation.terms) {
    bool product = true;
    for (const Literal& literal : term) {
      bool line = ((address >> literal.line) & 1u) != 0;
      if (line != literal.positive) product = false;
    }
    if (product) sum = true;
  }
  return equation.complemented ? !sum : sum;
}

std::string Check(const Image& image, const std::string& pld, const std::string& si) {
  unsigned ni = 0;
  while ((std::size_t{1} << ni) < image.size()) ++ni;
  // An empty image is refused here as well: ni stays 0, and 1 differs from 0.
  if ((std::size_t{1} << ni) != image.size()) return "image size is not a power of two";

  // Comes before parsing, because the token split would hide a missing or stray CR.
  if (std::string fault = LineEndFault(pld); !fault.empty()) return "PLD: " + fault;
  if (std::string fault = LineEndFault(si); !fault.empty()) return "SI: " + fault;

  std::vector<Equation> equations;
  try {
    equations = ParsePld(pld);
  } catch (const std::exception& e) {
    return std::string("PLD does not parse: ") + e.what();
  }
  if (equations.size() != 8) return "PLD holds " + std::to_string(equations.size()) + " equations";
  for (unsigned bit = 0; bit < 8; ++bit) {
    const Equation& eq = equations[bit];
    if (eq.output != bit) return "equation " + std::to_string(bit) + " is for D" + std::to_string(eq.output);
    for (const auto& term : eq.terms) {
      for (const Literal& literal : term) {
        // Such a line reads as 0 at each address of the image, so the value comparison alone could
        // let it pass.
        if (literal.line >= ni)
          return "literal A" + std::to_string(literal.line) + " beyond the address lines";
      }
    }
    for (unsigned a = 0; a < image.size(); ++a) {
      // Where the PROM File leaves an address out, the equation may give either value.
      if (!image[a]) continue;
      bool expected = ((*image[a] >> bit) & 1u) != 0;
      if (Evaluate(eq, a) != expected) {
        std::ostringstream fault;  // not "D" + std::string: GCC 12 at -O3 warns about that falsely
        fault << "D" << bit << " is wrong at address " << a;
        return fault.str();
      }
    }
  }

  std::vector<int> covered(image.size(), 0);
  std::istringstream lines(StripComments(si));
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> t = Tokens(line);
    if (t.empty()) continue;
    if (t.size() != ni + 8) return "vector with " + std::to_string(t.size()) + " columns: " + line;
    unsigned base = 0;
    unsigned open = 0;
    for (unsigned c = 0; c < ni; ++c) {
      // The leftmost column is the highest address line: with four lines the weights run 8, 4, 2,
      // 1.
      unsigned weight = 1u << (ni - 1 - c);
      if (t[c] == "X") {
        ++open;
      } else if (open != 0) {
        // With X allowed just in the lowest lines, a vector stands for one unbroken run of
        // addresses, as the loop below requires.
        return "X before a fixed input: " + line;
      } else if (t[c] == "1") {
        base |= weight;
      } else if (t[c] != "0") {
        return "bad input column: " + line;
      }
    }
    unsigned byte = 0;
    for (unsigned c = 0; c < 8; ++c) {
      const std::string& v = t[ni + c];
      if (v == "H") {
        // The output columns run from D7 down to D0, so an H in the first sets bit 7.
        byte |= 1u << (7 - c);
      } else if (v != "L") {
        return "bad output column: " + line;
      }
    }
    // With four lines, "0 1 X X" gives base 4 and two open lines, so addresses 4 to 7 are checked
    // and counted.
    for (unsigned a = base; a < base + (1u << open); ++a) {
      if (!image[a]) return "vector covers undefined address " + std::to_string(a);
      if (*image[a] != byte) return "vector gives the wrong byte at " + std::to_string(a);
      ++covered[a];
    }
  }
  for (unsigned a = 0; a < image.size(); ++a) {
    // Zero means a gap and two or more an overlap; undefined addresses were already refused above.
    if (image[a] && covered[a] != 1) {
      return "address " + std::to_string(a) + " covered " + std::to_string(covered[a]) + " times";
    }
  }
  return "";
}

}  // namespace evaluator
