/*
 * Gives plug-ins tables of C functions for storing and finding video frames. Keyed and raw frames
 * go to the importer that a callback instance ID names; named frames go to the shared frame cache
 * under a Guid and need no importer. The keyed entries gather their arguments into one request
 * structure, with fixed values for what a shorter signature lacks, and two common functions do the
 * checking and the importer call. The work runs inside a wrapper that turns exceptions into an
 * error code. The tables reach plug-ins only once the registration functions at the end have run.
 */
#include "Importer/Host/CPixCacheSuite.h"

#include "Core/Guid.h"
#include "Core/Trace.h"
#include "ML/Inc/Importer/Importer.h"
#include "MediaFramework/BinaryData.h"
#include "MediaFramework/ColorProfile.h"
#include "PluginSupport/CallbackInstanceID.h"
#include "PluginSupport/PollenetSupport.h"
#include "PluginSupport/SDKString.h"
#include "VideoFrame/CPix.h"
#include "VideoFrame/SharedVideoFrameCache.h"

#include <array>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>

namespace ML
{
namespace
{
using noxcore::utility::Guid;
using FrameRef = ZEP::InterfaceRef<MF::IVideoFrame>;

constexpr std::int32_t kSuiteSuccess = 0;
// Version 1 has a table of its own; from this version up to kCPixCacheSuiteVersion every version
// is answered with the same larger table.
constexpr std::int32_t kFirstSharedTableVersion = 2;

// One pair of matching quality values. Pairing them keeps the plug-in's numbers independent of the
// library's enumeration, so neither side has to be numbered like the other.
struct QualityMapping
{
    std::int32_t mPlugin;
    noxmediatypes::RenderQuality mLibrary;
};

// MapPluginRenderQuality searches these rows. A plug-in value without a row comes out as draft, so
// a newly introduced quality needs a row here before it has any effect of its own.
constexpr std::array kQualityMappings{
    QualityMapping{kImpRenderQualityUnspecified, noxmediatypes::kRenderQuality_Unspecified},
    QualityMapping{kImpRenderQualityDraft, noxmediatypes::kRenderQuality_Draft},
    QualityMapping{kImpRenderQualityLow, noxmediatypes::kRenderQuality_Low},
    QualityMapping{kImpRenderQualityMedium, noxmediatypes::kRenderQuality_Medium},
    QualityMapping{kImpRenderQualityHigh, noxmediatypes::kRenderQuality_High},
    QualityMapping{kImpRenderQualityMaximum, noxmediatypes::kRenderQuality_Maximum},
};

/// The one catch-all of the entries: whatever is thrown while serving a call is answered kSuiteErrExceptionCaught.
template <class Serve>
std::int32_t ServeSuiteCall(Serve&& inServe) noexcept
{
    // The function is noexcept, so an exception raised outside this block would end the process.
    // That is why the entries do their work, argument conversion included, inside inServe.
    try
    {
        return inServe();
    }
    catch (...)
    {
        return kSuiteErrExceptionCaught;
    }
}

/// The importer that a callback instance ID names while it lives; empty for an ID that names nothing else.
ZEP::InterfaceRef<Importer> FindImporter(std::uint32_t inImporterID)
{
    // The reference returned holds the importer for as long as the caller keeps it, so an entry
    // resolves the ID once and works with that one reference to the end of the call.
    return ZEP::InterfaceRef<Importer>(GetRefFromCallbackInstanceID(inImporterID));
}

bool IsNullHandle(ImpCPixHandle inHandle)
{
    // A handle is a pointer to a pointer, and either level can be null. The outer test must come
    // first because the second one dereferences the handle.
    return inHandle == nullptr || *inHandle == nullptr;
}

/// The frame behind a handle of a keyed add: its memory view, asked for the frame. Empty for a bad handle.
FrameRef KeyedFrameOf(ImpCPixHandle inHandle)
{
    const ZEP::InterfaceRef<VF::IVideoFrameMemoryAccess> memory(VF::GetCPixHandFrameMapping(inHandle));
    return FrameRef(memory);
}

/// A Guid text of the plug-in; false for text that is no Guid and for the all-zero Guid.
bool ReadFrameID(const char* inText, Guid& outID)
{
    // The order of the tests matters: Parse gets only text that is not null, and IsNull looks at
    // outID only after Parse has filled it. When the answer is false, outID must not be used.
    return inText != nullptr && Guid::Parse(inText, outID) && !outID.IsNull();
}

/// A copy of the plug-in's per-frame data. Data that is not null must have bytes (a contract of the block); a
/// negative size is refused before anything is read. Both throw, and so answer kSuiteErrExceptionCaught.
MF::BinaryData PerFrameData(const void* inData, std::int32_t inSize)
{
    // The test has to come before the cast below: -1 cast to std::size_t would be the largest size
    // there is. With null data the size is ignored, even a negative one, and zero bytes are taken.
    if (inData != nullptr && inSize < 0)
        throw std::length_error("negative per-frame data size");
    return MF::BinaryData(inData, inData != nullptr ? static_cast<std::size_t>(inSize) : 0);
}

/// The profile of a name among the SDK strings and its data; the data counts only with a name.
noxmediatypes::ColorProfile MakeColorProfile(const CfSDKString* inName, const void* inData, std::int32_t inSize)
{
    noxmediatypes::ColorProfile profile;
    // A name that Find does not resolve leaves mName empty, and the condition below then skips the
    // data too, so the result is a default profile.
    if (const std::optional<std::string> name = SDKString::Find(inName))
        profile.mName = *name;
    // Unlike in PerFrameData, a size of 0 or less is no error here: the profile keeps its name and
    // simply carries no data.
    if (!profile.mName.empty() && inData != nullptr && inSize >= 1)
        profile.mData = MF::BinaryData(inData, static_cast<std::size_t>(inSize));
    return profile;
}

BE::FrameFormat FormatOfRequest(const FrameFormatRequest& inRequest, noxmediatypes::RenderQuality inQuality)
{
    // Only the pixel format and the size come from the request; a request for 1920 by 1080 gives
    // the rectangle {0, 0, 1920, 1080}. The "any" pixel format is translated by hand and does not
    // pass through SDKToBEPixelFormat. Aspect ratio and field type are left open, so the request
    // does not narrow the search by them.
    return BE::FrameFormat{.mPixelFormat = inRequest.pixelFormat == kImpPixelFormatAny
                                               ? noxmediatypes::kPixelFormat_Any
                                               : VF::SDKToBEPixelFormat(inRequest.pixelFormat),
                           .mFrameRect = {0, 0, inRequest.width, inRequest.height},
                           .mPixelAspectRatio = noxmediatypes::kPixelAspectRatio_Any,
                           .mFieldType = noxmediatypes::kFieldType_Unspecified,
                           .mRenderQuality = inQuality};
}

/// The stream index selects a stream group; a negative one widens to an index that names none.
std::uint64_t GroupOfStreamIndex(std::int32_t inStreamIndex)
{
    // The value is sign-extended to 64 bits and then taken as unsigned: 2 stays 2, while -1
    // becomes 18446744073709551615.
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(inStreamIndex));
}

void TraceUncachedFrame(std::int32_t inFrameNumber, std::uint32_t inImporterID)
{
    // Built by the first call that gets here and reused afterwards; the language makes this first
    // construction thread-safe, so entries may trace from several threads.
    static const noxcore::trace::Channel sTrace("CPixCacheSuite");
    constexpr int kTraceLevel = 1;
    NOX_TRACE(sTrace, "<", std::this_thread::get_id(), "> <", sTrace.GetName(), "> <", kTraceLevel, "> ",
              "Frame number ", inFrameNumber, " could not be cached because the inImporterID ", inImporterID,
              " could not make a strong reference.\r\n");
}

/// How an add treats an importer ID that names no importer: the first table's add calls it a bad argument.
enum class BadImporterAnswer
{
    BadParameter,
    // Writes the trace line and answers kSuiteErrInternal.
    TraceAndFail
};

/// What a keyed add hands the importer, besides the frame.
struct KeyedAdd
{
    std::uint32_t mImporterID = 0;
    std::int32_t mStreamIndex = 0;
    ImpCPixHandle mFrame = nullptr;
    std::int32_t mFrameNumber = 0;
    // The first table's add has no quality argument and leaves this as it is.
    noxmediatypes::RenderQuality mQuality = noxmediatypes::kRenderQuality_Unspecified;
    // Null means no per-frame data, and mDataSize is then ignored.
    const void* mData = nullptr;
    std::int32_t mDataSize = 0;
    // Without a name that resolves, the two profile data fields below have no effect.
    const CfSDKString* mProfileName = nullptr;
    const void* mProfileData = nullptr;
    std::int32_t mProfileDataSize = 0;
};

// Checks the handle, then the importer, then the frame behind the handle; the first check that
// fails decides the answer. A null handle therefore answers kSuiteErrBadParameter whatever the
// importer ID is, and inBadImporter matters only once the handle has passed.
std::int32_t AddKeyedFrame(const KeyedAdd& inAdd, BadImporterAnswer inBadImporter)
{
    if (IsNullHandle(inAdd.mFrame))
        return kSuiteErrBadParameter;
    const ZEP::InterfaceRef<Importer> importer = FindImporter(inAdd.mImporterID);
    if (!importer)
    {
        if (inBadImporter == BadImporterAnswer::BadParameter)
            return kSuiteErrBadParameter;
        TraceUncachedFrame(inAdd.mFrameNumber, inAdd.mImporterID);
        return kSuiteErrInternal;
    }
    const FrameRef frame = KeyedFrameOf(inAdd.mFrame);
    if (!frame)
        return kSuiteErrBadParameter;
    const noxmediatypes::ColorProfile profile =
        MakeColorProfile(inAdd.mProfileName, inAdd.mProfileData, inAdd.mProfileDataSize);
    // This throws on a negative size. Nothing has been handed to the importer by then, so a
    // refused call adds no frame.
    const MF::BinaryData data = PerFrameData(inAdd.mData, inAdd.mDataSize);
    const noxcore::Result result = importer->AddFrameToCache(frame, GroupOfStreamIndex(inAdd.mStreamIndex),
                                                             inAdd.mFrameNumber, data, profile, inAdd.mQuality);
    // The importer's own result code stops here: the plug-in sees only success or
    // kSuiteErrInternal.
    return noxcore::Failed(result) ? kSuiteErrInternal : kSuiteSuccess;
}

/// What a keyed get asks of the importer.
struct KeyedGet
{
    std::uint32_t mImporterID = 0;
    std::int32_t mStreamIndex = 0;
    std::int32_t mFrameNumber = 0;
    // mFormats must point to at least this many entries; GetKeyedFrame can only test that the
    // count is positive and the pointer is not null.
    std::int32_t mFormatCount = 0;
    const FrameFormatRequest* mFormats = nullptr;
    ImpCPixHandle* mOutFrame = nullptr;
    noxmediatypes::RenderQuality mQuality = noxmediatypes::kRenderQuality_Draft;
    const void* mData = nullptr;
    std::int32_t mDataSize = 0;
    const CfSDKString* mProfileName = nullptr;
    const void* mProfileData = nullptr;
    std::int32_t mProfileDataSize = 0;
};

// Tries the formats in the order the plug-in lists them and answers with the first one found, so
// the preferred format belongs at the front. With three formats where the first misses and the
// second is found, the third is never asked for. The plug-in's output handle is written only on
// success.
std::int32_t GetKeyedFrame(const KeyedGet& inGet)
{
    // A count of 0 would run no loop and look like a miss, so it is answered as a bad argument
    // here.
    if (inGet.mOutFrame == nullptr || inGet.mFormatCount <= 0 || inGet.mFormats == nullptr)
        return kSuiteErrBadParameter;
    const ZEP::InterfaceRef<Importer> importer = FindImporter(inGet.mImporterID);
    if (!importer)
        return kSuiteErrBadParameter;
    // Data and profile are the same for each format, so they are built once ahead of the loop. A
    // negative data size throws here, before any lookup.
    const MF::BinaryData data = PerFrameData(inGet.mData, inGet.mDataSize);
    const noxmediatypes::ColorProfile profile =
        MakeColorProfile(inGet.mProfileName, inGet.mProfileData, inGet.mProfileDataSize);
    for (std::int32_t index = 0; index < inGet.mFormatCount; ++index)
    {
        // A new, empty reference for each attempt, so nothing from a failed lookup carries over
        // into the next one.
        FrameRef frame;
        const noxcore::Result result =
            importer->GetFrameFromCache(frame, GroupOfStreamIndex(inGet.mStreamIndex), inGet.mFrameNumber,
                                        FormatOfRequest(inGet.mFormats[index], inGet.mQuality), data, profile);
        // A failure of any kind counts as a miss for this format only, and the walk goes on.
        if (noxcore::Failed(result))
            continue;
        // From here on the search is over: if no handle can be made for the frame found, the
        // remaining formats are not tried.
        const ImpCPixHandle handle = VF::NewCPixFromVideoFrame(frame);
        if (handle == nullptr)
            return kSuiteErrInternal; // a frame whose pixels a plug-in cannot reach is no answer
        *inGet.mOutFrame = handle;
        return kSuiteSuccess;
    }
    return kSuiteErrInternal;
}

// The add with the full argument list. The two shorter adds below forward to it, so all three
// trace an importer ID that names no importer and answer kSuiteErrInternal.
std::int32_t SuiteAddFrameToCacheWithQuality(std::uint32_t inImporterID, std::int32_t inStreamIndex,
                                             ImpCPixHandle inFrame, std::int32_t inFrameNumber,
                                             std::int32_t inRenderQuality, const void* inData, std::int32_t inDataSize,
                                             const CfSDKString* inProfileName, const void* inProfileData,
                                             std::int32_t inProfileDataSize)
{
    // The lambda may capture the arguments by reference because ServeSuiteCall runs it before
    // returning and does not store it.
    return ServeSuiteCall([&] {
        return AddKeyedFrame(KeyedAdd{.mImporterID = inImporterID,
                                      .mStreamIndex = inStreamIndex,
                                      .mFrame = inFrame,
                                      .mFrameNumber = inFrameNumber,
                                      .mQuality = MapPluginRenderQuality(inRenderQuality),
                                      .mData = inData,
                                      .mDataSize = inDataSize,
                                      .mProfileName = inProfileName,
                                      .mProfileData = inProfileData,
                                      .mProfileDataSize = inProfileDataSize},
                             BadImporterAnswer::TraceAndFail);
    });
}

std::int32_t SuiteAddFrameToCacheWithColorProfile(std::uint32_t inImporterID, std::int32_t inStreamIndex,
                                                  ImpCPixHandle inFrame, std::int32_t inFrameNumber, const void* inData,
                                                  std::int32_t inDataSize, const CfSDKString* inProfileName,
                                                  const void* inProfileData, std::int32_t inProfileDataSize)
{
    // The constant is a plug-in value, not a library one, because the function called maps it
    // through the quality table. No wrapper is needed here, as the forwarded call has its own.
    return SuiteAddFrameToCacheWithQuality(inImporterID, inStreamIndex, inFrame, inFrameNumber,
                                           kImpRenderQualityUnspecified, inData, inDataSize, inProfileName,
                                           inProfileData, inProfileDataSize);
}

std::int32_t SuiteAddFrameToCache(std::uint32_t inImporterID, std::int32_t inStreamIndex, ImpCPixHandle inFrame,
                                  std::int32_t inFrameNumber, const void* inData, std::int32_t inDataSize)
{
    // Null profile data with size 0 means that no profile bytes are attached to the frame.
    return SuiteAddFrameToCacheWithQuality(inImporterID, inStreamIndex, inFrame, inFrameNumber,
                                           kImpRenderQualityUnspecified, inData, inDataSize, nullptr, nullptr, 0);
}

std::int32_t SuiteAddFrameToCacheV1(std::uint32_t inImporterID, std::int32_t inStreamIndex, ImpCPixHandle inFrame,
                                    std::int32_t inFrameNumber)
{
    return ServeSuiteCall([&] {
        // The fields not named keep the defaults of KeyedAdd: unspecified quality, no per-frame
        // data, no profile. This entry cannot forward to the fuller add, because an importer ID
        // that names no importer must answer kSuiteErrBadParameter here, without a trace.
        return AddKeyedFrame(KeyedAdd{.mImporterID = inImporterID,
                                      .mStreamIndex = inStreamIndex,
                                      .mFrame = inFrame,
                                      .mFrameNumber = inFrameNumber},
                             BadImporterAnswer::BadParameter);
    });
}

// The get with the full argument list, to which the two shorter gets of the same table forward. In
// contrast to the matching add, an importer ID that names no importer answers
// kSuiteErrBadParameter and traces nothing.
std::int32_t SuiteGetFrameFromCacheWithQuality(std::uint32_t inImporterID, std::int32_t inStreamIndex,
                                               std::int32_t inFrameNumber, std::int32_t inFormatCount,
                                               const FrameFormatRequest* inFormats, ImpCPixHandle* outFrame,
                                               std::int32_t inRenderQuality, const void* inData,
                                               std::int32_t inDataSize, const CfSDKString* inProfileName,
                                               const void* inProfileData, std::int32_t inProfileDataSize)
{
    return ServeSuiteCall([&] {
        return GetKeyedFrame(KeyedGet{.mImporterID = inImporterID,
                                      .mStreamIndex = inStreamIndex,
                                      .mFrameNumber = inFrameNumber,
                                      .mFormatCount = inFormatCount,
                                      .mFormats = inFormats,
                                      .mOutFrame = outFrame,
                                      .mQuality = MapPluginRenderQuality(inRenderQuality),
                                      .mData = inData,
                                      .mDataSize = inDataSize,
                                      .mProfileName = inProfileName,
                                      .mProfileData = inProfileData,
                                      .mProfileDataSize = inProfileDataSize});
    });
}

std::int32_t SuiteGetFrameFromCacheWithColorProfile(std::uint32_t inImporterID, std::int32_t inStreamIndex,
                                                    std::int32_t inFrameNumber, std::int32_t inFormatCount,
                                                    const FrameFormatRequest* inFormats, ImpCPixHandle* outFrame,
                                                    const void* inData, std::int32_t inDataSize,
                                                    const CfSDKString* inProfileName, const void* inProfileData,
                                                    std::int32_t inProfileDataSize)
{
    // Passes unspecified just as SuiteAddFrameToCacheWithColorProfile does. The two must stay
    // alike, so that a frame added without a quality is also asked for without one.
    return SuiteGetFrameFromCacheWithQuality(inImporterID, inStreamIndex, inFrameNumber, inFormatCount, inFormats,
                                             outFrame, kImpRenderQualityUnspecified, inData, inDataSize, inProfileName,
                                             inProfileData, inProfileDataSize);
}

std::int32_t SuiteGetFrameFromCache(std::uint32_t inImporterID, std::int32_t inStreamIndex, std::int32_t inFrameNumber,
                                    std::int32_t inFormatCount, const FrameFormatRequest* inFormats,
                                    ImpCPixHandle* outFrame, const void* inData, std::int32_t inDataSize)
{
    // The counterpart of SuiteAddFrameToCache: both pass unspecified quality and the same empty
    // profile arguments, and a change to one needs the same change in the other.
    return SuiteGetFrameFromCacheWithQuality(inImporterID, inStreamIndex, inFrameNumber, inFormatCount, inFormats,
                                             outFrame, kImpRenderQualityUnspecified, inData, inDataSize, nullptr,
                                             nullptr, 0);
}

std::int32_t SuiteGetFrameFromCacheV1(std::uint32_t inImporterID, std::int32_t inStreamIndex,
                                      std::int32_t inFrameNumber, std::int32_t inFormatCount,
                                      const FrameFormatRequest* inFormats, ImpCPixHandle* outFrame)
{
    return ServeSuiteCall([&] {
        return GetKeyedFrame(KeyedGet{.mImporterID = inImporterID,
                                      .mStreamIndex = inStreamIndex,
                                      .mFrameNumber = inFrameNumber,
                                      .mFormatCount = inFormatCount,
                                      .mFormats = inFormats,
                                      .mOutFrame = outFrame,
                                      // As the first table's add keys a frame: high at the stream's size, else
                                      // draft. A fixed draft would never find a frame of the stream's size.
                                      .mQuality = noxmediatypes::kRenderQuality_Unspecified});
    });
}

// Raw frames are filed under the importer and inKey alone: no stream, format, quality or profile
// takes part, so the plug-in has to choose keys that tell its frames apart.
std::int32_t SuiteAddRawFrameToCache(std::uint32_t inImporterID, ImpCPixHandle inFrame, std::int32_t inKey)
{
    return ServeSuiteCall([&] {
        if (IsNullHandle(inFrame))
            return kSuiteErrBadParameter;
        const ZEP::InterfaceRef<Importer> importer = FindImporter(inImporterID);
        // Both tables point at this one entry, so a bad importer ID is a bad argument in either
        // version, unlike in the keyed adds of the larger table.
        if (!importer)
            return kSuiteErrBadParameter;
        // A handle that is not one of the library's has no memory to keep: refused before anything is inserted.
        const Importer::RawData memory(VF::GetCPixHandFrameMapping(inFrame));
        if (!memory)
            return kSuiteErrBadParameter;
        return noxcore::Failed(importer->AddRawFrameToCache(memory, inKey)) ? kSuiteErrInternal : kSuiteSuccess;
    });
}

std::int32_t SuiteGetRawFrameFromCache(std::uint32_t inImporterID, std::int32_t inKey, ImpCPixHandle* outFrame)
{
    return ServeSuiteCall([&] {
        if (outFrame == nullptr)
            return kSuiteErrBadParameter;
        const ZEP::InterfaceRef<Importer> importer = FindImporter(inImporterID);
        if (!importer)
            return kSuiteErrBadParameter;
        Importer::RawData memory;
        // A key with nothing stored is answered as kSuiteErrInternal, and the plug-in's handle
        // keeps its old value.
        if (noxcore::Failed(importer->GetRawFrameFromCache(memory, inKey)))
            return kSuiteErrInternal;
        *outFrame = VF::NewCPixFromVideoMemoryAccess(memory);
        return kSuiteSuccess;
    });
}

std::int32_t SuiteAddNamedFrameToCache(const char* inFrameID, ImpCPixHandle inFrame)
{
    return ServeSuiteCall([&] {
        Guid id;
        // Both arguments are checked before the handle is mapped, and id is filled as a side
        // effect of the second test.
        if (IsNullHandle(inFrame) || !ReadFrameID(inFrameID, id))
            return kSuiteErrBadParameter;
        const FrameRef frame(VF::GetCPixHandFrameMapping(inFrame));
        if (!frame)
            return kSuiteErrBadParameter;
        // The Guid is the whole key. No importer is involved, so a frame stored during work for
        // one importer can be fetched during work for another.
        VF::SharedVideoFrameCache::InsertIntoCache(frame, id, VF::kFrameCachePriority_Default);
        return kSuiteSuccess;
    });
}

std::int32_t SuiteGetNamedFrameFromCache(const char* inFrameID, ImpCPixHandle* outFrame)
{
    return ServeSuiteCall([&] {
        Guid id;
        if (outFrame == nullptr || !ReadFrameID(inFrameID, id))
            return kSuiteErrBadParameter;
        // A miss is no error here: the call succeeds and sets the handle to null, so the plug-in
        // must test the handle as well as the result. The keyed and raw gets answer
        // kSuiteErrInternal for a miss instead.
        const FrameRef frame = VF::SharedVideoFrameCache::RetrieveFromCache(id);
        *outFrame = frame ? VF::NewCPixFromVideoFrame(frame) : nullptr;
        return kSuiteSuccess;
    });
}

/// The named operations that take only a Guid text.
template <void (*Operation)(const Guid&)>
std::int32_t SuiteOnFrameID(const char* inFrameID)
{
    // The operation is a template argument, so each use becomes a plain function of its own whose
    // address fits a table slot; a lambda with captures would not. Operation runs only after the
    // text has been read as a usable Guid.
    return ServeSuiteCall([&] {
        Guid id;
        if (!ReadFrameID(inFrameID, id))
            return kSuiteErrBadParameter;
        Operation(id);
        return kSuiteSuccess;
    });
}

std::int32_t SuiteExpireAllFramesFromCache()
{
    // There is no argument to check, but the wrapper is still needed so that a throw becomes an
    // error code.
    return ServeSuiteCall([] {
        VF::SharedVideoFrameCache::ExpireAllFramesFromCache();
        return kSuiteSuccess;
    });
}

// The raw entries are the same functions as in the larger table; only the keyed pair behaves
// differently in version 1.
constexpr CPixCacheSuiteV1 kCPixCacheSuiteV1{
    .AddFrameToCacheV1 = &SuiteAddFrameToCacheV1,
    .GetFrameFromCacheV1 = &SuiteGetFrameFromCacheV1,
    .AddRawFrameToCache = &SuiteAddRawFrameToCache,
    .GetRawFrameFromCache = &SuiteGetRawFrameFromCache,
};

// C++ requires these initializers to follow the order in which the structure declares its members.
// Plug-ins call through the slots by position, so the declared order is a binary contract, not a
// matter of style.
constexpr CPixCacheSuite kCPixCacheSuite{
    .AddFrameToCache = &SuiteAddFrameToCache,
    .GetFrameFromCache = &SuiteGetFrameFromCache,
    .AddRawFrameToCache = &SuiteAddRawFrameToCache,
    .GetRawFrameFromCache = &SuiteGetRawFrameFromCache,
    .AddNamedFrameToCache = &SuiteAddNamedFrameToCache,
    .GetNamedFrameFromCache = &SuiteGetNamedFrameFromCache,
    .RegisterDependencyOnFrame = &SuiteOnFrameID<&VF::SharedVideoFrameCache::RegisterDependencyOnFrame>,
    .UnregisterDependencyOnFrame = &SuiteOnFrameID<&VF::SharedVideoFrameCache::UnregisterDependencyOnFrame>,
    .ExpireNamedFrameFromCache = &SuiteOnFrameID<&VF::SharedVideoFrameCache::ExpireFromCache>,
    .ExpireAllFramesFromCache = &SuiteExpireAllFramesFromCache,
    .AddFrameToCacheWithColorProfile = &SuiteAddFrameToCacheWithColorProfile,
    .GetFrameFromCacheWithColorProfile = &SuiteGetFrameFromCacheWithColorProfile,
    .AddFrameToCacheWithQuality = &SuiteAddFrameToCacheWithQuality,
    .GetFrameFromCacheWithQuality = &SuiteGetFrameFromCacheWithQuality,
};
} // namespace

const CPixCacheSuiteV1* GetCPixCacheSuiteV1()
{
    // The table has static storage, so the pointer handed out stays valid while this module is
    // loaded.
    return &kCPixCacheSuiteV1;
}

const CPixCacheSuite* GetCPixCacheSuite()
{
    return &kCPixCacheSuite;
}

noxcore::Result RegisterCPixCacheSuite()
{
    PollenetSupport::RegisterSuite(kCPixCacheSuiteName, kCPixCacheSuiteVersion1, GetCPixCacheSuiteV1());
    noxcore::Result result = noxcore::kResultSuccess;
    // If kCPixCacheSuiteVersion were 4, this would register versions 2, 3 and 4 with the same
    // pointer. A plug-in that asks for an older version thus reads the newest table, so new
    // members may only be added at its end; one inserted earlier would shift the slots that
    // plug-in calls.
    for (std::int32_t version = kFirstSharedTableVersion; version <= kCPixCacheSuiteVersion; ++version)
        result = PollenetSupport::RegisterSuite(kCPixCacheSuiteName, version, GetCPixCacheSuite());
    return result;
}

noxcore::Result RegisterCPixSuite()
{
    // The ampersand applies to what the call returns, so the address of the pixel suite's table is
    // registered, not that of the function. This suite is offered under a single version.
    return PollenetSupport::RegisterSuite(kCPixSuiteName, kCPixSuiteVersion, &VF::GetCPixSuite());
}

// Turns a plug-in's quality number into the library's value, for adds and gets alike, so both
// sides of a lookup agree. kImpRenderQualityHigh gives kRenderQuality_High; a number without a row
// gives draft. Unspecified has a row of its own and stays unspecified, so it must not be confused
// with the draft fallback.
noxmediatypes::RenderQuality MapPluginRenderQuality(std::int32_t inQuality)
{
    for (const QualityMapping& mapping : kQualityMappings)
        if (mapping.mPlugin == inQuality)
            return mapping.mLibrary;
    return noxmediatypes::kRenderQuality_Draft;
}
} // namespace ML
