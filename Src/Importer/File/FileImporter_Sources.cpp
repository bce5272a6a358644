// The source objects that the application asks a file importer for, one for each stream.
#include "ML/Inc/Importer/FileImporter.h"

#include "Core/Contract.h"
#include "Core/GeneralResults.h"
#include "ML/Inc/Importer/ImporterResults.h"
#include "MediaFramework/MediaType.h"

namespace ML
{
noxcore::Result FileImporter::CreateSourceForStream(const noxcore::utility::Guid& inMediaType, std::uint64_t inIndex,
                                                    const MF::BinaryData& /*inMediaKey*/,
                                                    const noxmediatypes::FrameRate& /*inFrameRate*/,
                                                    const UTF16String& /*inLabel*/,
                                                    ZEP::InterfaceRef<MF::ISource>& outSource)
{
    if (inMediaType == MF::kMediaType_Video)
    {
        NOX_INPUT_CONTRACT_NAMED(inIndex < GetStreamCount(MF::kMediaType_Video), "inIndex < mVideoStreams.size()",
                                 "FileImporter::CreateSourceForStream");
        // The stream is its own source; an empty slot gives an empty source.
        outSource = GetStreams(MF::kMediaType_Video, inIndex);
        return kResultImporterSuccess;
    }
    if (inMediaType == MF::kMediaType_Audio)
        return noxcore::kResultNotOffered;
    return kResultImporterSuccess;
}
} // namespace ML
