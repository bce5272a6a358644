// Asynchronous frame reads: the back end announces frames that it will want and withdraws them, and the stream
// asks the plug-in's asynchronous importer for a finished frame before it reads one itself.
#include "ML/Inc/Importer/VideoImporterStream.h"

#include "Core/Contract.h"
#include "ML/Inc/Importer/ImporterResults.h"
#include "PluginSupport/FrameDescriptor.h"
#include "PluginSupport/SDKString.h"

namespace ML
{
using noxmediatypes::TickTime;

// Fills the plug-in's record for one frame request. The record points into ioRequest for the
// format and the delivery slot, and into inSettings for the settings, so both must stay in place
// until the plug-in call returns. The caller must release colorProfileName afterwards.
void VideoImporterStream::FillSourceVideoRecord(ImporterSourceVideoRecord& outRecord, SourceVideoRequest& ioRequest,
                                                const TickTime& inTime, const BE::FrameFormat& inFormat,
                                                const MF::BinaryData& inSettings,
                                                const noxmediatypes::ColorProfile& inProfile)
{
    ioRequest.mFormat = ImporterFrameFormatRequest{.width = inFormat.mFrameRect.Width(),
                                                   .height = inFormat.mFrameRect.Height(),
                                                   .pixelFormat = RequestedSDKPixelFormat(inFormat.mPixelFormat)};
    // Cleared beforehand, so a null value after the call means that no frame was delivered.
    ioRequest.mDelivered = nullptr;
    outRecord = ImporterSourceVideoRecord{};
    outRecord.privateData = Instance()->GetPrivateData();
    outRecord.streamIndex = static_cast<std::uint32_t>(mStreamIndex);
    outRecord.time = inTime.GetTicks();
    outRecord.formats = &ioRequest.mFormat;
    outRecord.formatCount = 1;
    outRecord.outFrame = &ioRequest.mDelivered;
    outRecord.settings = MF::BinaryData::GetData(inSettings);
    outRecord.settingsSize = static_cast<std::uint32_t>(MF::BinaryData::GetSize(inSettings));
    // The name comes from the stream's fixed profiles and not straight from the request. A stream
    // without such profiles gives an empty name, and the record's field stays unset.
    const std::string& name = SelectColorProfile(inProfile).mName;
    if (!name.empty())
        SDKString::Allocate(name, outRecord.colorProfileName);
    outRecord.renderQuality = BEToSDKRenderQuality(inFormat.mRenderQuality);
}

namespace
{
/// The announcement record: the source-video record after the asynchronous importer's head. Its profile name is
/// released when it goes.
struct AsyncFrameRecord
{
    ImporterAsyncFrameRecord mRecord{};
    // Releasing in the destructor covers every way out of the two callers, including an exception
    // from the plug-in call.
    ~AsyncFrameRecord() { SDKString::Deallocate(mRecord.request.colorProfileName); }
};
} // namespace

// An unnamed profile stands for no preference; SelectColorProfile then picks the first fixed
// profile, if there is one.
noxcore::Result VideoImporterStream::InitiateAsyncIO(const TickTime& inTime, const BE::FrameFormat& inFormat,
                                                     const MF::BinaryData& inSettings)
{
    return InitiateAsyncIO(inTime, inFormat, inSettings, noxmediatypes::ColorProfile());
}

// Announces a frame without waiting for it: the result says only how the plug-in answered the
// announcement. FindFrame fetches the frame later.
noxcore::Result VideoImporterStream::InitiateAsyncIO(const TickTime& inTime, const BE::FrameFormat& inFormat,
                                                     const MF::BinaryData& inSettings,
                                                     const noxmediatypes::ColorProfile& inProfile)
{
    NOX_INPUT_CONTRACT_NAMED(SupportsAsyncIO(), "SupportsAsyncIO()", "VideoImporterStream::InitiateAsyncIO");
    // Declared before the record so that it is destroyed after it; the period thus covers the
    // plug-in call and the release of the name.
    const ImporterInstanceUnquieter period(Instance());
    if (noxcore::Failed(period.GetResult()))
        return period.GetResult();
    AsyncFrameRecord record;
    SourceVideoRequest request;
    // CancelAsyncIO and FindFrame clamp the time and fill the record in the same way, so equal
    // arguments describe the same frame in all three calls. A change to one must be made in the
    // others.
    FillSourceVideoRecord(record.mRecord.request, request, ClampTime(inTime, inFormat.mPixelFormat), inFormat,
                          inSettings, inProfile);
    // FillSourceVideoRecord points this at the request's slot, but an announcement delivers no
    // frame, so the plug-in gets no place to write one.
    record.mRecord.request.outFrame = nullptr;
    return Instance()->CallAsyncModule(kAsyncSelInitiateAsyncIO, &record.mRecord, inSettings);
}

void VideoImporterStream::CancelAsyncIO(const TickTime& inTime, const BE::FrameFormat& inFormat,
                                        const MF::BinaryData& inSettings)
{
    CancelAsyncIO(inTime, inFormat, inSettings, noxmediatypes::ColorProfile());
}

// Withdraws an announcement by describing the same frame again, so the arguments must match those
// given to InitiateAsyncIO. Nothing is returned: a period that fails to begin ends the call early,
// and the plug-in's answer is dropped.
void VideoImporterStream::CancelAsyncIO(const TickTime& inTime, const BE::FrameFormat& inFormat,
                                        const MF::BinaryData& inSettings, const noxmediatypes::ColorProfile& inProfile)
{
    NOX_INPUT_CONTRACT_NAMED(SupportsAsyncIO(), "SupportsAsyncIO()", "VideoImporterStream::CancelAsyncIO");
    const ImporterInstanceUnquieter period(Instance());
    if (noxcore::Failed(period.GetResult()))
        return;
    AsyncFrameRecord record;
    SourceVideoRequest request;
    FillSourceVideoRecord(record.mRecord.request, request, ClampTime(inTime, inFormat.mPixelFormat), inFormat,
                          inSettings, inProfile);
    record.mRecord.request.outFrame = nullptr;
    Instance()->CallAsyncModule(kAsyncSelCancelAsyncIO, &record.mRecord, inSettings);
}

// Asks for a frame that the asynchronous importer has already finished. Unlike the two calls
// above, it passes the plain source-video record, keeps the delivery slot and begins no unquieter
// period.
noxcore::Result VideoImporterStream::FindFrame(const TickTime& inTime, const BE::FrameFormat& inFormat,
                                               const MF::BinaryData& inSettings,
                                               const noxmediatypes::ColorProfile& inProfile,
                                               ZEP::InterfaceRef<MF::IVideoFrame>& outFrame)
{
    NOX_INPUT_CONTRACT_NAMED(SupportsAsyncIO(), "SupportsAsyncIO()", "VideoImporterStream::FindFrame");
    ImporterSourceVideoRecord record{};
    SourceVideoRequest request;
    FillSourceVideoRecord(record, request, ClampTime(inTime, inFormat.mPixelFormat), inFormat, inSettings, inProfile);
    noxcore::Result result = Instance()->CallAsyncModule(kAsyncSelFindFrame, &record, inSettings);
    // Released by hand, since this record has no owner with a destructor, and before any of the
    // returns below.
    SDKString::Deallocate(record.colorProfileName);
    // A delivered handle is the host's whatever the answer, and is disposed once its frame is taken.
    const auto handle = reinterpret_cast<VF::CPixHand>(request.mDelivered);
    ZEP::InterfaceRef<MF::IVideoFrame> frame = VF::GetVideoFrameFromCPix(handle);
    // The frame must be taken from the handle before this line. Disposing ahead of the result
    // check means that a failed answer with a delivered handle does not leak it.
    VF::DisposeCPix(handle);
    if (noxcore::Failed(result))
        return result;
    // A success without a frame becomes a result of its own, so a caller that sees success can
    // rely on outFrame. In the other cases outFrame is left untouched.
    if (!frame)
        return kResultFrameNotCached;
    outFrame = std::move(frame);
    return result;
}
} // namespace ML
