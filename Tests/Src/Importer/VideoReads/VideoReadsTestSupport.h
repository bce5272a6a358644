#pragma once
// A fixture for frame reads of a video stream: a stream set up through an opened instance of the scripted plug-in,
// which paints the frames that it is asked to render (see xScriptedSetPaintsFrames), and handles on frames that
// the plug-in hands over.
#include "Platform/VideoFrame/FrameTestSupport.h"
#include "Src/Importer/Core/Instance/InstanceTestSupport.h"

#include "ML/Inc/Importer/ImporterResults.h"
#include "ML/Inc/Importer/VideoImporterStream.h"
#include "VideoFrame/CPix.h"
#include "VideoFrame/SharedVideoFrameCache.h"

#include <cstring>

namespace VideoReadsTest
{
namespace nm = noxmediatypes;
using nm::TickTime;
using VFTest::Bgra;
using VFTest::FrameRef;

constexpr std::int32_t kWidth = 64;
constexpr std::int32_t kHeight = 32;
constexpr std::int32_t kFrames = 40;
constexpr std::int32_t kSampleSize = 1001;

/// A 64x32 stream at 30000/1001 with 40 frames, as a plug-in fills the record.
inline imFileInfoRec8 StreamInfo()
{
    imFileInfoRec8 info{};
    info.hasVideo = 1;
    info.width = kWidth;
    info.height = kHeight;
    info.fieldType = kImpFieldTypeProgressive;
    info.alphaType = kImpAlphaStraight;
    info.vidScale = 30000;
    info.vidSampleSize = kSampleSize;
    info.vidDuration = kFrames * kSampleSize;
    return info;
}

inline TickTime FrameTime(std::int64_t inFrame)
{
    return TickTime::FromFrames(inFrame, nm::kFrameRate_VideoNTSC);
}

/// The painted pixel of frame inFrame at (x, y), as the scripted plug-in paints it.
inline Bgra Painted(std::int32_t inFrame, std::int32_t inX, std::int32_t inY)
{
    return {inFrame & 0xFF, inX & 0xFF, inY & 0xFF, kScriptedPaintAlpha};
}

template <class Record>
Record RecordOf(const ScriptedPluginCall& inCall)
{
    Record record{};
    std::memcpy(&record, inCall.captured, std::min<std::size_t>(sizeof record, inCall.capturedSize));
    return record;
}

class VideoReadsFixture : public InstanceTest
{
protected:
    void SetUp() override
    {
        InstanceTest::SetUp();
        mLiveHandles = VF::GetLiveCPixCount();
    }

    void TearDown() override
    {
        VF::SharedVideoFrameCache::ExpireAllFramesFromCache();
        mInstance.Reset();
        InstanceTest::TearDown();
    }

    ZEP::InterfaceRef<ML::VideoImporterStream> MakeStream(imFileInfoRec8 inInfo = StreamInfo(),
                                                          ML::VideoStreamSetup inSetup = {})
    {
        if (!mInstance)
            mInstance = MakeOpenInstance();
        auto stream = ZEP::MakeObject<ML::VideoImporterStream>();
        inSetup.mInstance = AsInterface(mInstance);
        if (inSetup.mTargetVideoFrameRate.IsZero())
            inSetup.mTargetVideoFrameRate = nm::kFrameRate_VideoNTSC;
        if (!inSetup.mPixelAspectRatio.IsValid())
            inSetup.mPixelAspectRatio = nm::kPixelAspectRatio_Square;
        EXPECT_EQ(stream->Init(inInfo, inSetup), ML::kResultImporterSuccess);
        stream->SetContentStateID(kContentState, kContentState);
        Plugin().ForgetCalls();
        return stream;
    }

    /// A frame that the plug-in hands over, filled with one pixel value; its handle is queued in the plug-in.
    FrameRef QueueDelivered(const Bgra& inPixel, std::int32_t inWidth = kWidth, std::int32_t inHeight = kHeight)
    {
        FrameRef frame = VFTest::MakeFrame(MF::kPixelFormat_BGRA_4444_8u, inWidth, inHeight);
        VFTest::FillBgra(frame, inPixel);
        Plugin().QueueDeliveredFrame(VF::NewCPixFromVideoFrame(frame));
        return frame;
    }

    std::vector<ScriptedPluginCall> CallsOf(std::int32_t inSelector) const
    {
        std::vector<ScriptedPluginCall> calls;
        for (const ScriptedPluginCall& call : mPlugin->CallDetails())
            if (call.selector == inSelector)
                calls.push_back(call);
        return calls;
    }

    static constexpr noxcore::utility::Guid kContentState =
        noxcore::utility::Guid::FromString("{5B0E1C2D-3A4F-4B6C-8D7E-9F0A1B2C3D4E}");
    ZEP::InterfaceRef<ML::ImporterInstance> mInstance;
    std::size_t mLiveHandles = 0;
};
} // namespace VideoReadsTest
