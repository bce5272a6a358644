#pragma once
// Tells the user interface how far a closed-caption scan has come (ML/Inc/Importer/CaptionMessages.h): the scan
// task calls the Report* operations while the plug-in delivers data, and the captioning library calls the
// ProgressCallbacks while it converts that data. Progress notices and the decode's start are timed: at most one of
// them every kMinimumInterval, all sharing one clock. The start and end notices always go out. Destroying the
// reporter posts the scan's end and the decode's end once more, so that a task that stops early still closes what
// it opened.
//
// Ownership and threads: made, used and destroyed by one scan task; the captioning library calls it back from
// within the conversion that the task runs. No lock.
#include "Captioning/ProgressCallbacks.h"
#include "Core/ImmutableString.h"
#include "Core/Text.h"
#include "IntakeHub/Export.h"

#include <chrono>
#include <cstdint>

namespace ML
{
class INTAKEHUB_INSIDE_API CaptionProgressReporter final : public noxcaptioning::ProgressCallbacks
{
public:
    static constexpr std::chrono::milliseconds kMinimumInterval{250};

    /// inName names the scan in every notice (the caption instance's title). inStation is where the notices go;
    /// the conformed-audio station when empty.
    explicit CaptionProgressReporter(UTF16String inName, const noxcore::utility::ImmutableString& inStation = {});
    ~CaptionProgressReporter() override;
    CaptionProgressReporter(const CaptionProgressReporter&) = delete;
    CaptionProgressReporter& operator=(const CaptionProgressReporter&) = delete;

    void ReportScanStarted();
    /// inProgress is the plug-in's own measure; timed.
    void ReportScanProgress(float inProgress);
    void ReportScanFinished();

    /// Stores the text for the next decode-progress notice; the decode's start, timed.
    void SetStatusText(const UTF16String& inText) override;
    /// Nothing when inTotal is 0; else a timed decode-progress notice of inDone / inTotal.
    void SetProgress(std::uint32_t inDone, std::uint32_t inTotal) override;
    /// The decode's end; not timed.
    void Finish() override;
    /// A conversion is never cancelled.
    bool IsCanceled() override { return false; }

private:
    /// True, and the clock restarted, when kMinimumInterval has passed since the last timed notice.
    bool TakeTimedTurn();

    UTF16String mName;
    UTF16String mStatusText;
    noxcore::utility::ImmutableString mStation;
    std::uint64_t mLastPostTicks;
};
} // namespace ML
