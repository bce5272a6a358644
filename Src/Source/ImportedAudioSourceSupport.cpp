#include "Source/ImportedAudioSourceSupport.h"

#include "Core/GeneralResults.h"
#include "Foundation/ClassFactory.h"
#include "Foundation/File.h"
#include "Foundation/PathUtils.h"
#include "ML/Inc/Importer/AudioSourceImpl.h"

namespace ML
{
namespace
{
/// Input frames by which the resampler's count for one read may differ between phases of the rates' period.
constexpr std::uint32_t kResamplerPhaseSlack = 2;
} // namespace

std::unique_ptr<AR::AudioBuffer> MakeResamplerScratch(AR::IAudioResamplerSpecialized& inResampler,
                                                      std::uint32_t inChannels)
{
    const std::uint32_t frames =
        inResampler.GetInputFrameCount(kAudioBlockFrames + inResampler.GetPrimingFrameCount()) + kResamplerReadSlack +
        kResamplerPhaseSlack;
    auto scratch = std::make_unique<AR::AudioBuffer>(16, true);
    scratch->Init(inChannels, frames);
    return scratch;
}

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
            outPath = candidate;
            return result;
        }
        // Taken between the look and the creation: the next look finds another name. Anything else is final.
        if (!ZEP::PathUtils::ExistsOnDisk(candidate))
            return result;
    }
}

std::uint64_t WholeSamplesPerSecond(noxmediatypes::FrameRate inRate)
{
    return inRate.IsZero() ? 0 : static_cast<std::uint64_t>(noxmediatypes::kTicksPerSecond / inRate.GetTicksPerFrame());
}

ZEP::InterfaceRef<IMediaCachePathService> GetMediaCachePathService()
{
    return ZEP::CreateClassInstanceRef<IMediaCachePathService>(kMediaCachePathServiceClassID);
}
} // namespace ML
