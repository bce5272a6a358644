// The caption stream's "CaptionStreamInfo" record inside the importer state record, and the caption cache file
// that each write and read of the record keeps in step with it.
#include "Importer/File/StreamInfoAdapters.h"
#include "ML/Inc/Importer/CaptionCacheFile.h"
#include "ML/Inc/Importer/CaptioningImporterStream.h"

namespace ML
{
namespace serialization = noxcore::serialization;
using noxmediatypes::TickTime;

// Builds the record in a local object and takes the caption list, its format and its hash in one
// hold of mMutex, then saves the cache file once the lock is released. ReadStreamInfo rebuilds the
// cache key from the record's path, format and hash, so a change to one of these here needs the
// same change there.
void CaptioningImporterStream::WriteStreamInfo(Variant& outObject)
{
    CaptionCacheKey cacheKey{.mMediaPath = mOriginalFilePath};
    noxcaptioning::CaptionListRef list;
    Variant object = serialization::NewObject();
    AddValueToObject(object, "classID", kClassID);
    AddValueToObject(object, "mFrameRate", mFrameRate);
    {
        const std::lock_guard lock(mMutex);
        AddValueToObject(object, "mDuration", mDuration);
        AddValueToObject(object, "mStreamStartTime", mStreamStartTime);
        AddValueToObject(object, "mStreamEndTime", mStreamEndTime);
        AddValueToObject(object, "mFrameRect", mFrameRect);
        AddValueToObject(object, "mPixelAspectRatio", mPixelAspectRatio);
        AddValueToObject(object, "mRenderOpenCaptions", mRenderOpenCaptions);
        AddValueToObject(object, "mContentStateID", VideoImporterStream::GetContentStateID());
        // The 32 bits go through a signed number, and ReadStreamInfo casts them back: 0x80000000
        // becomes -2147483648 here and 0x80000000 again there.
        AddValueToObject(object, "mStreamFormat", SignExtendedUnsigned{static_cast<std::int32_t>(mStreamFormat)});
        AddValueToObject(object, "mOriginalFilePath", mOriginalFilePath);
        AddValueToObject(object, "mCaptionListStateHash", mCaptionListStateHash);
        cacheKey.mFormat = mStreamFormat;
        cacheKey.mListHash = mCaptionListStateHash;
        // Taken under the same lock as the key's format and hash, so a ReadStreamInfo on another
        // thread cannot slip in between and pair this list with another hash.
        list = mCaptionList;
    }
    // Assigned once the fields are all in, so an exception above leaves the caller's variant as it
    // was.
    outObject = std::move(object);
    // The record stays good whatever happens to the cache: a stream without its file scans again.
    if (list)
        SaveCaptionCache(cacheKey, *list);
}

void CaptioningImporterStream::ReadStreamInfo(const Variant& inObject)
{
    serialization::AsObject(inObject);
    // Fields go into locals first, so an exception while reading leaves the stream's members
    // unchanged.
    noxmediatypes::FrameRate frameRate = noxmediatypes::kFrameRate_Zero;
    TickTime duration = noxmediatypes::kTime_Zero;
    TickTime start = noxmediatypes::kTime_Zero;
    TickTime end = noxmediatypes::kTime_Zero;
    MF::VideoFrameRect frameRect;
    noxmediatypes::PixelAspectRatio ratio;
    bool renderOpenCaptions = false;
    noxcore::utility::Guid contentState;
    SignExtendedUnsigned format;
    UTF16String path;
    noxcore::utility::Guid listHash;
    GetOptionalValueInObject(inObject, "mFrameRate", frameRate);
    GetOptionalValueInObject(inObject, "mDuration", duration);
    GetOptionalValueInObject(inObject, "mStreamStartTime", start);
    GetOptionalValueInObject(inObject, "mStreamEndTime", end);
    GetOptionalValueInObject(inObject, "mFrameRect", frameRect);
    GetOptionalValueInObject(inObject, "mPixelAspectRatio", ratio);
    GetOptionalValueInObject(inObject, "mRenderOpenCaptions", renderOpenCaptions);
    GetOptionalValueInObject(inObject, "mContentStateID", contentState);
    GetOptionalValueInObject(inObject, "mStreamFormat", format);
    GetOptionalValueInObject(inObject, "mOriginalFilePath", path);
    GetOptionalValueInObject(inObject, "mCaptionListStateHash", listHash);

    mFrameRate = frameRate;
    mFrameRect = frameRect;
    mPixelAspectRatio = ratio;
    mRenderOpenCaptions = renderOpenCaptions;
    mOriginalFilePath = path;
    SetContentStateID(contentState, contentState);
    const auto streamFormat = static_cast<noxcaptioning::StreamFormat>(static_cast<std::uint32_t>(format.mValue));
    // Loaded before mMutex is taken, so threads that need the mutex do not wait for the load.
    auto list = LoadCaptionCache({.mMediaPath = path, .mFormat = streamFormat, .mListHash = listHash});

    const std::lock_guard lock(mMutex);
    mDuration = duration;
    mStreamStartTime = start;
    mStreamEndTime = end;
    mStreamFormat = streamFormat;
    mCaptionListStateHash = listHash;
    // The result replaces the old list even when it is empty, so a list from before the read does
    // not stay beside the new hash.
    mCaptionList = std::move(list);
}
} // namespace ML
