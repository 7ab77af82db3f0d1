#include <array>
#include <bit>
#include <cassert>
#include <cstring>
#include <utility>

#include "platform.h"
#include "veska.h"

namespace {

constexpr LdxTyp kMaxEntries = 4096;

TruTyp TResult;

// Per-pass working state, fixed in size so that the heap holds only the
// four arrays of a call.
std::array<std::uint64_t, kMaxEntries / 64> MemberBits;  // members of the current stage, 64 a word
std::array<std::uint64_t, kMaxEntries / 64> Dirty;       // may change on its next visit
std::array<std::uint32_t, 2 * kMaxEntries> Known;        // terms collected, hashed; 0 = empty

IntTyp* AllocateOrFail(LdxTyp entries) {
  IntTyp* block = platform::HeapAllocate(entries);
  if (block == nullptr) Error(100);
  return block;
}

// While a pass widens, the care mask of an address that is no member
// reads as kOutside: no mask lies inside it, so no rule takes such a
// neighbour into account, and Visit needs no test of membership.
// Non-members are never visited, nor collected.
constexpr IntTyp kOutside = 0xFFFF;

// For each position in a word of 64 addresses, its neighbours across the
// lines below 6, which lie in the same word.
template <unsigned N>
constexpr std::array<std::uint64_t, 64> kNearBits = [] {
  std::array<std::uint64_t, 64> near{};
  for (unsigned p = 0; p < 64; ++p) {
    for (unsigned K = 0; K < N && K < 6; ++K) near[p] |= std::uint64_t{1} << (p ^ (1u << K));
  }
  return near;
}();

// A changed care mask can change the next visit of its address and of
// each neighbour. Non-members are marked too; the sweep passes over them.
template <unsigned N>
void Changed(LdxTyp I) {
  unsigned w = I >> 6;
  std::uint64_t self = std::uint64_t{1} << (I & 63);
  Dirty[w] |= self | kNearBits<N>[I & 63];
  for (unsigned K = 6; K < N; ++K) Dirty[w ^ (1u << (K - 6))] |= self;  // other words
}

// One visit: at the lowest line where a rule acts, the adopt rule before
// the drop rule; true when the care mask of I changed. Both rules need a
// member neighbour J whose care mask lies inside I's (a non-member's
// kOutside mask lies inside no mask), and most lines fail that first
// test, so it is made alone. Given it, a rule acts unless the two masks
// are equal and lack line K: the adopt rule, taking J's mask, where J's
// lacks line K, else the drop rule, dropping line K from I's.
template <unsigned N>
bool Visit(IntTyp* DC, LdxTyp I) {
  const unsigned XI = DC[I];
  const unsigned outside = ~XI;
  for (unsigned K = 0; K < N; ++K) {
    unsigned XJ = DC[I ^ (1u << K)];
    if ((XJ & outside) != 0) continue;
    if ((XI >> K & 1u) == 0 && XJ == XI) continue;  // seldom
    DC[I] = static_cast<IntTyp>((XJ >> K & 1u) == 0 ? XJ : XI & ~(1u << K));
    assert((DC[I] & ~XI) == 0 && DC[I] != XI);  // masks only ever lose lines
    return true;
  }
  return false;
}

// Sweeps in ascending order, changes made earlier in a sweep counting.
// A visit depends only on the care masks of the address and its
// neighbours and on who is a member; an address none of these changed
// for since its last visit, which changed nothing, is passed over, so
// the masks come out as if every member were visited on every sweep.
// N is NI, fixed per instance so that the loops over lines unroll.
template <unsigned N>
void Widen(IntTyp Mask, IntTyp Match) {
  constexpr LdxTyp TLG = LdxTyp{1} << N;
  IntTyp* DC = TResult.DC;
  MemberBits.fill(0);
  for (LdxTyp a = 0; a < TLG; ++a) {  // without branches: the bits of a random PROM are unpredictable
    auto member = static_cast<unsigned>(((PROM.OZ[a] & Mask) != 0) == (Match != 0));
    DC[a] = static_cast<IntTyp>(member != 0 ? TLG - 1 : kOutside);
    MemberBits[a >> 6] |= static_cast<std::uint64_t>(member) << (a & 63);
  }
  Dirty = MemberBits;

  IntTyp Stage = 2;
  while (Stage != 0) {
    FlgTyp Iterate = 0;
    for (LdxTyp w = 0; w < (TLG + 63) / 64; ++w) {
      std::uint64_t passed = 0;  // positions of this word already visited in this sweep
      for (std::uint64_t bits; (bits = Dirty[w] & MemberBits[w] & ~passed) != 0;) {
        unsigned p = static_cast<unsigned>(std::countr_zero(bits));
        std::uint64_t b = std::uint64_t{1} << p;
        passed = (b << 1) - 1;
        Dirty[w] &= ~b;
        LdxTyp I = w * 64 + p;
        if (Visit<N>(DC, I)) {
          Changed<N>(I);
          Iterate = 1;
        }
      }
    }
    if (Iterate != 0) continue;
    if (--Stage == 1 && Match == 1) {
      // The undefined addresses join as don't-cares (in the pass for 0
      // their bit of 0 made them members already): they and the members
      // next to them see a new neighbourhood.
      for (LdxTyp a = 0; a < TLG; ++a) {
        if ((PROM.DC[a] & Mask) != 0) continue;
        DC[a] = static_cast<IntTyp>(TLG - 1);
        MemberBits[a >> 6] |= std::uint64_t{1} << (a & 63);
        Changed<N>(a);
      }
    }
  }
}

template <std::size_t... N>
void WidenFor(IntTyp Mask, IntTyp Match, std::index_sequence<N...>) {
  using Widener = void (*)(IntTyp, IntTyp);
  static constexpr Widener kWiden[] = {&Widen<N>...};
  kWiden[NI](Mask, Match);
}

std::uint32_t Slot(std::uint32_t key, std::uint32_t slots) { return (key * 2654435761u) >> 8 & (slots - 1); }

// The distinct terms of the defined addresses of the pass, in order of
// the lowest address holding each, written over masks already visited.
void Collect(IntTyp TLG, IntTyp Mask, IntTyp Match) {
  std::uint32_t slots = 2 * static_cast<std::uint32_t>(TLG);
  std::memset(Known.data(), 0, slots * sizeof Known[0]);
  TResult.LG = 0;
  for (LdxTyp w = 0; w < (TLG + 63u) / 64u; ++w) {
    // The defined addresses whose bit equals Match, 64 at a time.
    std::uint64_t contributing = 0;
    for (LdxTyp p = 0; p < 64 && w * 64 + p < TLG; ++p) {
      LdxTyp a = w * 64 + p;
      auto yes = static_cast<unsigned>(((PROM.OZ[a] & Mask) != 0) == (Match != 0)) &
                 static_cast<unsigned>((PROM.DC[a] & Mask) != 0);
      contributing |= static_cast<std::uint64_t>(yes) << p;
    }
    for (; contributing != 0; contributing &= contributing - 1) {
      auto I = static_cast<IntTyp>(w * 64 + static_cast<LdxTyp>(std::countr_zero(contributing)));
      IntTyp XI = TResult.DC[I];
      auto value = static_cast<IntTyp>(I & XI);
      std::uint32_t key = (static_cast<std::uint32_t>(XI) << 12 | value) + 1;
      std::uint32_t s = Slot(key, slots);
      while (Known[s] != 0 && Known[s] != key) s = (s + 1) & (slots - 1);
      if (Known[s] == key) continue;
      Known[s] = key;
      assert(TResult.LG <= I);
      TResult.OZ[TResult.LG] = value;
      TResult.DC[TResult.LG] = XI;
      ++TResult.LG;
    }
  }
}

}  // namespace

void Minimize() {
  auto Mask = static_cast<IntTyp>(1u << BB);
  IntTyp TLG = PROM.LG;
  PRODUCT.LG = static_cast<IntTyp>(TLG >> 1);

  PRODUCT.OZ = AllocateOrFail(PRODUCT.LG);
  PRODUCT.DC = AllocateOrFail(PRODUCT.LG);
  TResult.OZ = AllocateOrFail(TLG);
  TResult.DC = AllocateOrFail(TLG);

  for (IntTyp Match = 0; Match <= 1; ++Match) {
    // Every address starts with its own minterm (Widen sets the masks).
    WidenFor(Mask, Match, std::make_index_sequence<13>{});
    Collect(TLG, Mask, Match);
    if (PRODUCT.LG >= TResult.LG) {
      for (LdxTyp t = 0; t < TResult.LG; ++t) {
        PRODUCT.OZ[t] = TResult.OZ[t];
        PRODUCT.DC[t] = TResult.DC[t];
      }
      PRODUCT.LG = TResult.LG;
      PRODUCT.OS = static_cast<FlgTyp>(Match);
    }
  }

  platform::HeapRelease(TResult.OZ);
  platform::HeapRelease(TResult.DC);
  TResult.OZ = TResult.DC = nullptr;
}
