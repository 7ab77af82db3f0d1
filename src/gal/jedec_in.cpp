// The JEDEC reader in three steps: the transmission (STX..ETX and its
// checksum) is cut out of the file, its fields are read one by one into
// what they say, and only then, with every field seen, the fuse count
// and the device are settled and the L fields laid on the fuses, since
// the format lets the fields come in any order.
#include "jedec_in.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

namespace gal {
namespace {

constexpr char kStx = '\x02';
constexpr char kEtx = '\x03';

// The counts a map of each device may give. The 22V10's second is the
// map without its signature.
struct Shape {
  Device device;
  unsigned fuses;
  unsigned short_fuses;  // == fuses where no shorter form exists
  unsigned pins;
};
constexpr Shape kShapes[] = {
    {Device::G16V8, 2194, 2194, 20},
    {Device::G20V8, 2706, 2706, 24},
    {Device::G22V10, 5892, 5828, 24},
};

const Shape& ShapeOf(Device device) {
  for (const Shape& shape : kShapes) {
    if (shape.device == device) return shape;
  }
  return kShapes[0];
}

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }
bool Digit(char c) { return c >= '0' && c <= '9'; }
bool Letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
int HexValue(char c) {
  if (Digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Hex4(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04x", value & 0xFFFFu);
  return text;
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && Blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && Blank(text.back())) text.remove_suffix(1);
  return text;
}

// A decimal number that is the whole of `text` but for blanks around it;
// far above any fuse count is as wrong as a letter.
std::optional<unsigned> Decimal(std::string_view text) {
  text = TrimBlanks(text);
  if (text.empty() || text.size() > 7) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    if (!Digit(c)) return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value;
}

// Four hex digits that are the whole of `text` but for blanks around it.
std::optional<unsigned> Hex(std::string_view text) {
  text = TrimBlanks(text);
  if (text.size() != 4) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    const int digit = HexValue(c);
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<unsigned>(digit);
  }
  return value;
}

// What the fields said, before the fuse count is known.
struct Fields {
  struct Run {
    unsigned address;
    std::string digits;  // '0'/'1' only
    unsigned line;
  };
  std::optional<unsigned> qf, qp, default_fuse, checksum;
  bool secured = false;
  std::vector<Run> runs;
};

// Splits the transmission into header and fields and reads each field.
// `body` lies in `file` at `body_offset`, for the line numbers of faults.
class FieldReader {
 public:
  FieldReader(std::string_view body, std::string_view file, std::size_t body_offset)
      : body_(body), file_(file), offset_(body_offset) {}

  // Empty on success, else why the text is no fuse map.
  std::string Read(Fields& out) {
    const std::size_t header_end = body_.find('*');
    if (header_end == std::string_view::npos) return "not a JEDEC fuse map: no field ends in '*'";
    std::size_t at = header_end + 1;
    for (;;) {
      while (at < body_.size() && Blank(body_[at])) ++at;
      if (at == body_.size()) return {};
      const std::size_t end = body_.find('*', at);
      if (end == std::string_view::npos) {
        return "truncated: the field at line " + std::to_string(LineOf(at)) + " has no '*' end";
      }
      std::string why = Field(body_.substr(at, end - at), LineOf(at), out);
      if (!why.empty()) return why;
      at = end + 1;
    }
  }

 private:
  // The fields are read in order, so the count of line ends goes on from
  // the last place asked: the whole file is counted once.
  unsigned LineOf(std::size_t at) {
    const std::size_t upto = offset_ + at;
    for (; counted_ < upto; ++counted_) {
      if (file_[counted_] == '\n') ++line_;
    }
    return line_;
  }

  static std::string At(unsigned line) { return "line " + std::to_string(line) + ": "; }

  // One field, from its letter to before its '*'.
  std::string Field(std::string_view field, unsigned line, Fields& out) {
    const char letter = field.front();
    if (!Letter(letter)) {
      return "not a JEDEC fuse map: " + At(line) + "a field begins with '" + std::string(1, letter) + "'";
    }
    std::string_view rest = field.substr(1);
    switch (letter) {
      case 'Q':
        if (!rest.empty() && (rest.front() == 'F' || rest.front() == 'P')) {
          const bool fuses = rest.front() == 'F';
          const std::optional<unsigned> n = Decimal(rest.substr(1));
          if (!n) return At(line) + (fuses ? "QF" : "QP") + " is not a number";
          std::optional<unsigned>& slot = fuses ? out.qf : out.qp;
          if (slot && *slot != *n) return At(line) + (fuses ? "a second QF" : "a second QP") + " disagrees";
          slot = n;
        }
        return {};  // QV and other Q fields say nothing of the fuses
      case 'F':
      case 'G': {
        const std::optional<unsigned> n = Decimal(rest);
        if (!n || *n > 1) return At(line) + std::string(1, letter) + " is not 0 or 1";
        if (letter == 'F') {
          out.default_fuse = n;
        } else {
          out.secured = *n == 1;
        }
        return {};
      }
      case 'C': {
        const std::optional<unsigned> n = Hex(rest);
        if (!n) return At(line) + "the fuse checksum is not 4 hex digits";
        out.checksum = n;
        return {};
      }
      case 'L':
        return Run(rest, line, out);
      default:
        return {};  // N notes, V vectors, the rest: nothing of the fuses
    }
  }

  std::string Run(std::string_view rest, unsigned line, Fields& out) {
    std::size_t at = 0;
    while (at < rest.size() && Blank(rest[at])) ++at;
    const std::size_t start = at;
    while (at < rest.size() && Digit(rest[at])) ++at;
    const std::optional<unsigned> address = Decimal(rest.substr(start, at - start));
    if (!address) return At(line) + "an L field without its fuse address";
    Fields::Run run{*address, {}, line};
    for (; at < rest.size(); ++at) {
      const char c = rest[at];
      if (c == '0' || c == '1') {
        run.digits += c;
      } else if (!Blank(c)) {
        return At(line) + "the L field at fuse " + std::to_string(*address) + " holds '" + std::string(1, c) +
               "', not only 0s and 1s";
      }
    }
    out.runs.push_back(std::move(run));
    return {};
  }

  std::string_view body_;
  std::string_view file_;
  std::size_t offset_;
  std::size_t counted_ = 0;
  unsigned line_ = 1;
};

// The fuse count and the device from the QF field and the caller's
// device; empty `why` when they agree.
struct Count {
  Device device = Device::G16V8;
  unsigned fuses = 0;
  std::string why;
};

Count Settle(const Fields& fields, std::optional<Device> named) {
  Count count;
  if (!fields.qf) {
    if (!named) {
      count.why = "no fuse count: the file has no QF field and no device is named";
      return count;
    }
    count.device = *named;
    count.fuses = ShapeOf(*named).fuses;
    return count;
  }
  const unsigned n = *fields.qf;
  count.fuses = n;
  if (named) {
    const Shape& shape = ShapeOf(*named);
    if (n != shape.fuses && n != shape.short_fuses) {
      count.why = "fuse count " + std::to_string(n) + " is not that of the " + DeviceName(*named) + " (" +
                  std::to_string(shape.fuses) +
                  (shape.short_fuses != shape.fuses
                       ? ", or " + std::to_string(shape.short_fuses) + " without signature"
                       : std::string()) +
                  ")";
      return count;
    }
    count.device = *named;
    return count;
  }
  for (const Shape& shape : kShapes) {
    if (n == shape.fuses || n == shape.short_fuses) {
      count.device = shape.device;
      return count;
    }
  }
  count.why = "fuse count " + std::to_string(n) +
              " is not that of any of the devices (2194 GAL16V8, 2706 GAL20V8, 5892 or 5828 GAL22V10)";
  return count;
}

}  // namespace

std::uint16_t FuseChecksum(const std::vector<std::uint8_t>& fuses, unsigned count) {
  unsigned sum = 0;
  for (unsigned group = 0; group * 8 < count; ++group) {
    unsigned byte = 0;
    for (unsigned i = 0; i < 8; ++i) {
      const unsigned fuse = group * 8 + i;
      if (fuse < count && fuse < fuses.size() && fuses[fuse] != 0) byte |= 1u << i;
    }
    sum += byte;
  }
  return static_cast<std::uint16_t>(sum & 0xFFFFu);
}

JedecRead ReadJedec(std::string_view text, std::optional<Device> device) {
  JedecRead result;
  if (text.size() > kJedecLimit) {
    result.why = "the file is over 1 MiB";
    return result;
  }

  // The transmission: from STX to ETX where there is an STX, else the
  // whole text (up to an ETX, if one is there).
  std::size_t begin = 0;
  std::size_t end = text.size();
  bool checked_transmission = false;
  const std::size_t stx = text.find(kStx);
  if (stx != std::string_view::npos) {
    const std::size_t etx = text.find(kEtx, stx);
    if (etx == std::string_view::npos) {
      result.why = "truncated: no ETX after the STX";
      return result;
    }
    begin = stx + 1;
    end = etx;
    unsigned sum = 0;
    for (std::size_t i = stx; i <= etx; ++i) sum += static_cast<unsigned char>(text[i]);
    sum &= 0xFFFFu;
    const std::string_view after = text.substr(etx + 1, 4);
    std::optional<unsigned> written;
    if (after.size() == 4 &&
        std::all_of(after.begin(), after.end(), [](char c) { return HexValue(c) >= 0; })) {
      written = Hex(after);
    }
    if (!written) {
      result.why = "truncated: no transmission checksum after the ETX";
      return result;
    }
    if (*written != 0 && *written != sum) {
      result.why = "the transmission checksum " + Hex4(*written) +
                   " does not hold: the bytes from STX to ETX sum to " + Hex4(sum);
      return result;
    }
    checked_transmission = *written != 0;
  } else {
    const std::size_t etx = text.find(kEtx);
    if (etx != std::string_view::npos) end = etx;
  }

  Fields fields;
  FieldReader reader(text.substr(begin, end - begin), text, begin);
  result.why = reader.Read(fields);
  if (!result.why.empty()) return result;
  if (!fields.qf && fields.runs.empty() && !fields.default_fuse) {
    result.why = "not a JEDEC fuse map: no QF, F or L field";
    return result;
  }

  const Count count = Settle(fields, device);
  if (!count.why.empty()) {
    result.why = count.why;
    return result;
  }
  const Shape& shape = ShapeOf(count.device);
  if (fields.qp && *fields.qp != shape.pins) {
    result.why = "pin count " + std::to_string(*fields.qp) + " is not that of the " +
                 DeviceName(count.device) + " (" + std::to_string(shape.pins) + ")";
    return result;
  }

  // 2: not yet given by any field.
  std::vector<std::uint8_t> fuses(count.fuses,
                                  fields.default_fuse ? static_cast<std::uint8_t>(*fields.default_fuse) : 2);
  for (const Fields::Run& run : fields.runs) {
    if (run.address >= count.fuses || run.digits.size() > count.fuses - run.address) {
      result.why = "line " + std::to_string(run.line) + ": the L field at fuse " +
                   std::to_string(run.address) + " runs past the last fuse, " +
                   std::to_string(count.fuses - 1);
      return result;
    }
    for (std::size_t i = 0; i < run.digits.size(); ++i) {
      fuses[run.address + i] = static_cast<std::uint8_t>(run.digits[i] - '0');
    }
  }
  const auto missing = std::find(fuses.begin(), fuses.end(), std::uint8_t{2});
  if (missing != fuses.end()) {
    result.why =
        "fuse " + std::to_string(missing - fuses.begin()) + " is in no L field and there is no F default";
    return result;
  }
  if (fields.checksum) {
    const unsigned sum = FuseChecksum(fuses, count.fuses);
    if (sum != *fields.checksum) {
      result.why =
          "the fuse checksum " + Hex4(*fields.checksum) + " does not hold: the fuses sum to " + Hex4(sum);
      return result;
    }
  }

  FuseMap map;
  map.device = count.device;
  map.fuse_count = count.fuses;
  fuses.resize(shape.fuses, 0);
  map.fuses = std::move(fuses);
  map.secured = fields.secured;
  map.fuse_checksum_checked = fields.checksum.has_value();
  map.transmission_checksum_checked = checked_transmission;
  result.map = std::move(map);
  return result;
}

}  // namespace gal
