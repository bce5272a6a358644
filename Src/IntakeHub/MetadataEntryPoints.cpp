// The exported metadata functions: each forwards to the metadata manager.
#include "IntakeHub/IntakeHub.h"
#include "ML/Inc/Importer/MetadataManager.h"

#include <utility>

namespace IntakeHub
{
// Offers the metadata manager's static operations as free functions that keep no state of their
// own and hand its results back unchanged. Reading fills the caller's output arguments directly,
// while writing is asynchronous and takes a completion routine by value, which is moved on to the
// manager.
int ReadMetadataFromPath(const UTF16String& inPath, bool inAllowIDWrite, MF::BinaryData& outXMPData, bool& outWritable,
                         bool& outNoContentState)
{
    return ML::MetadataManager::ReadMetadata(inPath, inAllowIDWrite, outXMPData, &outWritable, &outNoContentState);
}

int WriteMetadataToPath(const UTF16String& inPath, const MF::BinaryData& inXMPData,
                        WriteMetadataCompletionRoutine inCompletion, int* outRequestID,
                        const std::vector<noxmetadata::Path>* inParts)
{
    // Callers of this entry point cannot state IDs or an expected date, so the manager gets the
    // addresses of default-constructed values; retries are likewise fixed at no limit.
    const noxcore::utility::Guid none;
    const XMPDate noExpectedDate{};
    return ML::MetadataManager::WriteMetadataAsync(inPath, inXMPData, &none, &none, std::move(inCompletion),
                                                   ML::MetadataManager::kRetryWithoutLimit, &noExpectedDate,
                                                   outRequestID, inParts);
}

void FlushPendingMetadataWrites(std::function<void()> inDone)
{
    ML::MetadataManager::FlushPendingWrites(std::move(inDone));
}

std::uint64_t GetPendingMetadataWriteCount()
{
    return ML::MetadataManager::GetPendingWriteCount();
}

void SetWriteMetadataCompletionRoutine(WriteMetadataCompletionRoutine inRoutine)
{
    ML::MetadataManager::SetWriteCompletionRoutine(std::move(inRoutine));
}
} // namespace IntakeHub
