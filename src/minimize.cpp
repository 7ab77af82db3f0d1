#include "platform.h"
#include "veska.h"

namespace {

TruTyp TResult;

IntTyp* AllocateOrFail(LdxTyp entries) {
  IntTyp* block = platform::HeapAllocate(entries);
  if (block == nullptr) Error(100);
  return block;
}

bool Bit(IntTyp a, IntTyp Mask) { return (PROM.OZ[a] & Mask) != 0; }
bool Defined(IntTyp a, IntTyp Mask) { return (PROM.DC[a] & Mask) != 0; }

// Stage 2 admits only the addresses whose bit equals Match (an undefined
// address reads as 0); stage 1 adds the undefined ones as don't-cares.
bool Member(IntTyp a, IntTyp Mask, IntTyp Match, IntTyp Stage) {
  return static_cast<IntTyp>(Bit(a, Mask)) == Match || (Stage == 1 && !Defined(a, Mask));
}

void Widen(IntTyp TLG, IntTyp Mask, IntTyp Match) {
  IntTyp Stage = 2;
  while (Stage != 0) {
    FlgTyp Iterate = 0;
    for (LdxTyp ii = 0; ii < TLG; ++ii) {
      auto I = static_cast<IntTyp>(ii);
      if (!Member(I, Mask, Match, Stage)) continue;
      for (IntTyp K = 0; K < NI; ++K) {
        auto Amask = static_cast<IntTyp>(1u << K);
        auto J = static_cast<IntTyp>(I ^ Amask);
        if (!Member(J, Mask, Match, Stage)) continue;
        IntTyp XI = TResult.DC[I];
        IntTyp XJ = TResult.DC[J];
        auto EQ = static_cast<IntTyp>(~(I ^ J));
        auto SS = static_cast<IntTyp>((XI & EQ) | static_cast<IntTyp>(~XJ));
        if (SS == 0xFFFF && XJ != XI) {  // J's term holds I's: take it over
          TResult.DC[I] = XJ;
          Iterate = 1;
          break;
        }
        if ((XI & Amask) != 0 && static_cast<IntTyp>(SS | Amask) == 0xFFFF) {  // mirror lies in J's term
          TResult.DC[I] = static_cast<IntTyp>(XI & ~Amask);
          Iterate = 1;
          break;
        }
      }
    }
    if (Iterate == 0) --Stage;
  }
}

// The distinct terms of the defined addresses of the pass, in order of
// the lowest address holding each, written over masks already visited.
void Collect(IntTyp TLG, IntTyp Mask, IntTyp Match) {
  TResult.LG = 0;
  for (LdxTyp ii = 0; ii < TLG; ++ii) {
    auto I = static_cast<IntTyp>(ii);
    if (static_cast<IntTyp>(Bit(I, Mask)) != Match || !Defined(I, Mask)) continue;
    FlgTyp AddIt = 1;
    IntTyp XI = TResult.DC[I];
    auto value = static_cast<IntTyp>(I & XI);
    for (LdxTyp t = 0; t < TResult.LG; ++t) {
      if (TResult.DC[t] == XI && TResult.OZ[t] == value) {
        AddIt = 0;
        break;
      }
    }
    if (AddIt != 0) {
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
    for (LdxTyp ii = 0; ii < TLG; ++ii) TResult.DC[ii] = static_cast<IntTyp>(TLG - 1);
    Widen(TLG, Mask, Match);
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
