// The heap accountant: every truth-table array, counted, so that the
// driver can tell whether all of them were released.
#include "platform.h"

#include <cstdlib>

namespace platform {

namespace {

// The arrays of the largest PROM need about 41 KB at once; the budget
// leaves ample room and keeps the free amount meaningful.
constexpr LdxTyp kHeapBudget = 1u << 20;

struct alignas(std::max_align_t) BlockHead {
  LdxTyp bytes;     // what the block counts for, head included
  LdxTyp capacity;  // what it has room for, head included
};

LdxTyp in_use = 0;
LdxTyp limit = 0;

LdxTyp Budget() { return limit != 0 ? limit : kHeapBudget; }

BlockHead* HeadOf(IntTyp* block) { return reinterpret_cast<BlockHead*>(block) - 1; }

LdxTyp BytesFor(LdxTyp entries) {
  return static_cast<LdxTyp>(sizeof(BlockHead)) + entries * static_cast<LdxTyp>(sizeof(IntTyp));
}

}  // namespace

IntTyp* HeapAllocate(LdxTyp entries) {
  LdxTyp bytes = BytesFor(entries);
  if (bytes > HeapFree()) return nullptr;
  auto* head = static_cast<BlockHead*>(std::malloc(bytes));
  if (head == nullptr) return nullptr;
  head->bytes = head->capacity = bytes;
  in_use += bytes;
  return reinterpret_cast<IntTyp*>(head + 1);
}

// A block that grows an entry at a time is given room to spare, so that
// most resizes touch only the count; the free amount stays exact.
IntTyp* HeapResize(IntTyp* block, LdxTyp entries) {
  if (block == nullptr) return HeapAllocate(entries);
  BlockHead* head = HeadOf(block);
  LdxTyp old_bytes = head->bytes;
  LdxTyp bytes = BytesFor(entries);
  if (bytes > old_bytes && bytes - old_bytes > HeapFree()) return nullptr;
  if (bytes > head->capacity) {
    LdxTyp capacity = bytes < 1024 ? 1024 : bytes + bytes / 2;
    auto* moved = static_cast<BlockHead*>(std::realloc(head, capacity));
    if (moved == nullptr) return nullptr;
    head = moved;
    head->capacity = capacity;
  }
  head->bytes = bytes;
  in_use = in_use - old_bytes + bytes;
  return reinterpret_cast<IntTyp*>(head + 1);
}

void HeapRelease(IntTyp* block) {
  if (block == nullptr) return;
  BlockHead* head = HeadOf(block);
  in_use -= head->bytes;
  std::free(head);
}

LdxTyp HeapFree() { return in_use >= Budget() ? 0 : Budget() - in_use; }

void SetHeapLimitForTest(LdxTyp bytes) { limit = bytes; }

}  // namespace platform
