// The pieces of the -g phases that the one device's design and the two
// of a split share: the report of a placed design, its two files, the
// signature, and the PROM as the checks and the split read it.
#ifndef VESKA_OUTGAL_H
#define VESKA_OUTGAL_H

#include <array>
#include <string>
#include <string_view>

#include "gal/gal.h"
#include "gal/verify.h"
#include "outputs.h"
#include "veska.h"

// The heading (after `label`) and the rows of one placed design, the
// Minimum column from `chosen`, then what its pins need of the board and,
// where it does not fit, why.
void ReportPlaced(const gal::Placed& placed, const std::array<ChosenTyp, 8>& chosen,
                  std::string_view label = {});

// The source and the fuse map of a design that fits, and with --svg its
// drawing, into the rows of NAME`part`.GAL, .JED and .svg ("-A" for
// device A of a split, empty for one device); `note` (whole lines) ends
// the source's description.
void WriteDesign(const gal::Placed& placed, std::string_view part, const std::string& signature,
                 const std::string& note);

// The design's signature: the output files' base name, up to 8 characters.
std::string GalSignature();

// PROM as it stands, every data bit in.
gal::PromImage PromImage();

// The split: the search where one device does not hold the PROM (after
// PlaceGAL), its report in place of the one device's, its four files in
// place of NAME.GAL and NAME.JED, and the refusal's last line without
// --split: how --split would fit, or that no pair does.
void FindSplit();
void ReportSplit();
void OutSplit();
std::string SplitAdvice();

#endif
