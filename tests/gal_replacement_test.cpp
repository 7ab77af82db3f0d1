// -g with --bits, --enable and --pins through the built program, judged
// by the readers written apart from it: for each device, over random and
// structured PROMs, the simulated fuse map gives the PROM's bit on every
// placed output at every defined address while the enables are active,
// and floats otherwise; with enables no pin without an output is driven;
// every signal sits on the pin the report names; NAME.GAL, read as the
// assemblers read it, drives the same levels, enables included. A second
// run with a pin file built from the first run's pins, shuffled and
// renamed, must honour every line of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <sstream>

#include "gal_source.h"
#include "jedec_reader.h"
#include "support.h"
#include "sweep.h"

namespace {

using support::Image;
namespace fs = std::filesystem;

// Pairs the word given to -g with the value the fuse map reader uses for the same device.
struct DeviceCase {
  const char* option;
  jedec::Device device;
  unsigned own_line_pins;  // address lines with a pin of their own
};

const DeviceCase kDevices[] = {{"16V8", jedec::Device::G16V8, 10},
                               {"20V8", jedec::Device::G20V8, 12},
                               {"22V10", jedec::Device::G22V10, 12}};

// The name is kept without a slash; the slash is put back from active_low wherever the command
// line or a report key needs it.
struct Enable {
  std::string name;
  bool active_low;
};

// What a run asks for beyond -g DEVICE.
struct Request {
  // The full mask means that no --bits is passed at all, so the default of the program is tested
  // too.
  unsigned bits = 0xFF;
  // The order matters: in Convert, bit i of the combination number is the level of enable i.
  std::vector<Enable> enables;
  std::string pin_file;  // its text; empty: no --pins
};

// One signal line of the report.
struct Placed {
  unsigned pin = 0;  // 0: not placed
  std::string name;
  std::string state;  // "not used", "not placed", ... when pin is 0
  // Both stay 0 for inputs, because their report lines end after the name.
  unsigned terms = 0, cell = 0;
  std::string fits;
};

struct Report {
  std::string heading;
  // The slash of an active low enable is part of the key, so looking up "CE1" does not find
  // "/CE1".
  std::map<std::string, Placed> signals;  // by signal: "A3", "D0", "/CE1", "OE"
};

// Sorts each line of the console output by the pattern that matches it whole and ignores the rest,
// such as messages of the conversion. A signal whose line has an unexpected form is simply absent
// from the map, and Convert reports that as a failure.
Report ReadReport(const std::string& out) {
  Report r;
  // The mode is optional in the pattern because a 22V10 has no modes to name.
  const std::regex heading(
      R"(^ (GAL\w+)(, (simple|complex) mode)?, (default pinout|not the default pinout.*|the pin file's pins.*)$)");
  // Ends right after the name, so an output line, which has further columns, cannot match it.
  const std::regex input(R"(^ (/?[A-Za-z][A-Za-z0-9]*) +(\d+)  ([A-Za-z][A-Za-z0-9]*)$)");
  const std::regex output(
      R"(^ (D[0-7]) +(\d+)  ([A-Za-z][A-Za-z0-9]*) +(\d+)  (proven|not proven) +(\d+)  (yes|no, \d+ over)$)");
  // The line of a signal without a pin: the reason stands where the pin number would be.
  const std::regex none(R"(^ (/?[A-Za-z][A-Za-z0-9]*) +(not used|not placed|no pin left|no cell left)$)");
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_match(line, m, heading)) {
      r.heading = line;
    } else if (std::regex_match(line, m, output)) {
      // Group 5, whether the minimum is proven, is passed over. The line for D1 in the README
      // example gives pin 18, name IOSEL, 1 term, cell 7 and "yes".
      r.signals[m[1]] =
          Placed{static_cast<unsigned>(std::stoul(m[2])), m[3], "", static_cast<unsigned>(std::stoul(m[4])),
                 static_cast<unsigned>(std::stoul(m[6])), m[7]};
    } else if (std::regex_match(line, m, input)) {
      r.signals[m[1]] = Placed{static_cast<unsigned>(std::stoul(m[2])), m[3], "", 0, 0, ""};
    } else if (std::regex_match(line, m, none)) {
      r.signals[m[1]] = Placed{0, "", m[2], 0, 0, ""};
    }
  }
  return r;
}

std::string Upper(std::string s) {
  // The inner cast is needed because toupper is undefined for negative values other than EOF,
  // which a plain char can hold.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::vector<std::string> Arguments(const DeviceCase& device, const Request& request,
                                   const std::string& name) {
  std::vector<std::string> args{"-g", device.option, "--one-pass"};
  if (request.bits != 0xFF) {
    std::string list;
    for (unsigned b = 0; b < 8; ++b)
      if (request.bits >> b & 1u) list += (list.empty() ? "" : ",") + std::to_string(b);
    args.insert(args.end(), {"--bits", list});
  }
  if (!request.enables.empty()) {
    std::string list;
    for (const Enable& e : request.enables)
      list += std::string(list.empty() ? "" : ",") + (e.active_low ? "/" : "") + e.name;
    args.push_back("--enable=" + list);
  }
  if (!request.pin_file.empty()) args.insert(args.end(), {"--pins", name + ".pins"});
  args.push_back(name);
  return args;
}

struct Outcome {
  int status = -1;
  Report report;
};

// Runs the conversion and, where it fits, checks both GAL files against
// the PROM and the report.
Outcome Convert(const DeviceCase& device, const Image& image, const Request& request,
                const support::TempDir& dir, const std::string& name) {
  // A second run uses the same name, so the results of the first are removed. Otherwise stale
  // files could pass for new ones, or the program would find files already there.
  for (const char* ext : {".PLD", ".SI", ".GAL", ".JED"}) fs::remove(dir / (name + ext));
  support::Spit(dir / (name + ".HEX"), support::HexFor(image));
  if (!request.pin_file.empty()) support::Spit(dir / (name + ".pins"), request.pin_file);
  const support::RunResult run = support::RunProgram(Arguments(device, request, name), dir.path());
  Outcome outcome{run.status, ReadReport(run.out)};
  EXPECT_EQ(run.err, "");
  // A random PROM may need more than the device offers, so 110 is accepted here as an ordinary
  // result. Any other status is a failure.
  EXPECT_TRUE(run.status == 0 || run.status == 110) << run.out;
  if (run.status != 0) {
    EXPECT_FALSE(fs::exists(dir / (name + ".GAL")));
    EXPECT_FALSE(fs::exists(dir / (name + ".JED")));
    return outcome;
  }
  const Report& report = outcome.report;
  // The image may end before a power of two. Padding it adds undefined entries, so the loops below
  // can run over every address the lines can form.
  const unsigned lines = support::LinesFor(image);
  Image full = image;
  full.resize(std::size_t{1} << lines);

  const jedec::FuseMap map = jedec::ReadJedec(support::Slurp(dir / (name + ".JED")));
  // The file carries one checksum over the fuses and another over the transmission, and both must
  // agree with its content before its fuses are simulated.
  EXPECT_TRUE(map.FuseChecksumVerifies());
  EXPECT_TRUE(map.TransmissionChecksumVerifies());
  const jedec::Simulator sim(map);
  const galsource::Source source = galsource::ReadSource(support::Slurp(dir / (name + ".GAL")));
  EXPECT_EQ(static_cast<int>(galsource::AssemblerMode(source)), static_cast<int>(sim.mode()))
      << "the assemblers would choose another mode than the fuse map's";
  // The 22V10 is left out because it has no simple or complex mode. For the others, the mode in
  // the heading must be the mode of the fuse map.
  if (device.device != jedec::Device::G22V10) {
    const bool complex = report.heading.find("complex mode") != std::string::npos;
    EXPECT_EQ(sim.mode() == jedec::Mode::kComplex, complex) << report.heading;
    // In simple mode an output cannot be switched off by a product term, so a request with enables
    // can only be met in complex mode.
    if (!request.enables.empty()) {
      EXPECT_TRUE(complex) << report.heading;
    }
  }

  // Every signal on the pin the report names, under its name, in NAME.GAL.
  std::set<unsigned> named_pins;
  std::map<std::string, unsigned> pin_of;  // by signal
  // Finds the report line of a signal, or records a failure and returns null. The callers skip a
  // null, so one run lists all missing signals rather than stopping at the first.
  auto placed = [&](const std::string& signal) -> const Placed* {
    auto it = report.signals.find(signal);
    if (it == report.signals.end()) {
      ADD_FAILURE() << "no report line for " << signal;
      return nullptr;
    }
    return &it->second;
  };
  for (unsigned k = 0; k < lines; ++k) {
    const Placed* p = placed("A" + std::to_string(k));
    if (p == nullptr) continue;
    // Since the run succeeded, the only accepted reason for an address line without a pin is that
    // no cover reads it; "no pin left" would be a failure.
    if (p->pin == 0) {
      EXPECT_EQ(p->state, "not used") << "A" << k;
      continue;
    }
    // `at` throws for a pin number beyond the device's pins, so a wrong number in the report
    // cannot read outside the table.
    EXPECT_EQ(source.pins.at(p->pin), p->name) << "A" << k;
    pin_of["A" + std::to_string(k)] = p->pin;
    named_pins.insert(p->pin);
  }
  for (const Enable& e : request.enables) {
    const std::string signal = (e.active_low ? "/" : "") + e.name;
    const Placed* p = placed(signal);
    if (p == nullptr || p->pin == 0) {
      ADD_FAILURE() << signal << " has no pin";
      continue;
    }
    EXPECT_EQ(source.pins.at(p->pin), p->name) << signal;
    pin_of[signal] = p->pin;
    named_pins.insert(p->pin);
  }
  std::vector<unsigned> output_pins;
  for (unsigned b = 0; b < 8; ++b) {
    const std::string signal = "D" + std::to_string(b);
    const Placed* p = placed(signal);
    if (p == nullptr) continue;
    // A data bit that was not asked for must be marked as such in the report and have no pin in
    // the source either.
    if ((request.bits >> b & 1u) == 0) {
      EXPECT_EQ(p->state, "not placed") << signal;
      EXPECT_EQ(source.PinOf(signal), 0u) << signal;
      continue;
    }
    if (p->pin == 0) {
      ADD_FAILURE() << signal << " has no pin";
      return outcome;
    }
    EXPECT_EQ(source.pins.at(p->pin), p->name) << signal;
    EXPECT_EQ(p->fits, "yes") << signal;
    // Null means that the pin has no output cell, which is wrong for a data bit and would break
    // the checks that follow.
    const jedec::Cell* cell = sim.CellAt(p->pin);
    if (cell == nullptr) {
      ADD_FAILURE() << signal << " on pin " << p->pin << ", no cell pin";
      return outcome;
    }
    EXPECT_EQ(cell->role, jedec::Cell::Role::kOutput) << signal;
    // The cell size printed in the report must equal the number of terms the simulator finds
    // there, so it cannot be a figure the program merely assumed.
    EXPECT_EQ(p->cell, cell->terms.size()) << signal << ": the cell's terms";
    output_pins.push_back(p->pin);
    named_pins.insert(p->pin);
  }
  // Sorted for two uses: the comparison with the simulator's list just below, and the binary
  // search near the end of the function.
  std::sort(output_pins.begin(), output_pins.end());
  if (!request.enables.empty()) {
    EXPECT_EQ(sim.OutputPins(), output_pins) << "a pin without an output can drive";
  }
  // Starts at 1 because pins are counted from 1. A pin that carries no signal must be GND, VCC or
  // NC, so no leftover name stays in the source.
  for (unsigned pin = 1; pin < source.pins.size(); ++pin) {
    const std::string& n = source.pins[pin];
    if (!named_pins.count(pin) && n != "GND" && n != "VCC") {
      EXPECT_EQ(n, "NC") << "pin " << pin;
    }
  }
  // The simulation uses `at` on the report and would throw if a signal were missing. This looks at
  // the failures of the whole test so far, not just of this call.
  if (::testing::Test::HasFailure()) return outcome;

  // Every address, under every combination of the enables.
  const unsigned combinations = 1u << request.enables.size();
  // A generator of its own with a seed taken from the request: the sample can be repeated, and
  // drawing it does not shift the caller's sequence.
  std::mt19937 pick(lines * 131 + combinations);
  std::string first_fault;
  unsigned faults = 0;
  for (unsigned e = 0; e < combinations; ++e) {
    // An enable is active when its level differs from active_low. For /CE1,OE the combination 2
    // sets CE1 to 0 and OE to 1, and only that one is active.
    bool active = true;
    for (unsigned i = 0; i < request.enables.size(); ++i)
      active &= ((e >> i & 1u) != 0) != request.enables[i].active_low;
    // The active combination covers all addresses. In an inactive one, a PROM of 4096 addresses is
    // sampled at a rate of one in 4096 / 64 = 64, so about 64 addresses are tried.
    for (unsigned a = 0; a < full.size(); ++a) {
      // Inactive combinations on the larger PROMs: a sample of addresses.
      if (!active && full.size() > 256 && pick() % (full.size() / 64) != 0) continue;
      // The same levels are collected twice: by pin for the fuse map, by name for the source. An
      // address line without a pin is in neither, so the result has to be right without it.
      jedec::Levels in;
      std::map<std::string, bool> names;
      for (unsigned k = 0; k < lines; ++k) {
        const Placed& p = report.signals.at("A" + std::to_string(k));
        if (p.pin != 0) {
          in[p.pin] = (a >> k & 1u) != 0;
          names[p.name] = (a >> k & 1u) != 0;
        }
      }
      for (unsigned i = 0; i < request.enables.size(); ++i) {
        const Enable& en = request.enables[i];
        const Placed& p = report.signals.at((en.active_low ? "/" : "") + en.name);
        in[p.pin] = (e >> i & 1u) != 0;
        names[p.name] = (e >> i & 1u) != 0;
      }
      const jedec::Levels out = sim.Evaluate(in);
      const std::map<std::string, galsource::Drive> drives = galsource::EvaluateDrives(source, names);
      for (unsigned b = 0; b < 8; ++b) {
        if ((request.bits >> b & 1u) == 0) continue;
        const Placed& p = report.signals.at("D" + std::to_string(b));
        std::string fault;
        // An empty value means that the pin floats; otherwise it holds the level the pin drives.
        const std::optional<bool> level = out[p.pin];
        if (!active) {
          if (level) fault = "driven while an enable is not active";
        } else if (!level) {
          // This also holds at undefined addresses. The next branch compares the bit only where
          // the PROM defines it.
          fault = "not driven while the enables are active";
        } else if (full[a] && *level != ((*full[a] >> b & 1u) != 0)) {
          fault = "the fuse map gives " + std::to_string(*level) + ", the PROM the other";
        }
        // The source is compared with the fuse map, not with the PROM, so both must agree at
        // undefined addresses too. The level counts only while the pin is driven.
        const galsource::Drive& d = drives.at(p.name);
        if (fault.empty() && (d.enabled != level.has_value() || (level && d.level != *level)))
          fault = "NAME.GAL drives otherwise than the fuse map";
        // The order of the two conditions matters: the counter goes up only when there is a fault,
        // and only the first one leaves its text. A broken map thus gives one message instead of
        // thousands.
        if (!fault.empty() && faults++ == 0)
          first_fault = "D" + std::to_string(b) + " at address " + std::to_string(a) + ", enables " +
                        std::to_string(e) + ": " + fault;
      }
      // Looks for cells that drive although no data bit sits on them. The counter stands last in
      // the condition, so it goes up only for such a cell.
      if (!request.enables.empty()) {
        for (const jedec::Cell& cell : sim.cells())
          if (!std::binary_search(output_pins.begin(), output_pins.end(), cell.pin) && out[cell.pin] &&
              faults++ == 0)
            first_fault = "pin " + std::to_string(cell.pin) + " is driven without an output";
      }
    }
  }
  EXPECT_EQ(faults, 0u) << first_fault;
  return outcome;
}

// ---- The requests. ----

unsigned RandomBits(std::mt19937& random) {
  // Three draws in five give the lower half, the upper half or all bits; the other two give a mask
  // of scattered bits.
  switch (random() % 5) {
    case 0:
      return 0x0F;
    case 1:
      return 0xF0;
    case 2:
      return 0xFF;
    default:
      break;
  }
  // An empty mask is drawn again, because it would turn into an empty --bits list, which the
  // program refuses.
  unsigned bits = 0;
  while (bits == 0) bits = random() & 0xFF;
  return bits;
}

// Draws none to four enables, four being the most the program takes, and makes about two in three
// of them active low.
std::vector<Enable> RandomEnables(std::mt19937& random) {
  static const char* const kNames[] = {"CE1", "CE2", "OE", "CS", "Sel", "g2", "E3", "BANK0"};
  std::vector<Enable> enables;
  const unsigned count = random() % 5;
  std::vector<unsigned> order{0, 1, 2, 3, 4, 5, 6, 7};
  // Taking the first few entries of a shuffled order gives different names each time; a name given
  // twice would be refused.
  std::shuffle(order.begin(), order.end(), random);
  for (unsigned i = 0; i < count; ++i) enables.push_back({kNames[order[i]], random() % 3 != 0});
  return enables;
}

// A pin file that the first run's placement can honour: some of its
// signals, their pins shuffled among signals of the same kind where the
// cells stay large enough, some renamed.
std::string PinFileFrom(const DeviceCase& device, const Report& report, unsigned lines,
                        std::mt19937& random) {
  // The cells of each device sit on one unbroken run of pins: 12 to 19, 15 to 22 or 14 to 23.
  const unsigned lowest_cell = device.device == jedec::Device::G16V8   ? 12
                               : device.device == jedec::Device::G20V8 ? 15
                                                                       : 14;
  const unsigned highest_cell = device.device == jedec::Device::G16V8   ? 19
                                : device.device == jedec::Device::G20V8 ? 22
                                                                        : 23;
  auto on_cell = [&](unsigned pin) { return pin >= lowest_cell && pin <= highest_cell; };
  struct Line {
    std::string signal;  // as the file names it (an enable without '/')
    unsigned pin;
    bool output;
    unsigned terms_needed;
    // Kept so that outputs change places only between cells of equal size.
    unsigned cell;
  };
  std::vector<Line> all;
  for (const auto& [signal, p] : report.signals) {
    if (p.pin == 0) continue;
    // A D and one digit can only be a data bit, since the program refuses such names for enables.
    const bool output =
        signal[0] == 'D' && signal.size() == 2 && std::isdigit(static_cast<unsigned char>(signal[1]));
    const bool address =
        signal[0] == 'A' && std::isdigit(static_cast<unsigned char>(signal[1])) && signal.size() <= 3;
    // A pin file must not name an address line the PROM lacks, or the run would end with a fault
    // of the file.
    if (address && std::stoul(signal.substr(1)) >= lines) continue;
    // A pin file names an enable without its slash, so it is dropped here.
    all.push_back({signal[0] == '/' ? signal.substr(1) : signal, p.pin, output, p.terms, p.cell});
  }
  // Shuffle the pins of outputs among cells of the same size.
  std::vector<std::size_t> outputs;
  for (std::size_t i = 0; i < all.size(); ++i)
    if (all[i].output) outputs.push_back(i);
  // Each output may trade pins with an earlier one. The sizes are compared because a cover that
  // fills a large cell of a 22V10 would not fit a small one, and the second run must fit.
  for (std::size_t i = 1; i < outputs.size(); ++i) {
    Line& a = all[outputs[i]];
    Line& b = all[outputs[random() % i]];
    if (a.cell == b.cell) std::swap(a.pin, b.pin);
  }
  // Inputs on dedicated pins swap freely among themselves; on a cell pin
  // they keep it, which the mode allows.
  std::vector<std::size_t> dedicated;
  for (std::size_t i = 0; i < all.size(); ++i)
    if (!all[i].output && !on_cell(all[i].pin)) dedicated.push_back(i);
  // Address lines and enables are mixed here, as a dedicated pin can take either. With fewer than
  // two such inputs the loop does nothing.
  for (std::size_t i = 1; i < dedicated.size(); ++i)
    std::swap(all[dedicated[i]].pin, all[dedicated[random() % i]].pin);
  // Only inputs on dedicated pins are left to the automatic placement, so
  // that what it does with the rest cannot make the file unfit.
  std::string text = "# from the first run\n";
  // The running number keeps new names apart: R0x, R1x and so on. They begin with a letter and
  // stay within eight characters, as the program demands.
  unsigned renamed = 0;
  std::shuffle(all.begin(), all.end(), random);
  for (const Line& l : all) {
    if (!l.output && !on_cell(l.pin) && random() % 3 == 0) continue;
    // Varies the case of the signal and the separator, so that the reader of pin files meets its
    // permitted forms. A possible line is CE1, a tab, 11, then R0x and a comment.
    text += (random() % 2 ? Upper(l.signal) : l.signal) + (random() % 2 ? " " : "\t") + std::to_string(l.pin);
    if (random() % 3 == 0) text += " R" + std::to_string(renamed++) + "x";
    text += random() % 4 == 0 ? "   # a comment\n" : "\n";
    if (random() % 5 == 0) text += "\n";
  }
  return text;
}

// ---- PROMs. ----

using support::FullImage;

// Builds 34 PROMs: four tiny random ones, three for each size from 5 to 12 lines, and six with
// undefined addresses. All draw from the caller's generator, so a change here also changes every
// request drawn later.
std::vector<Image> Proms(std::mt19937& random) {
  std::vector<Image> proms;
  for (unsigned lines = 1; lines <= 4; ++lines)
    proms.push_back(FullImage(lines, [&](unsigned) { return random(); }));
  for (unsigned lines = 5; lines <= 12; ++lines) {
    // With a shift of 2, D0 equals A2, D1 equals A3 and so on, while A0 and A1 have no effect on
    // the output.
    const unsigned shift = random() % lines;
    proms.push_back(FullImage(lines, [&](unsigned a) { return a >> shift; }));  // some lines read by no cover
    // Each data bit is 1 at a single address, so its cover is one term that reads every address
    // line. This asks for the most inputs with the fewest terms.
    unsigned points[8];
    for (unsigned& p : points) p = random() % (1u << lines);
    proms.push_back(FullImage(lines, [&](unsigned a) {
      unsigned byte = 0;
      for (unsigned i = 0; i < 8; ++i) byte |= (a == points[i] ? 1u : 0u) << i;
      return byte;
    }));
    // A 4-bit PROM with a junk high nibble.
    proms.push_back(FullImage(lines, [&](unsigned a) { return (random() & 0xF0) | ((a * 7 + (a >> 3)) & 0x0F); }));
  }
  for (int round = 0; round < 6; ++round) {
    const unsigned lines = 4 + random() % 3;
    Image image = FullImage(lines, [&](unsigned) { return random(); });
    // Stops before the last entry, so the highest address stays defined and the image keeps its
    // number of lines.
    for (std::size_t a = 0; a + 1 < image.size(); ++a)
      if (random() % 3 == 0) image[a].reset();
    proms.push_back(image);
  }
  return proms;
}

// GoogleTest finds this by the type's namespace and prints the device's option in messages instead
// of the raw bytes of the struct.
void PrintTo(const DeviceCase& device, std::ostream* out) { *out << device.option; }

class GalReplacement : public ::testing::TestWithParam<DeviceCase> {};

TEST_P(GalReplacement, TheFilesDoWhatThePromDoesWithBitsEnablesAndPinFiles) {
  const DeviceCase& device = GetParam();
  std::mt19937 random(20261224u + static_cast<unsigned>(device.device));
  support::TempDir dir;
  unsigned fitted = 0, with_enables = 0, with_pin_file = 0, round = 0;
  // Quick: every fourth PROM, which still takes each kind at sizes from
  // the smallest to the largest (they come in threes, one a line count).
  const unsigned stride = sweep::Size(1u, 4u);
  for (const Image& image : Proms(random)) {
    if (round++ % stride != 0) continue;
    const std::string name = "R" + std::to_string(round - 1);
    Request request{RandomBits(random), RandomEnables(random), ""};
    SCOPED_TRACE(std::string(device.option) + ", " + name + ", " + std::to_string(support::LinesFor(image)) +
                 " lines, bits " + std::to_string(request.bits) + ", " +
                 std::to_string(request.enables.size()) + " enables");
    const Outcome first = Convert(device, image, request, dir, name);
    if (::testing::Test::HasFailure()) break;
    if (first.status != 0) continue;
    ++fitted;
    with_enables += request.enables.empty() ? 0 : 1;

    request.pin_file = PinFileFrom(device, first.report, support::LinesFor(image), random);
    SCOPED_TRACE("pin file:\n" + request.pin_file);
    const Outcome second = Convert(device, image, request, dir, name);
    EXPECT_EQ(second.status, 0) << "a pin file made from a placement that fits";
    // Every line of the file honoured: the signal on its pin, renamed.
    std::istringstream in(request.pin_file);
    for (std::string line; std::getline(in, line);) {
      line = line.substr(0, line.find('#'));
      std::istringstream words(line);
      std::string signal, rename;
      unsigned pin = 0;
      if (!(words >> signal >> pin)) continue;
      words >> rename;
      const std::string upper = Upper(signal);
      auto it = std::find_if(second.report.signals.begin(), second.report.signals.end(), [&](const auto& s) {
        const std::string& key = s.first;
        return Upper(key[0] == '/' ? key.substr(1) : key) == upper;
      });
      ASSERT_NE(it, second.report.signals.end()) << signal;
      EXPECT_EQ(it->second.pin, pin) << signal;
      if (!rename.empty()) {
        EXPECT_EQ(it->second.name, rename) << signal;
      }
    }
    ++with_pin_file;
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_GE(fitted, sweep::Size(15u, 5u));
  EXPECT_GE(with_enables, sweep::Size(5u, 3u));
  EXPECT_GE(with_pin_file, sweep::Size(15u, 5u));
}

// Names each instance after its option, so a single device can be picked with a test filter. The
// options consist of letters and digits, as GoogleTest requires for such names.
INSTANTIATE_TEST_SUITE_P(Devices, GalReplacement, ::testing::ValuesIn(kDevices),
                         [](const auto& info) { return std::string(info.param.option); });

}  // namespace
