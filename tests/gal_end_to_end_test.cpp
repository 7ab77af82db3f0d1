// `veska -g DEVICE NAME` as the user meets it, judged by readers written
// apart from the program: the fuse map in NAME.JED, read and simulated from
// its fuses alone, must give the PROM's data bit at every defined address;
// NAME.GAL must give the same truth table as the fuse map; and a PROM that
// does not fit must end with 110 and leave neither file.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <regex>
#include <set>
#include <sstream>

#include "evaluator.h"
#include "gal_source.h"
#include "jedec_reader.h"
#include "support.h"
#include "sweep.h"

namespace {

using support::Image;
namespace fs = std::filesystem;

// ---- The devices as the program documents its pins. ----

struct DeviceCase {
  const char* option;  // spelled in the different ways the option takes
  jedec::Device device;
  unsigned inputs;                     // address lines the device takes
  std::vector<unsigned> address_pins;  // of A0, A1, ...
  std::vector<unsigned> data_pins;     // of D0..D7 in the default pinout
};

const DeviceCase kDevices[] = {
    {"16V8", jedec::Device::G16V8, 10, {1, 2, 3, 4, 5, 6, 7, 8, 9, 11}, {12, 13, 14, 15, 16, 17, 18, 19}},
    {"gal20v8",
     jedec::Device::G20V8,
     12,
     {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13},
     {15, 16, 17, 18, 19, 20, 21, 22}},
    {"GAL22v10",
     jedec::Device::G22V10,
     12,
     {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13},
     {15, 16, 17, 18, 19, 20, 21, 22}},
};

// The 22V10's cells ranked by their term rows, most first, ties by lower pin.
const unsigned k22V10Ranked[] = {18, 19, 17, 20, 16, 21, 15, 22, 14, 23};

unsigned Capacity(jedec::Device device, unsigned pin) {
  if (device != jedec::Device::G22V10) return 8;
  const unsigned rows[] = {8, 10, 12, 14, 16, 16, 14, 12, 10, 8};  // pins 14..23
  return rows[pin - 14];
}

// The pin of each address line some cover in `read` reads: its own, or
// for a line the device has no pin for, the own pin of the next line no
// cover reads, in line order. None where some line is left without one.
std::optional<std::vector<unsigned>> LinePins(const DeviceCase& device, unsigned lines, unsigned read) {
  std::vector<unsigned> pins(lines, 0), lent;
  for (unsigned k = 0; k < lines && k < device.inputs; ++k)
    if ((read >> k & 1u) == 0) lent.push_back(device.address_pins[k]);
  std::size_t next = 0;
  for (unsigned k = 0; k < lines; ++k) {
    if ((read >> k & 1u) == 0) continue;
    if (k < device.inputs) {
      pins[k] = device.address_pins[k];
    } else if (next < lent.size()) {
      pins[k] = lent[next++];
    } else {
      return std::nullopt;
    }
  }
  return pins;
}

// ---- PROMs. ----

enum class Expect { kFits, kDoesNotFit, kEither };

struct Prom {
  std::string kind;
  Image image;
  Expect expect;
};

using support::FullImage;

// Fits whenever the lines do: every data bit has a cover of one term.
Expect OneTermEach(unsigned lines, const DeviceCase& device) {
  return lines <= device.inputs ? Expect::kFits : Expect::kDoesNotFit;
}

std::vector<Prom> Proms(const DeviceCase& device, std::mt19937& random) {
  std::vector<Prom> proms;
  auto add = [&](std::string kind, Image image, Expect expect) {
    proms.push_back({std::move(kind), std::move(image), expect});
  };
  bool eight_terms = device.device != jedec::Device::G22V10;

  add("a single byte", Image{std::uint8_t(random())}, Expect::kFits);
  for (unsigned lines = 1; lines <= 5; ++lines) {
    for (int round = 0; round < (lines < 3 ? 2 : 8); ++round) {
      // Up to 4 lines every bit has a cover of at most 8 terms.
      add("random full, " + std::to_string(lines) + " lines", FullImage(lines, [&](unsigned) { return random(); }),
          lines <= 4 ? Expect::kFits : Expect::kEither);
    }
  }
  for (int round = 0; round < 6; ++round) {
    unsigned lines = 3 + random() % 3;
    Image image = FullImage(lines, [&](unsigned) { return random(); });
    for (std::size_t a = 0; a + 1 < image.size(); ++a) {
      if (random() % 3 == 0) image[a].reset();
    }
    add("random with holes, " + std::to_string(lines) + " lines", image,
        lines <= 4 ? Expect::kFits : Expect::kEither);
  }
  for (unsigned lines = 3; lines <= 12; ++lines) {
    unsigned points[8];
    for (unsigned& p : points) p = random() % (1u << lines);
    add("decoder of 8 addresses, " + std::to_string(lines) + " lines",
        FullImage(lines,
             [&](unsigned a) {
               unsigned byte = 0;
               for (unsigned i = 0; i < 8; ++i) byte |= (a == points[i] ? 1u : 0u) << i;
               return byte;
             }),
        OneTermEach(lines, device));
    // Only the top three lines are read: the others' pins take the lines
    // above the device's own.
    add("address map, " + std::to_string(lines) + " lines",
        FullImage(lines, [&](unsigned a) { return 1u << (a >> (lines - 3)); }), Expect::kFits);
    unsigned shift = random() % lines;
    // The lines below `shift` are read by no cover and need no pin.
    const unsigned shifted = ((1u << lines) - 1) & (0xFFu << shift);
    add("address lines as data, " + std::to_string(lines) + " lines",
        FullImage(lines, [&](unsigned a) { return a >> shift; }),
        !LinePins(device, lines, shifted) ? Expect::kDoesNotFit : Expect::kFits);
    unsigned start = random() % 256;
    // Only A0 to A7 count: the lines above need no pin.
    add("counter, " + std::to_string(lines) + " lines", FullImage(lines, [&](unsigned a) { return a + start; }),
        Expect::kEither);
    // Chip selects over ranges of the address space.
    unsigned bounds[9];
    for (unsigned& b : bounds) b = random() % (1u << lines);
    std::sort(std::begin(bounds), std::end(bounds));
    add("range decoder, " + std::to_string(lines) + " lines",
        FullImage(lines,
             [&](unsigned a) {
               unsigned byte = 0;
               for (unsigned i = 0; i < 8; ++i) byte |= (a >= bounds[i] && a < bounds[i + 1] ? 1u : 0u) << i;
               return byte;
             }),
        lines > device.inputs ? Expect::kDoesNotFit : Expect::kEither);
  }
  for (unsigned lines = 6; lines <= 12; ++lines) {
    for (int round = 0; round < 3; ++round) {
      Image image(std::size_t{1} << lines);
      unsigned defined = 2 + random() % 24;
      for (unsigned i = 0; i < defined; ++i) image[random() % image.size()] = std::uint8_t(random());
      image[(image.size() / 2) + random() % (image.size() / 2)] = std::uint8_t(random());  // keeps `lines`
      add("sparse, " + std::to_string(defined) + " bytes in " + std::to_string(lines) + " lines", image,
          Expect::kEither);  // a cover may leave the highest line out
    }
  }
  // Parity of 5 lines takes 16 terms in either form, of 6 lines 32: a
  // 22V10 holds two outputs of 16, the 16V8 and 20V8 none.
  for (unsigned bits = 1; bits <= 3; ++bits) {
    unsigned constant = random() & 0xFF;
    add("parity of 5 lines on " + std::to_string(bits) + " bits",
        FullImage(5,
             [&](unsigned a) {
               unsigned mask = (1u << bits) - 1;
               return (std::popcount(a) & 1 ? mask : 0u) | (constant & ~mask);
             }),
        eight_terms || bits > 2 ? Expect::kDoesNotFit : Expect::kFits);
  }
  for (unsigned lines = 6; lines <= 8; ++lines) {
    unsigned mask = 1u << (random() % 8);
    add("parity of " + std::to_string(lines) + " lines on one bit",
        FullImage(lines, [&](unsigned a) { return (std::popcount(a) & 1 ? mask : 0u) | (a & ~mask & 0xFF); }),
        Expect::kDoesNotFit);
    add("random full, " + std::to_string(lines) + " lines", FullImage(lines, [&](unsigned) { return random(); }),
        Expect::kEither);
  }
  return proms;
}

// ---- Checks. ----

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Term rows a data bit takes, from the equation the PLD Design File gives it.
unsigned RowsOf(const evaluator::Equation& equation) {
  if (equation.terms.empty()) return equation.complemented ? 1 : 0;  // VCC or GND
  return static_cast<unsigned>(equation.terms.size());
}

// Where covers taking these rows go, and whether they fit: the default
// pinout where it fits; otherwise, on the 22V10, the largest covers on
// its largest cells, ties by the lower bit; where neither fits, the
// default pinout shows what is over.
struct DataPlacement {
  std::array<unsigned, 8> pins{};
  bool fits = false;
};

DataPlacement ExpectedData(const DeviceCase& device, const std::array<unsigned, 8>& rows) {
  DataPlacement d{{}, true};
  for (unsigned bit = 0; bit < 8; ++bit) {
    d.pins[bit] = device.data_pins[bit];
    d.fits &= rows[bit] <= Capacity(device.device, d.pins[bit]);
  }
  if (d.fits || device.device != jedec::Device::G22V10) return d;
  std::array<unsigned, 8> bits{0, 1, 2, 3, 4, 5, 6, 7};
  std::stable_sort(bits.begin(), bits.end(), [&](unsigned a, unsigned b) { return rows[a] > rows[b]; });
  DataPlacement moved{{}, true};
  for (unsigned i = 0; i < 8; ++i) {
    moved.pins[bits[i]] = k22V10Ranked[i];
    moved.fits &= rows[bits[i]] <= Capacity(device.device, k22V10Ranked[i]);
  }
  return moved.fits ? moved : d;
}

// The address lines some equation of NAME.PLD reads.
unsigned LinesRead(const std::vector<evaluator::Equation>& pld) {
  unsigned used = 0;
  for (const evaluator::Equation& eq : pld)
    for (const auto& term : eq.terms)
      for (const auto& lit : term) used |= 1u << lit.line;
  return used;
}

std::vector<jedec::Literal> Sorted(std::vector<jedec::Literal> literals) {
  std::sort(literals.begin(), literals.end(), [](const auto& a, const auto& b) {
    return a.pin != b.pin ? a.pin < b.pin : a.positive < b.positive;
  });
  return literals;
}

using Term = std::vector<std::pair<unsigned, bool>>;  // (address line, positive), sorted

// The fuse map and the source of a conversion that fits, against each
// other and against the PROM.
void CheckFitting(const DeviceCase& device, const std::string& name, const Image& image, unsigned lines,
                  const std::vector<evaluator::Equation>& pld, const std::array<unsigned, 8>& report_pins,
                  const std::string& gal_text, const std::string& jed_text) {
  // NAME.JED alone.
  for (std::size_t i = 0; i < jed_text.size(); ++i) {
    if (jed_text[i] == '\n') {
      ASSERT_TRUE(i > 0 && jed_text[i - 1] == '\r') << "NAME.JED: a line end without CR";
    }
  }
  jedec::FuseMap map = jedec::ReadJedec(jed_text);
  EXPECT_EQ(map.device, device.device);
  EXPECT_TRUE(map.FuseChecksumVerifies())
      << "C field " << map.fuse_checksum_field.value_or(0x10000) << ", fuses give " << map.fuse_checksum;
  EXPECT_TRUE(map.TransmissionChecksumVerifies())
      << "written " << map.transmission_field << ", bytes give " << map.transmission_checksum;
  EXPECT_EQ(map.pin_field, jedec::PinCount(device.device));
  EXPECT_EQ(map.security, false);
  EXPECT_FALSE(map.default_fuse);
  std::string header = Upper(map.header);
  EXPECT_NE(header.find("VESKA"), std::string::npos) << map.header;
  EXPECT_NE(header.find(std::string(jedec::DeviceName(device.device)).substr(3)), std::string::npos)
      << map.header;
  EXPECT_NE(header.find(Upper(name)), std::string::npos) << map.header;
  EXPECT_EQ(jedec::Signature(map), name.substr(0, 8));
  jedec::Simulator simulator(map);

  // NAME.GAL: its pins in the documented places.
  galsource::Source source = galsource::ReadSource(gal_text);
  EXPECT_EQ(source.device, jedec::DeviceName(device.device));
  EXPECT_EQ(source.signature, name.substr(0, 8));
  ASSERT_EQ(source.pins.size(), jedec::PinCount(device.device) + 1);
  std::set<unsigned> named;
  const unsigned used = LinesRead(pld);
  const std::optional<std::vector<unsigned>> pins_of_lines = LinePins(device, lines, used);
  ASSERT_TRUE(pins_of_lines.has_value());
  const std::vector<unsigned>& line_pins = *pins_of_lines;
  for (unsigned k = 0; k < 12; ++k) {
    unsigned pin = source.PinOf("A" + std::to_string(k));
    if (k < lines && (used >> k & 1u) != 0) {
      EXPECT_EQ(pin, line_pins[k]) << "A" << k;
      named.insert(pin);
    } else {
      EXPECT_EQ(pin, 0u) << "A" << k << " of a PROM of " << lines << " lines, read by no cover";
    }
  }
  std::array<unsigned, 8> data_pin{};
  for (unsigned bit = 0; bit < 8; ++bit) {
    data_pin[bit] = source.PinOf("D" + std::to_string(bit));
    ASSERT_NE(simulator.CellAt(data_pin[bit]), nullptr) << "D" << bit << " is on pin " << data_pin[bit];
    EXPECT_EQ(data_pin[bit], report_pins[bit]) << "D" << bit << ": the pin of NAME.GAL and of the console";
    named.insert(data_pin[bit]);
  }
  for (unsigned pin = 1; pin < source.pins.size(); ++pin) {
    const std::string& n = source.pins[pin];
    if (!named.count(pin) && n != "GND" && n != "VCC") {
      EXPECT_EQ(n, "NC") << "pin " << pin;
    }
  }

  // The equations: one per data bit, the covers of NAME.PLD, and the terms
  // in the rows of the cell in their order.
  ASSERT_EQ(source.equations.size(), 8u);
  std::array<const galsource::Equation*, 8> equation{};
  for (const galsource::Equation& eq : source.equations) {
    for (unsigned bit = 0; bit < 8; ++bit) {
      if (eq.output == "D" + std::to_string(bit)) equation[bit] = &eq;
    }
  }
  std::array<unsigned, 8> rows{};
  for (unsigned bit = 0; bit < 8; ++bit) {
    ASSERT_NE(equation[bit], nullptr) << "no equation for D" << bit;
    const galsource::Equation& eq = *equation[bit];
    rows[bit] = static_cast<unsigned>(eq.terms.size());
    EXPECT_EQ(rows[bit], RowsOf(pld[bit])) << "D" << bit << ": terms of NAME.GAL and of NAME.PLD";
    if (!pld[bit].terms.empty()) {
      EXPECT_EQ(eq.active_low, pld[bit].complemented) << "D" << bit;
      std::multiset<Term> from_gal, from_pld;
      for (const auto& term : eq.terms) {
        Term t;
        for (const auto& lit : term) t.emplace_back(std::stoul(lit.name.substr(1)), lit.positive);
        std::sort(t.begin(), t.end());
        from_gal.insert(t);
      }
      for (const auto& term : pld[bit].terms) {
        Term t;
        for (const auto& lit : term) t.emplace_back(lit.line, lit.positive);
        std::sort(t.begin(), t.end());
        from_pld.insert(t);
      }
      EXPECT_EQ(from_gal, from_pld) << "D" << bit << ": the terms of NAME.GAL and of NAME.PLD";
    }
    for (const auto& term : eq.terms) {
      for (const auto& lit : term) EXPECT_EQ(lit.name[0], 'A') << "D" << bit << " reads " << lit.name;
    }

    const jedec::Cell& cell = *simulator.CellAt(data_pin[bit]);
    ASSERT_TRUE(cell.role == jedec::Cell::Role::kOutput) << "D" << bit << ": its cell drives no pin";
    EXPECT_EQ(cell.active_high, !eq.active_low) << "D" << bit;
    ASSERT_EQ(cell.terms.size(), Capacity(device.device, cell.pin)) << "D" << bit;
    ASSERT_LE(eq.terms.size(), cell.terms.size()) << "D" << bit;
    for (std::size_t r = 0; r < cell.terms.size(); ++r) {
      const jedec::Term& row = cell.terms[r];
      if (r < eq.terms.size()) {
        std::vector<jedec::Literal> expected;
        for (const auto& lit : eq.terms[r]) expected.push_back({source.PinOf(lit.name), lit.positive});
        EXPECT_FALSE(row.never) << "D" << bit << ", row " << row.row;
        EXPECT_EQ(Sorted(row.literals), Sorted(expected)) << "D" << bit << ", row " << row.row;
      } else {
        EXPECT_TRUE(row.all_connected) << "D" << bit << ": row " << row.row << " holds no term";
      }
    }
    if (device.device == jedec::Device::G22V10) {
      EXPECT_TRUE(cell.type_bit) << "D" << bit << ": combinational";
      ASSERT_TRUE(cell.enable.has_value());
      EXPECT_TRUE(!cell.enable->never && cell.enable->literals.empty()) << "D" << bit << ": always driven";
    } else {
      EXPECT_FALSE(cell.type_bit) << "D" << bit;
    }
  }
  if (device.device == jedec::Device::G22V10) {
    // The two cells left over unused: every row connected, S0 and S1 0.
    unsigned columns = jedec::ColumnCount(device.device);
    for (unsigned pin = 14; pin <= 23; ++pin) {
      if (std::find(data_pin.begin(), data_pin.end(), pin) != data_pin.end()) continue;
      const jedec::Cell& cell = *simulator.CellAt(pin);
      EXPECT_TRUE(cell.role == jedec::Cell::Role::kInput) << "unused pin " << pin << " is driven";
      EXPECT_FALSE(cell.type_bit) << "pin " << pin;
      EXPECT_FALSE(cell.active_high) << "pin " << pin;
      bool connected = true;
      for (unsigned f = cell.first_row * columns; f < (cell.last_row + 1) * columns; ++f)
        connected &= !map.fuses[f];
      EXPECT_TRUE(connected) << "unused pin " << pin;
    }
    bool connected = true;  // the AR and SP rows
    for (unsigned c = 0; c < columns; ++c) connected &= !map.fuses[c] && !map.fuses[131 * columns + c];
    EXPECT_TRUE(connected) << "AR and SP";
  }
  ASSERT_FALSE(::testing::Test::HasFatalFailure());

  // Every address: the simulated pins, the PROM and the source.
  std::string first_fault;
  unsigned faults = 0;
  for (unsigned a = 0; a < (1u << lines); ++a) {
    jedec::Levels in;
    std::map<std::string, bool> names;
    for (unsigned k = 0; k < lines; ++k) {
      if ((used >> k & 1u) != 0) in[line_pins[k]] = (a >> k) & 1;  // the others have no pin
      names["A" + std::to_string(k)] = (a >> k) & 1;
    }
    jedec::Levels out = simulator.Evaluate(in);
    std::map<std::string, bool> from_source = galsource::Evaluate(source, names);
    for (unsigned bit = 0; bit < 8; ++bit) {
      std::optional<bool> pin = out[data_pin[bit]];
      std::string fault;
      if (!pin) {
        fault = "not driven";
      } else if (image[a] && *pin != (((*image[a] >> bit) & 1) != 0)) {
        fault = "the fuse map gives " + std::to_string(*pin) + ", the PROM " +
                std::to_string((*image[a] >> bit) & 1);
      } else if (from_source.at("D" + std::to_string(bit)) != *pin) {
        fault = "NAME.GAL gives " + std::to_string(from_source.at("D" + std::to_string(bit))) +
                ", the fuse map " + std::to_string(*pin);
      }
      if (!fault.empty() && faults++ == 0)
        first_fault = "D" + std::to_string(bit) + " at address " + std::to_string(a) + ": " + fault;
    }
  }
  EXPECT_EQ(faults, 0u) << first_fault;
}

// The per-output lines of the console report: pin, terms, cell, fit.
struct ReportLine {
  unsigned pin = 0;
  bool bound = false;  // terms is only a bound: the search stopped short
  unsigned terms = 0;
  unsigned cell = 0;
  std::string fits;
};

// The most data bits that fit cells of the 22V10 at once, by augmenting
// paths over every bit and cell.
unsigned MostThatFit(const std::array<unsigned, 8>& rows) {
  std::array<int, 24> holder;
  holder.fill(-1);
  auto place = [&](auto& self, unsigned bit, std::array<bool, 24>& seen) -> bool {
    for (unsigned pin = 14; pin <= 23; ++pin) {
      if (seen[pin] || Capacity(jedec::Device::G22V10, pin) < rows[bit]) continue;
      seen[pin] = true;
      if (holder[pin] < 0 || self(self, static_cast<unsigned>(holder[pin]), seen)) {
        holder[pin] = static_cast<int>(bit);
        return true;
      }
    }
    return false;
  };
  unsigned fitted = 0;
  for (unsigned bit = 0; bit < 8; ++bit) {
    std::array<bool, 24> seen{};
    fitted += place(place, bit, seen) ? 1u : 0u;
  }
  return fitted;
}

// A refused 22V10: each bit on a cell of its own, as many fitting as can,
// and each that does not on the largest cell that neither a fitting bit
// nor a larger cover holds.
void CheckNearestMiss(const std::array<std::optional<ReportLine>, 8>& report,
                      const std::array<unsigned, 8>& rows) {
  std::map<unsigned, unsigned> held;  // pin: bit
  unsigned fitted = 0;
  for (unsigned bit = 0; bit < 8; ++bit) {
    if (!report[bit]) return;
    EXPECT_TRUE(held.emplace(report[bit]->pin, bit).second) << "pin " << report[bit]->pin << " twice";
    fitted += report[bit]->fits == "yes" ? 1u : 0u;
  }
  EXPECT_EQ(fitted, MostThatFit(rows));
  for (unsigned bit = 0; bit < 8; ++bit) {
    if (report[bit]->fits == "yes") continue;
    for (unsigned pin = 14; pin <= 23; ++pin) {
      if (Capacity(jedec::Device::G22V10, pin) <= report[bit]->cell) continue;
      auto it = held.find(pin);
      EXPECT_TRUE(it != held.end() && (report[it->second]->fits == "yes" || rows[it->second] >= rows[bit]))
          << "D" << bit << " on a cell of " << report[bit]->cell << " while pin " << pin << " holds more";
    }
  }
}

// Checks the console's pin map and fit column against the covers of
// NAME.PLD and the documented placement; returns the pin of each bit.
std::array<unsigned, 8> CheckReport(const DeviceCase& device, const std::string& out, unsigned lines,
                                    const std::vector<evaluator::Equation>& pld,
                                    const std::array<unsigned, 8>& rows) {
  std::array<unsigned, 8> pins{};
  std::array<std::optional<ReportLine>, 8> report;
  std::array<std::optional<std::string>, 12> address;  // the pin, or why there is none
  const std::regex output_line(
      R"(^ D([0-7]) +(\d+) +D[0-7] +(>= )?(\d+) +.+? +(\d+) +(yes|no, \d+ over|no, over by at least \d+)$)");
  const std::regex address_line(R"(^ A(\d+) +(\d+ +A\d+|not used|no pin left)$)");
  const std::string heading = std::string(" ") + jedec::DeviceName(device.device) + ", ";
  bool headed = false;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_match(line, m, output_line)) {
      unsigned bit = static_cast<unsigned>(std::stoul(m[1]));
      EXPECT_FALSE(report[bit].has_value()) << "D" << bit << " twice in the report";
      report[bit] =
          ReportLine{static_cast<unsigned>(std::stoul(m[2])), m[3].matched,
                     static_cast<unsigned>(std::stoul(m[4])), static_cast<unsigned>(std::stoul(m[5])), m[6]};
    } else if (std::regex_match(line, m, address_line)) {
      const unsigned k = static_cast<unsigned>(std::stoul(m[1]));
      if (k >= 12) {
        ADD_FAILURE() << line;
        continue;
      }
      EXPECT_FALSE(address[k].has_value()) << "A" << k << " twice in the report";
      address[k] = m[2];
    } else if (line.starts_with(heading)) {
      headed = true;
    }
  }
  EXPECT_TRUE(headed) << out;
  const unsigned used = LinesRead(pld);
  for (unsigned k = 0; k < 12; ++k) {
    if (k >= lines) {
      EXPECT_FALSE(address[k].has_value()) << "A" << k << " of a PROM of " << lines << " lines";
      continue;
    }
    if (!address[k]) {
      ADD_FAILURE() << "no report line for A" << k << "\n" << out;
      continue;
    }
    const std::optional<std::vector<unsigned>> line_pins = LinePins(device, lines, used);
    if ((used >> k & 1u) == 0) {
      EXPECT_EQ(*address[k], "not used") << "A" << k;
    } else if (k >= device.inputs && !line_pins) {
      EXPECT_EQ(*address[k], "no pin left") << "A" << k;  // every cell holds an output
    } else {
      std::istringstream words(*address[k]);
      unsigned pin = 0;
      std::string name;
      words >> pin >> name;
      EXPECT_EQ(pin, line_pins ? (*line_pins)[k] : device.address_pins[k]) << "A" << k;
      EXPECT_EQ(name, "A" + std::to_string(k));
    }
  }
  const DataPlacement expected = ExpectedData(device, rows);
  for (unsigned bit = 0; bit < 8; ++bit) {
    if (!report[bit]) {
      ADD_FAILURE() << "no report line for D" << bit << "\n" << out;
      continue;
    }
    const ReportLine& r = *report[bit];
    pins[bit] = r.pin;
    // Where nothing fits the 22V10, its cells differ: the nearest miss is
    // checked below as a whole.
    if (expected.fits || device.device != jedec::Device::G22V10) {
      EXPECT_EQ(r.pin, expected.pins[bit]) << "D" << bit;
    }
    if (r.bound) {
      EXPECT_LE(r.terms, pld[bit].terms.size()) << "D" << bit;
      EXPECT_GT(r.terms, r.cell) << "D" << bit;
    } else {
      EXPECT_EQ(r.terms, pld[bit].terms.size()) << "D" << bit;
    }
    EXPECT_EQ(r.cell, Capacity(device.device, r.pin)) << "D" << bit;
    if (r.fits.starts_with("no, over by at least ")) {
      // A bound on every cover of either sense: at most what this cover
      // is over by, and over.
      const unsigned k = static_cast<unsigned>(std::stoul(r.fits.substr(21)));
      EXPECT_GE(k, 1u) << "D" << bit;
      EXPECT_LE(r.cell + k, rows[bit]) << "D" << bit << " takes " << rows[bit] << " rows";
    } else {
      EXPECT_EQ(r.fits, rows[bit] <= r.cell ? "yes" : "no, " + std::to_string(rows[bit] - r.cell) + " over")
          << "D" << bit << " takes " << rows[bit] << " rows";
    }
  }
  if (!expected.fits && device.device == jedec::Device::G22V10) CheckNearestMiss(report, rows);
  return pins;
}

void CheckConversion(const DeviceCase& device, const Prom& prom, const support::TempDir& dir,
                     const std::string& name, unsigned* fitted, unsigned* refused) {
  SCOPED_TRACE(std::string(device.option) + ", " + prom.kind + ", " + name);
  for (const char* ext : {".PLD", ".SI", ".GAL", ".JED"}) fs::remove(dir / (name + ext));
  std::string hex = support::HexFor(prom.image);
  support::Spit(dir / (name + ".HEX"), hex);
  support::RunResult run = support::RunProgram({"-g", device.option, "--one-pass", name}, dir.path());
  unsigned lines = support::LinesFor(prom.image);
  Image image = prom.image;
  image.resize(std::size_t{1} << lines);

  try {
    EXPECT_EQ(run.err, "");
    ASSERT_TRUE(run.status == 0 || run.status == 110) << run.out;
    if (prom.expect == Expect::kFits) {
      EXPECT_EQ(run.status, 0) << run.out;
    }
    if (prom.expect == Expect::kDoesNotFit) {
      EXPECT_EQ(run.status, 110) << run.out;
    }
    std::string pld = support::Slurp(dir / (name + ".PLD"));
    EXPECT_EQ(evaluator::Check(image, pld, support::Slurp(dir / (name + ".SI"))), "");
    std::vector<evaluator::Equation> equations = evaluator::ParsePld(pld);
    ASSERT_EQ(equations.size(), 8u);
    std::array<unsigned, 8> rows{};
    for (unsigned bit = 0; bit < 8; ++bit) rows[bit] = RowsOf(equations[bit]);
    // The program's word on fit is the one its own covers give.
    const unsigned read = LinesRead(equations);
    EXPECT_EQ(run.status == 0, LinePins(device, lines, read) && ExpectedData(device, rows).fits)
        << run.out;
    std::array<unsigned, 8> report_pins = CheckReport(device, run.out, lines, equations, rows);

    if (run.status == 110) {
      ++*refused;
      EXPECT_FALSE(fs::exists(dir / (name + ".GAL")));
      EXPECT_FALSE(fs::exists(dir / (name + ".JED")));
      const std::string ending = " PROM does not fit the GAL device.\n";
      EXPECT_TRUE(run.out.size() >= ending.size() && run.out.ends_with(ending)) << run.out;
    } else {
      ++*fitted;
      CheckFitting(device, name, image, lines, equations, report_pins, support::Slurp(dir / (name + ".GAL")),
                   support::Slurp(dir / (name + ".JED")));
    }
  } catch (const std::exception& e) {
    ADD_FAILURE() << e.what();
  }
  if (::testing::Test::HasFailure()) ADD_FAILURE() << "the PROM File:\n" << hex;
}

void PrintTo(const DeviceCase& device, std::ostream* out) { *out << device.option; }

class GalConversion : public ::testing::TestWithParam<DeviceCase> {};

TEST_P(GalConversion, TheFuseMapAndTheSourceDoWhatThePromDoes) {
  const DeviceCase& device = GetParam();
  std::mt19937 random(20261222u + static_cast<unsigned>(device.device));
  support::TempDir dir;
  unsigned fitted = 0, refused = 0, round = 0;
  // Quick: every fourth PROM, which still takes each kind at sizes from
  // the smallest to the largest (the kinds come in fives, one a line count).
  const unsigned stride = sweep::Size(1u, 4u);
  for (const Prom& prom : Proms(device, random)) {
    if (round++ % stride != 0) continue;
    // Short names and names whose signature is cut to 8 characters.
    std::string name = (round % 2 ? "ROMIMAGE" : "G") + std::to_string(round - 1);
    CheckConversion(device, prom, dir, name, &fitted, &refused);
    if (::testing::Test::HasFailure()) break;  // the first PROM that disagrees is the finding
  }
  // Both outcomes seen, with room to spare.
  EXPECT_GE(fitted, sweep::Size(40u, 20u));
  EXPECT_GE(refused, sweep::Size(3u, 1u));
}

INSTANTIATE_TEST_SUITE_P(Devices, GalConversion, ::testing::ValuesIn(kDevices), [](const auto& info) {
  return std::string(jedec::DeviceName(info.param.device)).substr(3);
});

// ---- A flipped fuse. ----

std::string Hex4(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
  return text;
}

// The JEDEC text with one fuse flipped: its digit in the L field that
// names it, or a new L field before C when F gives it; the transmission
// checksum made right again.
std::string Flipped(const std::string& text, unsigned fuse) {
  std::string out = text;
  bool done = false;
  for (std::size_t at = out.find("*L"); at != std::string::npos && !done; at = out.find("*L", at + 2)) {
    std::size_t i = at + 2;
    unsigned address = 0;
    while (std::isdigit(static_cast<unsigned char>(out[i])))
      address = address * 10 + static_cast<unsigned>(out[i++] - '0');
    for (unsigned f = address; i < out.size() && out[i] != '*'; ++i) {
      if (out[i] != '0' && out[i] != '1') continue;
      if (f++ == fuse) {
        out[i] = out[i] == '0' ? '1' : '0';
        done = true;
        break;
      }
    }
  }
  if (!done) out.insert(out.find("*C"), "*L" + std::to_string(fuse) + " 1\r\n");
  std::size_t etx = out.find('\x03');
  return out.substr(0, etx + 1) + Hex4(jedec::TransmissionChecksum(out.substr(0, etx + 1))) +
         out.substr(etx + 5);
}

TEST(GalConversion, AFlippedFuseChangesTheFuseChecksum) {
  support::TempDir dir;
  std::mt19937 random(7);
  for (const DeviceCase& device : kDevices) {
    SCOPED_TRACE(device.option);
    Image image = FullImage(4, [&](unsigned) { return random(); });
    support::Spit(dir / "FLIP.HEX", support::HexFor(image));
    for (const char* ext : {".PLD", ".SI", ".GAL", ".JED"}) fs::remove(dir / (std::string("FLIP") + ext));
    ASSERT_EQ(support::RunProgram({"-g", device.option, "FLIP"}, dir.path()).status, 0);
    const std::string text = support::Slurp(dir / "FLIP.JED");
    const jedec::FuseMap original = jedec::ReadJedec(text);
    ASSERT_TRUE(original.FuseChecksumVerifies());
    std::vector<unsigned> fuses = {0, static_cast<unsigned>(original.fuses.size() - 1)};
    for (int i = 0; i < sweep::Size(300, 60); ++i) fuses.push_back(static_cast<unsigned>(random() % original.fuses.size()));
    for (unsigned fuse : fuses) {
      jedec::FuseMap map = jedec::ReadJedec(Flipped(text, fuse));
      std::vector<bool> expected = original.fuses;
      expected[fuse] = !expected[fuse];
      ASSERT_EQ(map.fuses, expected) << "fuse " << fuse;
      EXPECT_TRUE(map.TransmissionChecksumVerifies()) << "fuse " << fuse;
      EXPECT_EQ(map.fuse_checksum_field, original.fuse_checksum_field) << "fuse " << fuse;
      EXPECT_FALSE(map.FuseChecksumVerifies()) << "fuse " << fuse;
    }
  }
}

}  // namespace
