/*
 * Finds the frame rate of a still sequence by trial. Each raw timecode is turned into one
 * candidate per entry of a fixed table of rates and displays, and the search walks the first and
 * last candidates side by side until one pair lies the right number of frames apart. The functions
 * share no mutable state, and the table's order is part of the result.
 */
#include "Importer/Host/ImporterFactory_StillSequence.h"

#include "MediaTypes/TickTime.h"
#include "MediaTypes/TimeDisplay.h"

#include <array>
#include <cstddef>

namespace ML
{
namespace
{
struct TimecodeForm
{
    noxmediatypes::FrameRate mRate;
    noxmediatypes::TimeDisplay mDisplay{};
};

// The order decides between rates that fit equally well: the earlier one wins.
constexpr std::array kTimecodeForms{
    TimecodeForm{noxmediatypes::kFrameRate_23976, noxmediatypes::kTimeDisplay_23976Timecode},
    TimecodeForm{noxmediatypes::kFrameRate_Film24, noxmediatypes::kTimeDisplay_24Timecode},
    TimecodeForm{noxmediatypes::kFrameRate_VideoPAL, noxmediatypes::kTimeDisplay_25Timecode},
    TimecodeForm{noxmediatypes::kFrameRate_VideoNTSC, noxmediatypes::kTimeDisplay_2997NonDropTimecode},
    TimecodeForm{noxmediatypes::kFrameRate_VideoNTSC, noxmediatypes::kTimeDisplay_2997DropTimecode},
    TimecodeForm{noxmediatypes::kFrameRate_Video30, noxmediatypes::kTimeDisplay_30Timecode},
    TimecodeForm{noxmediatypes::kFrameRate_VideoPAL_HD, noxmediatypes::kTimeDisplay_50Timecode},
    TimecodeForm{noxmediatypes::kFrameRate_VideoNTSC_HD, noxmediatypes::kTimeDisplay_5994NonDropTimecode},
    TimecodeForm{noxmediatypes::kFrameRate_VideoNTSC_HD, noxmediatypes::kTimeDisplay_5994DropTimecode},
    TimecodeForm{noxmediatypes::kFrameRate_Video60, noxmediatypes::kTimeDisplay_60Timecode},
};

// A last file stamped 00:00:00:00 cannot be told from one without timecode, so both count as none.
bool IsNoTimecode(const RawTimecodeRec& inTimecode)
{
    return inTimecode == RawTimecodeRec{};
}
} // namespace

// Candidates stand in table order, so equal indices in two results mean the same rate and display.
std::vector<ZEP::Timecode> BuildTimecodeCandidates(const RawTimecodeRec& inTimecode)
{
    std::vector<ZEP::Timecode> candidates;
    candidates.reserve(kTimecodeForms.size());
    for (const TimecodeForm& form : kTimecodeForms)
    {
        ZEP::Timecode& candidate = candidates.emplace_back(form.mRate, form.mDisplay);
        candidate.IncrementHMSF(inTimecode.mHours, inTimecode.mMinutes, inTimecode.mSeconds, inTimecode.mFrames);
    }
    return candidates;
}

// Example: 101 stills from 00:00:00:00 to 00:00:04:00 have 100 frames between them. Counting 24
// frames a second gives 96, counting 25 gives 100, so the PAL rate is the answer.
bool StillSequenceRateFromTimecodes(const RawTimecodeRec& inFirst, noxmediatypes::FrameRate inFirstRate,
                                    const RawTimecodeRec& inLast, std::int32_t inFrameCount,
                                    noxmediatypes::FrameRate& outRate)
{
    if (!inFirstRate.IsZero())
    {
        outRate = inFirstRate;
        return true;
    }
    if (IsNoTimecode(inLast))
        return false;

    const std::vector<ZEP::Timecode> firsts = BuildTimecodeCandidates(inFirst);
    const std::vector<ZEP::Timecode> lasts = BuildTimecodeCandidates(inLast);
    // Widened before the subtraction, so that the smallest 32-bit count cannot overflow.
    const std::int64_t framesBetween = std::int64_t{inFrameCount} - 1;
    for (std::size_t index = 0; index < firsts.size(); ++index)
    {
        const noxmediatypes::FrameRate rate = firsts[index].GetFrameRate();
        // Drop and non-drop forms share a rate but not a span: from 00:00:59:29 to 00:01:00:02 is
        // one frame with drop counting and three without.
        const noxmediatypes::TickTime span = lasts[index].GetTime() - firsts[index].GetTime();
        if (noxmediatypes::TickTime::ToFrame32(span, rate) == framesBetween)
        {
            outRate = rate;
            return true;
        }
    }
    return false;
}
} // namespace ML
