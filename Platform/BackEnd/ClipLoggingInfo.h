#pragma once
// What an editor logs about a clip, and how a capture was made: the values that the application hands an opened
// file's metadata when a clip is logged or captured (BE::IMediaMetaData::InjectMetadata). The application
// implements both; the library reads them on the caller's thread and keeps no reference.
#include "Core/Text.h"
#include "Foundation/Object.h"
#include "MediaTypes/FrameRate.h"

#include <ctime>

namespace BE
{
struct IClipLoggingInfo : ZEP::ZEPUnknown
{
    ZEP_INTERFACE(IClipLoggingInfo, ZEP::ZEPUnknown, "{6f0d3a52-9b1e-4d7c-8f26-3c5e1a7b9d40}")

    /// The clip's frame duration in ticks; kFrameRate_Zero when unset.
    virtual noxmediatypes::FrameRate GetFrameRate() = 0;
    virtual UTF16String GetDescription() = 0;
    /// The tape name that stands in for the one the media carries.
    virtual UTF16String GetAltTapeName() = 0;
    virtual UTF16String GetScene() = 0;
    virtual UTF16String GetShotName() = 0;
    /// Seconds of calendar time (UTC) at which the shot was taken.
    virtual std::time_t GetShotDate() = 0;
    virtual UTF16String GetLogComment() = 0;
};

struct ICaptureSettings : ZEP::ZEPUnknown
{
    ZEP_INTERFACE(ICaptureSettings, ZEP::ZEPUnknown, "{b2c47e19-5a63-4f08-9d1e-7a40c6e2f8b3}")

    virtual UTF16String GetVideoCompressor() = 0;
    virtual UTF16String GetAudioCompressor() = 0;
};
} // namespace BE
