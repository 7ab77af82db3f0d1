// ReadProm: the Intel HEX PROM File into PROM and NI, with the two times.
#include <cstdio>
#include <memory>

#include "platform/platform.h"
#include "veska.h"

namespace {

// The scanner is a small machine: between records it looks for a colon,
// inside a record it converts fields, and it is finished once an ending
// record's checksum has passed.
enum class ScanState { BetweenRecords, InRecord, Finished };

class RecordScanner {
 public:
  explicit RecordScanner(platform::TextIn& in) : in_(in) {}

  void Run() {
    Allocate();
    ScanState state = ScanState::BetweenRecords;
    while (state != ScanState::Finished) {
      if (state == ScanState::BetweenRecords) {
        FindColon();
        state = ScanState::InRecord;
      } else {
        state = Record() ? ScanState::Finished : ScanState::BetweenRecords;
      }
    }
    Complete();
  }

 private:
  static void Allocate() {
    PROM.OZ = AllocateOrFail(1);
    PROM.DC = AllocateOrFail(1);
  }

  IntTyp Field() {
    IntTyp value = 0;
    // An input that never ends has stopped inside a record, but it is
    // the end that is missing, not a field.
    if (!platform::ScanHex2(in_, value)) Error(in_.Exhausted() ? kUnexpectedEnd : kNotAPromFile);
    return value;
  }

  void FindColon() {
    for (;;) {
      int c = in_.Get();
      if (c == platform::TextIn::kEnd) Error(kUnexpectedEnd);
      if (c == ':') {
        in_.Mark();
        return;
      }
    }
  }

  // One record after its colon; true when it ends the input.
  bool Record() {
    IntTyp byte_count = Field();
    IntTyp ah = Field();
    IntTyp al = Field();
    IntTyp record_type = Field();
    address_ = xaddress_ + static_cast<IntTyp>(256 * ah + al);
    checksum_ = static_cast<IntTyp>(byte_count + ah + al + record_type);

    bool end = false;
    switch (record_type) {
      case 0:
        if (byte_count == 0) {
          end = true;
        } else {
          DataRecord(byte_count);
        }
        break;
      case 1:
        end = true;
        break;
      case 2:
        SegmentRecord(byte_count);
        break;
      default:
        Error(kNotAPromFile);
    }

    IntTyp check = Field();
    if (((checksum_ + check) & 0xFF) != 0) Error(kChecksumError);
    return end;
  }

  // Every byte lands at its own address, a later one overwriting an
  // earlier one, and the table ends past the highest address stored:
  // a record that starts lower must not turn bytes above it into
  // don't-cares.
  void DataRecord(IntTyp byte_count) {
    CheckInSize(address_);
    if (address_ > kPromSize) Error(kPromTooLarge);
    if (top_ < address_) {
      ResizeProm(address_ + 1);
      MarkUndefined(top_, address_);
      top_ = address_;
    }
    apointer_ = address_;
    for (IntTyp n = 0; n < byte_count; ++n) {
      CheckInSize(apointer_);
      IntTyp data = Field();
      if (apointer_ >= top_) {
        ResizeProm(apointer_ + 2);
        top_ = apointer_ + 1;
      }
      PROM.OZ[apointer_] = data & 0xFF;
      PROM.DC[apointer_] = kDefined;
      ++apointer_;
      if (apointer_ > kPromSize) Error(kPromTooLarge);
      checksum_ = static_cast<IntTyp>(checksum_ + data);
    }
  }

  void SegmentRecord(IntTyp byte_count) {
    xaddress_ = 0;
    for (IntTyp n = 0; n < byte_count; ++n) {
      IntTyp data = Field();
      xaddress_ = xaddress_ * 256 + 16 * static_cast<LdxTyp>(data);
      if (xaddress_ > kPromSize) Error(kPromTooLarge);
      checksum_ = static_cast<IntTyp>(checksum_ + data);
    }
  }

  void Complete() {
    NI = AddressLines(top_);
    LdxTyp size = LdxTyp{1} << NI;
    ResizeProm(size + 1);
    MarkUndefined(top_, size);
    PROM.OS = 1;
    PROM.LG = static_cast<IntTyp>(size);
  }

  platform::TextIn& in_;
  LdxTyp xaddress_ = 0;  // extended segment base
  LdxTyp address_ = 0;   // load address of the current record
  LdxTyp apointer_ = 0;  // where the next data byte goes
  LdxTyp top_ = 0;       // the table's end: one past the highest byte stored
  IntTyp checksum_ = 0;
};

}  // namespace

void ParseProm(const char* data, std::size_t size) {
  platform::TextIn in(data, size);
  RecordScanner(in).Run();
}

void ReadProm() {
  std::unique_ptr<platform::TextIn> Fin(platform::TextIn::OpenFile(PromFileName().c_str()));
  if (!Fin) Error(kCannotOpenProm);

  TakeTimes(Fin->Stream());
  RecordScanner(*Fin).Run();
}
