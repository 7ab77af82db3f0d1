// Minimize: for data bit BB, the product terms of the greedy widening.
//
// Method. Every address of a pass starts with its own minterm, one care
// mask per address in TResult.DC, and sweep after sweep a member takes
// over a neighbour's larger term (adopt) or drops a line whose mirror
// lies in a neighbour's term (drop); minimize_plain.cpp spells the rules
// out. The distinct terms of the defined addresses are then collected.
//
// Layout. The per-address facts are bit words, 64 addresses a word:
// Ones and Defined (read once per call), MemberBits (the members of the
// stage). Dirty marks the addresses whose next visit may change their
// mask: only they are visited, so the masks come out as if every member
// were visited on every sweep. Changes[0] and [1] are the addresses
// changed in this sweep and the last, by the sweep's parity: a change
// across a line of 6 or more lies in another word, which learns of it
// when it is swept. Known is the hash set of the terms collected.
#include <array>
#include <bit>
#include <cassert>
#include <cstring>
#include <utility>

#include "platform/platform.h"
#include "veska.h"

namespace {

TruTyp TResult;

// Working state of a call and its passes, fixed in size so that the heap
// holds only the four arrays of a call.
using Words = std::array<std::uint64_t, kPromSize / 64>;  // one bit an address, 64 a word
Words Ones;         // data bit BB is 1, read once for both passes
Words Defined;      // data bit BB is defined
Words MemberBits;   // members of the current stage
Words Dirty;        // may change on its next visit
Words Changes[2];   // changed in the previous sweep and in this one, by Sweep's parity
std::array<std::uint32_t, 2 * kPromSize> Known;  // terms collected, hashed; 0 = empty

// The addresses of word w whose data bit is Match, undefined ones read
// as 0.
std::uint64_t BitIs(IntTyp Match, LdxTyp w) { return Match != 0 ? Ones[w] : ~Ones[w]; }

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
// Within a sweep, the word being swept keeps its marks itself, and the
// other words learn of a change only when they are swept (see Widen).
// A change made between sweeps marks every word at once:
template <unsigned N>
void ChangedNow(LdxTyp I) {
  unsigned w = I >> 6;
  std::uint64_t self = std::uint64_t{1} << (I & 63);
  Dirty[w] |= self | kNearBits<N>[I & 63];
  for (unsigned K = 6; K < N; ++K) Dirty[w ^ (1u << (K - 6))] |= self;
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
    if ((XJ & ~(1u << K)) == XI) continue;  // equal masks that lack line K, in one test
    DC[I] = static_cast<IntTyp>((XJ >> K & 1u) == 0 ? XJ : XI & ~(1u << K));
    assert((DC[I] & ~XI) == 0 && DC[I] != XI);  // masks only ever lose lines
    return true;
  }
  return false;
}

// For each position in a word, whose bit marks it among the lower half
// of the pairs across line K < 6.
constexpr std::uint64_t kLowerOfPair[6] = {0x5555555555555555, 0x3333333333333333, 0x0F0F0F0F0F0F0F0F,
                                           0x00FF00FF00FF00FF, 0x0000FFFF0000FFFF, 0x00000000FFFFFFFF};

// The positions of word w whose neighbour across line K is a member.
std::uint64_t AcrossLine(LdxTyp w, unsigned K) {
  if (K >= 6) return MemberBits[w ^ (1u << (K - 6))];
  std::uint64_t m = MemberBits[w];
  unsigned s = 1u << K;
  return ((m >> s) & kLowerOfPair[K]) | ((m & kLowerOfPair[K]) << s);
}

// The first sweep of a pass, where every member still has the full mask,
// needs no visits: a member's first rule acts at its lowest line K to a
// member, and leaves it the full mask without line K, whichever rule it
// is (the drop rule, or the adopt rule from a lower neighbour that has
// just lost the same line). A member with no member neighbour keeps its
// mask. So the members that change are those with a member neighbour;
// only they can change on the next sweep, for every member next to one
// of them has changed too.
template <unsigned N>
void FirstSweep(IntTyp* DC) {
  constexpr LdxTyp kWords = ((LdxTyp{1} << N) + 63) / 64;
  constexpr auto kFull = static_cast<IntTyp>((1u << N) - 1);
  for (LdxTyp w = 0; w < kWords; ++w) {
    std::uint64_t unchanged = MemberBits[w];
    for (unsigned K = 0; K < N; ++K) {
      std::uint64_t acting = unchanged & AcrossLine(w, K);
      unchanged &= ~acting;
      for (; acting != 0; acting &= acting - 1) {
        DC[w * 64 + static_cast<LdxTyp>(std::countr_zero(acting))] = static_cast<IntTyp>(kFull & ~(1u << K));
      }
    }
    Dirty[w] = MemberBits[w] & ~unchanged;
  }
}

// Every address starts with its own minterm; a non-member's mask reads
// as kOutside.
template <unsigned N>
void SetUpPass(IntTyp Match) {
  constexpr LdxTyp TLG = LdxTyp{1} << N;
  constexpr LdxTyp kWords = (TLG + 63) / 64;
  constexpr std::uint64_t kLast = TLG >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << (TLG & 63)) - 1;
  constexpr auto kFull = static_cast<IntTyp>(TLG - 1);
  IntTyp* DC = TResult.DC;
  for (LdxTyp w = 0; w < kWords; ++w) {
    std::uint64_t members = BitIs(Match, w) & kLast;
    MemberBits[w] = members;
    // Without a branch: the bits of a random PROM are unpredictable.
    for (LdxTyp p = 0; p < 64 && w * 64 + p < TLG; ++p) {
      auto in = static_cast<IntTyp>(0u - static_cast<unsigned>(members >> p & 1u));
      DC[w * 64 + p] = static_cast<IntTyp>(kOutside ^ (in & (kOutside ^ kFull)));
    }
  }
}

// One sweep after the first, in ascending order, changes made earlier in
// the sweep counting; true when it changed a mask. `Sweep` counts the
// sweeps of the pass, and its parity picks the change set it fills.
// Inlined by force: called as a function it costs a tenth more.
template <unsigned N>
[[gnu::always_inline]] inline bool Sweep(unsigned Sweep) {
  constexpr LdxTyp kWords = ((LdxTyp{1} << N) + 63) / 64;
  IntTyp* DC = TResult.DC;
  Words& now = Changes[Sweep & 1];
  now.fill(0);
  bool changed_any = false;
  for (LdxTyp w = 0; w < kWords; ++w) {
    // Changes at the same position in the other words since this word
    // was last swept: in the lower ones during this sweep, in the upper
    // ones after this word in the previous sweep. The word is chosen by
    // index, not by a branch.
    std::uint64_t dirty = Dirty[w];
    for (unsigned K = 6; K < N; ++K) {
      unsigned lower = w >> (K - 6) & 1u;  // the other word lies below
      dirty |= Changes[(Sweep ^ lower ^ 1u) & 1u][w ^ (1u << (K - 6))];
    }
    // The word's marks stay in registers while it is swept.
    const std::uint64_t members = MemberBits[w];
    std::uint64_t changed = 0;
    std::uint64_t passed = 0;  // positions of this word already visited in this sweep
    for (std::uint64_t bits; (bits = dirty & members & ~passed) != 0;) {
      unsigned p = static_cast<unsigned>(std::countr_zero(bits));
      std::uint64_t b = std::uint64_t{1} << p;
      passed = (b << 1) - 1;
      dirty &= ~b;
      if (Visit<N>(DC, w * 64 + p)) {
        dirty |= b | kNearBits<N>[p];
        changed |= b;
      }
    }
    Dirty[w] = dirty;
    now[w] = changed;
    changed_any |= changed != 0;
  }
  return changed_any;
}

// Stage 1 of the pass for 1: the undefined addresses join as don't-cares
// (in the pass for 0 their bit of 0 made them members already), and they
// and the members next to them see a new neighbourhood.
template <unsigned N>
void JoinUndefined() {
  constexpr LdxTyp TLG = LdxTyp{1} << N;
  constexpr LdxTyp kWords = (TLG + 63) / 64;
  constexpr std::uint64_t kLast = TLG >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << (TLG & 63)) - 1;
  constexpr auto kFull = static_cast<IntTyp>(TLG - 1);
  for (LdxTyp w = 0; w < kWords; ++w) {
    for (std::uint64_t joining = ~Defined[w] & kLast; joining != 0; joining &= joining - 1) {
      LdxTyp a = w * 64 + static_cast<LdxTyp>(std::countr_zero(joining));
      TResult.DC[a] = kFull;
      MemberBits[w] |= std::uint64_t{1} << (a & 63);
      ChangedNow<N>(a);
    }
  }
}

// The widening of one pass: stage 2 among the addresses of the bit
// Match, then stage 1 with the don't-cares, each until a sweep changes
// nothing. An address none of whose inputs changed since its last visit,
// which changed nothing, is passed over, so the masks come out as if
// every member were visited on every sweep. N is NI, fixed per instance
// so that the loops over lines unroll.
template <unsigned N>
void Widen(IntTyp Match) {
  SetUpPass<N>(Match);
  FirstSweep<N>(TResult.DC);
  Changes[0].fill(0);
  Changes[1].fill(0);
  // If the first sweep changed nothing, the next one is empty and ends
  // the stage in its place.
  IntTyp Stage = 2;
  for (unsigned n = 1; Stage != 0; ++n) {
    if (Sweep<N>(n)) continue;
    if (--Stage == 1 && Match == 1) JoinUndefined<N>();
  }
}

template <std::size_t... N>
void WidenFor(IntTyp Match, std::index_sequence<N...>) {
  using Widener = void (*)(IntTyp);
  static constexpr Widener kWiden[] = {&Widen<N>...};
  kWiden[NI](Match);
}

std::uint32_t Slot(std::uint32_t key, std::uint32_t slots) { return (key * 2654435761u) >> 8 & (slots - 1); }

// The distinct terms of the defined addresses of the pass, in order of
// the lowest address holding each, written over masks already visited.
void Collect(IntTyp TLG, IntTyp Match) {
  std::uint32_t slots = 2 * static_cast<std::uint32_t>(TLG);
  std::memset(Known.data(), 0, slots * sizeof Known[0]);
  TResult.LG = 0;
  for (LdxTyp w = 0; w < (TLG + 63u) / 64u; ++w) {
    // The defined addresses whose bit equals Match.
    std::uint64_t contributing = BitIs(Match, w) & Defined[w];
    for (; contributing != 0; contributing &= contributing - 1) {
      auto I = static_cast<IntTyp>(w * 64 + static_cast<LdxTyp>(std::countr_zero(contributing)));
      IntTyp XI = TResult.DC[I];
      auto value = static_cast<IntTyp>(I & XI);
      std::uint32_t key = (static_cast<std::uint32_t>(XI) << 12 | value) + 1;
      std::uint32_t s = Slot(key, slots);
      // Whether the term is new is unpredictable: the probe ends on an
      // empty slot or on the key in one test (the product of the two
      // differences is 0, and cannot overflow), and the term is written
      // either way, kept if new.
      while (std::uint64_t{Known[s]} * (Known[s] ^ key) != 0) s = (s + 1) & (slots - 1);
      // The entry written lies at or below I, whose mask is read already:
      // a term kept, or I's own mask again.
      auto fresh = static_cast<IntTyp>(Known[s] == 0);
      Known[s] = key;
      assert(TResult.LG <= I);
      TResult.OZ[TResult.LG] = value;
      TResult.DC[TResult.LG] = XI;
      TResult.LG = static_cast<IntTyp>(TResult.LG + fresh);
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

  Ones.fill(0);
  Defined.fill(0);
  for (LdxTyp a = 0; a < TLG; ++a) {
    Ones[a >> 6] |= static_cast<std::uint64_t>((PROM.OZ[a] & Mask) != 0) << (a & 63);
    Defined[a >> 6] |= static_cast<std::uint64_t>((PROM.DC[a] & Mask) != 0) << (a & 63);
  }

  for (IntTyp Match = 0; Match <= 1; ++Match) {
    // Every address starts with its own minterm (Widen sets the masks).
    WidenFor(Match, std::make_index_sequence<kMaxLines + 1>{});
    Collect(TLG, Match);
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
