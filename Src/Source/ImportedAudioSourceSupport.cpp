/*
 * Finds names for new peak files and reaches the path service on behalf of the source's set-up. A
 * name counts as taken only once an exclusive creation has succeeded, since another process may
 * claim it after the look.
 */
#include "Source/ImportedAudioSourceSupport.h"

#include "Core/GeneralResults.h"
#include "Foundation/ClassFactory.h"
#include "Foundation/File.h"
#include "Foundation/PathUtils.h"

namespace ML
{
UTF16String TemporaryPeakPathFor(const UTF16String& inPath)
{
    return ZEP::File::MakeUniqueTempPath(inPath) + ZEP::PathUtils::GetExtensionPart(inPath);
}

noxcore::Result CreateUniqueEmptyFile(const UTF16String& inName, UTF16String& outPath)
{
    for (;;)
    {
        const UTF16String candidate = ZEP::PathUtils::MakeUniqueFilename(inName);
        ZEP::File file;
        const noxcore::Result result =
            file.Create(candidate, ZEP::FileAccessFlags::kReadWrite, ZEP::FileShareModeFlags::kExclusive,
                        ZEP::FileCreateDispositionFlags::kCreateNew, ZEP::FileAttributesFlags::kNormal);
        if (result >= 0)
        {
            // Written on success alone, so a failed call leaves the caller's path as it was.
            outPath = candidate;
            return result;
        }
        // Taken between the look and the creation: the next look finds another name. Anything else is final.
        if (!ZEP::PathUtils::ExistsOnDisk(candidate))
            return result;
    }
}

ZEP::InterfaceRef<IMediaCachePathService> GetMediaCachePathService()
{
    // Asked for afresh at each call; callers must test the reference before use.
    return ZEP::CreateClassInstanceRef<IMediaCachePathService>(kMediaCachePathServiceClassID);
}
} // namespace ML
