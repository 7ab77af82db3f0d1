// The PROMs of the side-by-side comparison with the two-level heuristic
// (bench/compare_espresso.sh), and the checks of both sides' results.
//
//   veska_espresso_images write DIR
//     writes every PROM to DIR as NAME.HEX, or NAME.BIN for a raw dump,
//     lists them in DIR/proms.txt (name, file, address lines), and writes
//     for each data bit and sense a single-output PLA of type fr,
//     DIR/pla/NAME.Dn.{on,off}.pla: the sense's ON points as 1, the other
//     defined addresses as 0, the undefined ones left out as don't-cares.
//   veska_espresso_images check DIR NAME
//     checks the heuristic's covers DIR/out/NAME.Dn.{on,off}.out against
//     the image, and veska's DIR/run/NAME.PLD and NAME.SI with the
//     evaluator; prints "HEURISTIC_TERMS VESKA_TERMS", the heuristic's
//     count the better sense of each bit. Exit status 1 on any fault.
//
// Every image is seeded: the same files on every machine and every run.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "evaluator.h"
#include "support.h"

namespace {

using support::Image;

struct Prom {
  std::string name;
  Image image;
  bool raw = false;  // written as a raw dump of its defined bytes, read with -b
};

Image Full(unsigned lines, auto byte) {
  Image image(std::size_t{1} << lines);
  for (unsigned a = 0; a < image.size(); ++a) image[a] = static_cast<std::uint8_t>(byte(a));
  return image;
}

Image RandomBytes() {
  std::mt19937 random(1);
  return Full(12, [&](unsigned) { return random(); });
}

// A character generator's glyph table, 256 characters of 16 rows of 8
// pixels, built the way such fonts are drawn: letters from strokes on a
// grid with two-pixel verticals, digits from seven segments, accented
// letters, line-drawing and shade characters that run to the cell's edges.
class FontMaker {
 public:
  Image Make() {
    Image image(4096);
    for (unsigned c = 0; c < 256; ++c) {
      Glyph g = GlyphOf(c);
      for (unsigned row = 0; row < 16; ++row) image[c * 16 + row] = g[row];
    }
    return image;
  }

 private:
  using Glyph = std::vector<std::uint8_t>;

  static void Set(Glyph& g, int x, int y) {
    if (x >= 0 && x < 8 && y >= 0 && y < 16)
      g[static_cast<unsigned>(y)] |= static_cast<std::uint8_t>(0x80 >> x);
  }
  static void HLine(Glyph& g, int x0, int x1, int y) {
    for (int x = x0; x <= x1; ++x) Set(g, x, y);
  }
  static void VLine(Glyph& g, int x, int y0, int y1) {
    for (int y = y0; y <= y1; ++y) {
      Set(g, x, y);
      Set(g, x + 1, y);
    }
  }
  static void Diagonal(Glyph& g, int x0, int y0, int x1, int y1) {
    int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    for (int i = 0; i <= steps; ++i) {
      int x = x0 + (x1 - x0) * i / std::max(steps, 1);
      int y = y0 + (y1 - y0) * i / std::max(steps, 1);
      Set(g, x, y);
    }
  }

  // Strokes of a letter in the box from column 1 to 6, rows top to 12.
  Glyph Letter(int top) {
    Glyph g(16, 0);
    const int mid = (top + 12) / 2;
    unsigned strokes = 0;
    while (std::popcount(strokes) < 3) strokes = random_() & 0x3FF;
    if (strokes & 0x001) HLine(g, 1, 6, top);
    if (strokes & 0x002) HLine(g, 1, 6, mid);
    if (strokes & 0x004) HLine(g, 1, 6, 12);
    if (strokes & 0x008) VLine(g, 1, top, mid);
    if (strokes & 0x010) VLine(g, 1, mid, 12);
    if (strokes & 0x020) VLine(g, 5, top, mid);
    if (strokes & 0x040) VLine(g, 5, mid, 12);
    if (strokes & 0x080) VLine(g, 3, top, 12);
    if (strokes & 0x100) Diagonal(g, 1, top, 5, mid);
    if (strokes & 0x200) Diagonal(g, 5, mid, 1, 12);
    if (random_() % 5 == 0) VLine(g, random_() % 2 ? 1 : 5, 13, 14);  // a descender
    return g;
  }

  Glyph Digit(unsigned d) {
    static const std::uint8_t kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    Glyph g(16, 0);
    const unsigned s = kSegments[d];
    if (s & 0x01) HLine(g, 1, 6, 2);
    if (s & 0x02) VLine(g, 5, 2, 7);
    if (s & 0x04) VLine(g, 5, 7, 12);
    if (s & 0x08) HLine(g, 1, 6, 12);
    if (s & 0x10) VLine(g, 1, 7, 12);
    if (s & 0x20) VLine(g, 1, 2, 7);
    if (s & 0x40) HLine(g, 1, 6, 7);
    return g;
  }

  // Lines from the cell's centre to the edges it names, single or double.
  Glyph LineDrawing(unsigned c) {
    Glyph g(16, 0);
    const unsigned edges = (c * 7 + 3) % 15 + 1;  // up, down, left, right
    const bool twin = c % 3 == 0;
    for (int offset : twin ? std::vector<int>{-1, 2} : std::vector<int>{0}) {
      if (edges & 1) VLine(g, 3 + offset, 0, 7);
      if (edges & 2) VLine(g, 3 + offset, 7, 15);
      if (edges & 4) HLine(g, 0, 4, 7 + offset);
      if (edges & 8) HLine(g, 3, 7, 7 + offset);
    }
    return g;
  }

  Glyph Shade(unsigned level) {
    static const std::uint8_t kEven[3] = {0x88, 0xAA, 0xDD};
    static const std::uint8_t kOdd[3] = {0x22, 0x55, 0x77};
    Glyph g(16, 0);
    for (unsigned row = 0; row < 16; ++row) g[row] = row % 2 ? kOdd[level] : kEven[level];
    return g;
  }

  Glyph GlyphOf(unsigned c) {
    if (c == 32 || c == 0 || c == 255) return Glyph(16, 0);
    if (c >= '0' && c <= '9') return Digit(c - '0');
    if (c >= 'a' && c <= 'z') return Letter(5);
    if (c >= 176 && c <= 178) return Shade(c - 176);
    if (c == 219) return Glyph(16, 0xFF);
    if (c == 220) return Glyph{0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    if (c == 223) return Glyph{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0};
    if (c >= 179 && c <= 218) return LineDrawing(c);
    if (c >= 128 && c < 176) {  // a letter with an accent above it
      Glyph g = Letter(c % 2 ? 3 : 5);
      int x = 2 + static_cast<int>(random_() % 3);
      Set(g, x, 1);
      Set(g, x + 1, c % 4 < 2 ? 0 : 1);
      return g;
    }
    return Letter(2);  // capitals, punctuation, control pictures, the rest
  }

  std::mt19937 random_{7};
};

Image Font() { return FontMaker().Make(); }

// The two low decimal digits of the address in BCD, as a display
// counter's PROM holds them.
Image Counter() {
  return Full(12, [](unsigned a) { return (a % 100 / 10) << 4 | a % 10; });
}

Image Sine() {
  return Full(12, [](unsigned a) { return std::floor(127.5 + 127.5 * std::sin(2 * M_PI * a / 4096)); });
}

Image Squares() {
  return Full(12, [](unsigned a) { return a * a >> 16; });
}

// A 6 x 6 bit multiplier's upper eight product bits.
Image Multiplier() {
  return Full(12, [](unsigned a) { return (a >> 6) * (a & 63) >> 4; });
}

// Every bit a function of the address's count of ones, and in some
// weight classes half the addresses, chosen at random, left undefined.
Image Symmetric(unsigned seed) {
  std::mt19937 random(seed);
  std::uint8_t byte[9];
  bool half[9];
  for (unsigned w = 0; w <= 8; ++w) {
    byte[w] = static_cast<std::uint8_t>(random());
    half[w] = w >= 1 && w <= 7 && random() % 3 == 0;
  }
  half[1 + seed % 7] = true;
  Image image = Full(8, [&](unsigned a) { return byte[std::popcount(a)]; });
  for (unsigned w = 1; w <= 7; ++w) {
    if (!half[w]) continue;
    std::vector<unsigned> members;
    for (unsigned a = 0; a < 256; ++a) {
      if (static_cast<unsigned>(std::popcount(a)) == w) members.push_back(a);
    }
    for (std::size_t left = members.size() / 2; left > 0; --left) {  // a partial shuffle
      std::size_t pick = random() % members.size();
      image[members[pick]].reset();
      members.erase(members.begin() + static_cast<std::ptrdiff_t>(pick));
    }
  }
  return image;
}

// 243 bytes of plain ASCII text, as a raw dump.
Image TextWindow() {
  const std::string text =
      "The old board held a small PROM that decoded the address bus into chip selects\r\n"
      "and a few strobes. Nobody had the source any more, so the table was read out,\r\n"
      "turned into equations and programmed into a logic device of the same footprint,\r\n"
      "which has run ever since.\r\n";
  if (text.size() < 243) throw std::logic_error("text window too short");
  Image image(256);
  for (unsigned a = 0; a < 243; ++a) image[a] = static_cast<std::uint8_t>(text[a]);
  return image;
}

// Of the symmetric tables, seed 1 is a typical one; 2, 4 and 19 were the
// slowest of the first forty seeds for -m when they were chosen.
std::vector<Prom> Proms() {
  return {{"FONT", support::FixtureImage("FONT.HEX")},
          {"TRUE", support::FixtureImage("TRUE.HEX")},
          {"RANDOM", RandomBytes()},
          {"SPARSE", support::SparseImage()},
          {"CHARGEN", Font()},
          {"COUNTER", Counter()},
          {"SINE", Sine()},
          {"SQUARES", Squares()},
          {"MULT", Multiplier()},
          {"SYM1", Symmetric(1)},
          {"SYM2", Symmetric(2)},
          {"SYM4", Symmetric(4)},
          {"SYM19", Symmetric(19)},
          {"TEXT", TextWindow(), true}};
}

std::string FileOf(const Prom& p) { return p.name + (p.raw ? ".BIN" : ".HEX"); }

std::string Raw(const Image& image) {
  std::string bytes;
  for (const auto& entry : image) {
    if (!entry) break;
    bytes += static_cast<char>(*entry);
  }
  return bytes;
}

// The image as the program reads the file: the reader decides the address
// lines from the highest defined address, the raw reader from the size.
Image AsRead(const std::filesystem::path& dir, const Prom& p) {
  const std::string text = support::Slurp(dir / FileOf(p));
  if (!p.raw) return support::ImageOfHex(text);
  std::size_t size = 1;
  while (size < text.size()) size *= 2;
  Image image(size);
  for (std::size_t a = 0; a < text.size(); ++a) image[a] = static_cast<std::uint8_t>(text[a]);
  return image;
}

std::string PlaName(const std::string& name, unsigned bit, bool on) {
  return name + ".D" + std::to_string(bit) + (on ? ".on" : ".off");
}

unsigned Lines(const Image& image) { return static_cast<unsigned>(std::countr_zero(image.size())); }

// Input columns from the highest address line down to A0.
std::string Inputs(unsigned address, unsigned lines) {
  std::string text;
  for (unsigned line = lines; line-- > 0;) text += (address >> line) & 1 ? '1' : '0';
  return text;
}

std::string Pla(const Image& image, unsigned bit, bool on) {
  const unsigned lines = Lines(image);
  std::ostringstream pla;
  pla << ".i " << lines << "\n.o 1\n.type fr\n";
  for (unsigned a = 0; a < image.size(); ++a) {
    if (!image[a]) continue;
    const bool one = ((*image[a] >> bit) & 1) != 0;
    pla << Inputs(a, lines) << (one == on ? " 1\n" : " 0\n");
  }
  pla << ".e\n";
  return pla.str();
}

int Write(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir / "pla");
  std::ostringstream list;
  for (const Prom& p : Proms()) {
    if (p.name == "FONT" || p.name == "TRUE") {
      std::filesystem::copy_file(std::string(VESKA_FIXTURES) + "/producers/" + FileOf(p), dir / FileOf(p),
                                 std::filesystem::copy_options::overwrite_existing);
    } else {
      support::Spit(dir / FileOf(p), p.raw ? Raw(p.image) : support::HexFor(p.image));
    }
    const Image image = AsRead(dir, p);
    list << p.name << ' ' << FileOf(p) << ' ' << Lines(image) << '\n';
    for (unsigned bit = 0; bit < 8; ++bit) {
      for (bool on : {true, false})
        support::Spit(dir / "pla" / (PlaName(p.name, bit, on) + ".pla"), Pla(image, bit, on));
    }
  }
  support::Spit(dir / "proms.txt", list.str());
  return 0;
}

struct Fault : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The cubes of the heuristic's cover of one sense, held against every
// defined address: each ON point inside a cube, each other one outside.
unsigned CheckCover(const Image& image, unsigned bit, bool on, const std::string& text,
                    const std::string& what) {
  const unsigned lines = Lines(image);
  std::vector<std::string> cubes;
  std::istringstream in(text);
  std::string line;
  bool ended = false;
  long declared = -1;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    if (line[0] == '.') {
      if (line.rfind(".e", 0) == 0) ended = true;
      if (line.rfind(".p ", 0) == 0) declared = std::stol(line.substr(3));
      continue;
    }
    std::istringstream fields(line);
    std::string cube, out;
    fields >> cube >> out;
    if (cube.size() != lines || out != "1") throw Fault(what + ": unexpected line: " + line);
    cubes.push_back(cube);
  }
  if (!ended) throw Fault(what + ": output ends without .e");
  if (declared != static_cast<long>(cubes.size())) throw Fault(what + ": .p does not match its cubes");
  for (unsigned a = 0; a < image.size(); ++a) {
    if (!image[a]) continue;
    const std::string point = Inputs(a, lines);
    bool covered = false;
    for (const std::string& cube : cubes) {
      bool inside = true;
      for (unsigned i = 0; i < lines && inside; ++i) inside = cube[i] == '-' || cube[i] == point[i];
      if (inside) {
        covered = true;
        break;
      }
    }
    const bool one = ((*image[a] >> bit) & 1) != 0;
    if (covered != (one == on)) throw Fault(what + ": wrong at address " + std::to_string(a));
  }
  return static_cast<unsigned>(cubes.size());
}

int Check(const std::filesystem::path& dir, const std::string& name) {
  for (const Prom& p : Proms()) {
    if (p.name != name) continue;
    const Image image = AsRead(dir, p);
    unsigned heuristic = 0;
    for (unsigned bit = 0; bit < 8; ++bit) {
      unsigned best = ~0u;
      for (bool on : {true, false}) {
        const std::string out = PlaName(name, bit, on) + ".out";
        best = std::min(best, CheckCover(image, bit, on, support::Slurp(dir / "out" / out), out));
      }
      heuristic += best;
    }
    const std::string pld = support::Slurp(dir / "run" / (name + ".PLD"));
    if (std::string fault = evaluator::Check(image, pld, support::Slurp(dir / "run" / (name + ".SI")));
        !fault.empty())
      throw Fault(name + ".PLD: " + fault);
    unsigned veska = 0;
    for (const auto& equation : evaluator::ParsePld(pld))
      veska += static_cast<unsigned>(equation.terms.size());
    std::printf("%u %u\n", heuristic, veska);
    return 0;
  }
  throw Fault("no PROM named " + name);
}

}  // namespace

int main(int argc, char* argv[]) {
  try {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "write" && argc == 3) return Write(argv[2]);
    if (command == "check" && argc == 4) return Check(argv[2], argv[3]);
    std::fprintf(stderr, "usage: %s write DIR | check DIR NAME\n", argv[0]);
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
