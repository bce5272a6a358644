#pragma once
// The notices of a closed-caption scan. The scan task posts them, through its CaptionProgressReporter, to the
// conformed-audio station (kConformedAudioStationName); each names the title of the caption importer instance.
// "Scan" is the plug-in delivering caption data, "decode" the conversion of that data into caption tracks.
// Any thread builds and posts them; they are delivered on the user-interface thread.
#include "Core/Text.h"
#include "Messaging/Message.h"

#include <utility>

namespace ML
{
class ClosedCaptionScanStarted final : public ZEP::MessageImpl<ClosedCaptionScanStarted>,
                                       public ZEP::Allocated<ClosedCaptionScanStarted>
{
public:
    explicit ClosedCaptionScanStarted(UTF16String inName) : mName(std::move(inName)) {}
    UTF16String mName;
};

/// mProgress is the plug-in's own measure, 0 to 1.
class ClosedCaptionScanProgress final : public ZEP::MessageImpl<ClosedCaptionScanProgress>,
                                        public ZEP::Allocated<ClosedCaptionScanProgress>
{
public:
    ClosedCaptionScanProgress(UTF16String inName, float inProgress) : mName(std::move(inName)), mProgress(inProgress) {}
    UTF16String mName;
    float mProgress;
};

class ClosedCaptionScanFinished final : public ZEP::MessageImpl<ClosedCaptionScanFinished>,
                                        public ZEP::Allocated<ClosedCaptionScanFinished>
{
public:
    explicit ClosedCaptionScanFinished(UTF16String inName) : mName(std::move(inName)) {}
    UTF16String mName;
};

class ClosedCaptionDecodeStarted final : public ZEP::MessageImpl<ClosedCaptionDecodeStarted>,
                                         public ZEP::Allocated<ClosedCaptionDecodeStarted>
{
public:
    explicit ClosedCaptionDecodeStarted(UTF16String inName) : mName(std::move(inName)) {}
    UTF16String mName;
};

/// mProgress is done / total of the conversion; mStatusText the conversion's latest words for the user.
class ClosedCaptionDecodeProgress final : public ZEP::MessageImpl<ClosedCaptionDecodeProgress>,
                                          public ZEP::Allocated<ClosedCaptionDecodeProgress>
{
public:
    ClosedCaptionDecodeProgress(UTF16String inName, float inProgress, UTF16String inStatusText)
        : mName(std::move(inName)), mProgress(inProgress), mStatusText(std::move(inStatusText))
    {
    }
    UTF16String mName;
    float mProgress;
    UTF16String mStatusText;
};

class ClosedCaptionDecodeFinished final : public ZEP::MessageImpl<ClosedCaptionDecodeFinished>,
                                          public ZEP::Allocated<ClosedCaptionDecodeFinished>
{
public:
    explicit ClosedCaptionDecodeFinished(UTF16String inName) : mName(std::move(inName)) {}
    UTF16String mName;
};
} // namespace ML
