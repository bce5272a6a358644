/*
 * Turns the steps of a caption scan and its decode into messages posted to the UI thread through
 * one station. Progress notices and the decode's start first have to win a turn from
 * TakeTimedTurn; one that does not is dropped, not queued. The scan's start and both end notices
 * skip that test.
 */
#include "Importer/Core/CaptionProgressReporter.h"

#include "Core/Clock.h"
#include "IntakeHub/Registrations.h"
#include "ML/Inc/Importer/CaptionMessages.h"
#include "Messaging/StationUtils.h"

namespace ML
{
namespace
{
using noxcore::utility::HighPrecisionTime;
using noxcore::utility::ImmutableString;

// Built on first use, so it does not depend on the order in which static objects of other files
// are initialized.
const ImmutableString& ConformedAudioStation()
{
    static const ImmutableString sStation(IntakeHub::kConformedAudioStationName);
    return sStation;
}
} // namespace

// The clock starts here, so timed notices in the first 250 ms are dropped.
CaptionProgressReporter::CaptionProgressReporter(UTF16String inName, const ImmutableString& inStation)
    : mName(std::move(inName)), mStation(inStation.IsEmpty() ? ConformedAudioStation() : inStation),
      mLastPostTicks(HighPrecisionTime::GetTickCount())
{
}

CaptionProgressReporter::~CaptionProgressReporter()
{
    ReportScanFinished();
    Finish();
}

// A refused call leaves the clock alone. After a post at 0 ms, calls at 100 and 240 ms are
// refused, one at 260 ms passes, and the next can pass from 510 ms.
bool CaptionProgressReporter::TakeTimedTurn()
{
    const std::uint64_t now = HighPrecisionTime::GetTickCount();
    const std::chrono::nanoseconds elapsed(HighPrecisionTime::ConvertToNanos(now - mLastPostTicks));
    if (elapsed < kMinimumInterval)
        return false;
    mLastPostTicks = now;
    return true;
}

void CaptionProgressReporter::ReportScanStarted()
{
    ZEP::StationUtils::PostMessageToUIThread(mStation, ClosedCaptionScanStarted(mName), false);
}

void CaptionProgressReporter::ReportScanProgress(float inProgress)
{
    if (TakeTimedTurn())
        ZEP::StationUtils::PostMessageToUIThread(mStation, ClosedCaptionScanProgress(mName, inProgress), false);
}

void CaptionProgressReporter::ReportScanFinished()
{
    ZEP::StationUtils::PostMessageToUIThread(mStation, ClosedCaptionScanFinished(mName), false);
}

void CaptionProgressReporter::SetStatusText(const UTF16String& inText)
{
    // Stored even when the notice below is dropped, so the next decode-progress notice still
    // carries the latest text.
    mStatusText = inText;
    if (TakeTimedTurn())
        ZEP::StationUtils::PostMessageToUIThread(mStation, ClosedCaptionDecodeStarted(mName), false);
}

void CaptionProgressReporter::SetProgress(std::uint32_t inDone, std::uint32_t inTotal)
{
    if (inTotal == 0)
        return;
    const float progress = static_cast<float>(inDone) / static_cast<float>(inTotal);
    if (TakeTimedTurn())
        ZEP::StationUtils::PostMessageToUIThread(mStation, ClosedCaptionDecodeProgress(mName, progress, mStatusText),
                                                 false);
}

void CaptionProgressReporter::Finish()
{
    ZEP::StationUtils::PostMessageToUIThread(mStation, ClosedCaptionDecodeFinished(mName), false);
}
} // namespace ML
