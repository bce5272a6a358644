#pragma once
// A project's defaults for new media, offered through lookup by a project (BackEnd/Project/Sequence.h) that has
// them: the rates, frame and pixel shape at which a file that the project makes for itself (a trimmed copy, for
// one) is opened. Any thread; the answers do not change while a caller holds the project.
#include "Foundation/Object.h"
#include "MediaFramework/VideoFrame.h"
#include "MediaTypes/FrameRate.h"
#include "MediaTypes/PixelAspectRatio.h"

namespace BE
{
struct IProjectVideoSettings : ZEP::ZEPUnknown
{
    ZEP_INTERFACE(IProjectVideoSettings, ZEP::ZEPUnknown, "{5D0B7A3E-2C41-4F96-8E1B-7A9C3D5E2F60}")

    virtual noxmediatypes::FrameRate GetVideoFrameRate() const = 0;
    virtual MF::VideoFrameRect GetVideoFrameRect() const = 0;
    virtual noxmediatypes::PixelAspectRatio GetPixelAspectRatio() const = 0;
};

struct IProjectAudioSettings : ZEP::ZEPUnknown
{
    ZEP_INTERFACE(IProjectAudioSettings, ZEP::ZEPUnknown, "{E8C7F78F-73EA-4E23-8E3F-5BBA59BBECBC}")

    /// Ticks per sample frame.
    virtual noxmediatypes::FrameRate GetAudioFrameRate() const = 0;
};
} // namespace BE
