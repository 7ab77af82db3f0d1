// The fuse maps a -g run wrote, put on one board by the tests' own reader
// and simulated at every address: one device, or the two of a split, their
// pins wired by the names their GAL sources give them.
#ifndef VESKA_TESTS_BOARD_CHECK_H
#define VESKA_TESTS_BOARD_CHECK_H

#include <filesystem>
#include <string>
#include <vector>

#include "board_proms.h"
#include "evaluator.h"
#include "jedec_reader.h"

namespace boardcheck {

// One device as written: its fuse map and, from the pin lines of its
// source, the name on each pin (entry p for pin p, "" for none or NC).
struct Placed {
  jedec::FuseMap map;
  std::vector<std::string> pin_names;
};

// Throws std::runtime_error where either file does not read.
Placed ReadPlaced(const std::filesystem::path& jed, const std::filesystem::path& gal);

// A well-formed transmission of the map's fuses (one L field, both
// checksums), as a programmer would read it back.
std::string JedecText(const jedec::FuseMap& map);

struct Enable {
  std::string name;
  bool active_low = false;
};

// "/CE1,CE2" as --enable takes it.
std::vector<Enable> Enables(const std::string& list);

// Every defined address of the image under every combination of the
// enables, with the devices on one board: A0.. and the enables wired to
// each device's pins of those names, D0.. tied together; every other pin
// (an expander's, say) on no wire. While every enable is active, each data
// bit of `bits` is driven by exactly one device, with the PROM's bit, and
// no other data pin is driven; while one is not, no pin of any device is
// driven. Returns "" or the first faults, one a line, and their count.
std::string CheckBoard(const std::vector<Placed>& devices, const evaluator::Image& image,
                       const std::vector<unsigned>& bits, const std::vector<Enable>& enables);

// The PROM through the built program with -g auto (--bits 0-3 for a 4-bit
// one) and `options`: where it fits, the map it wrote, or the pair of a
// split, checked on one board as above; where it does not (110), no fuse
// map written. Returns "" or what is wrong, with the run's console.
std::string FitsAsWritten(const boardproms::BoardProm& prom, const std::vector<std::string>& options);

// A case's label as a test name: its letters and digits.
std::string LabelName(const char* label);

}  // namespace boardcheck

#endif
