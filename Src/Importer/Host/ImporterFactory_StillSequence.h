#pragma once
// The frame rate of numbered stills, from the timecodes that their first and last files carry: the first file's own
// timecode rate when it reports one, else the first of the common rates at which the two timecodes lie exactly as
// many frames apart as the sequence has frames between them. Stills without timecode give no rate, and the caller
// keeps the one it asked for.
//
// Pure functions; any thread.
#include "Foundation/Timecode.h"
#include "IntakeHub/Export.h"
#include "ML/Inc/Importer/RawTimecode.h"
#include "MediaTypes/FrameRate.h"

#include <cstdint>
#include <vector>

namespace ML
{
/// The timecode at each common rate and display, in the order in which they are tried: 23.976, 24, 25, 29.97
/// non-drop, 29.97 drop, 30, 50, 59.94 non-drop, 59.94 drop, 60.
INTAKEHUB_INSIDE_API std::vector<ZEP::Timecode> BuildTimecodeCandidates(const RawTimecodeRec& inTimecode);

/// The rate of inFrameCount stills whose first file has the timecode inFirst (at inFirstRate, kFrameRate_Zero when
/// the file gave none) and whose last file has inLast. Without a rate of the first file: false, with outRate
/// untouched, when the last file carries no timecode (all four fields 0) or when no common rate fits.
INTAKEHUB_INSIDE_API bool StillSequenceRateFromTimecodes(const RawTimecodeRec& inFirst,
                                                         noxmediatypes::FrameRate inFirstRate,
                                                         const RawTimecodeRec& inLast, std::int32_t inFrameCount,
                                                         noxmediatypes::FrameRate& outRate);
} // namespace ML
