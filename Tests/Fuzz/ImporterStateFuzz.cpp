// Importer state records: any text either reads as a record or throws, which makes the importer ask its plug-in
// again. A record that reads writes out as text that reads back to the same record.
#include "FuzzSupport.h"
#include "Importer/File/ImporterState.h"
#include "Importer/File/ImporterStateConsistency.h"

#include <optional>

namespace
{
std::optional<ML::ImporterState> ReadRecord(const char* inText, std::size_t inLength)
{
    try
    {
        return ML::ImporterStateFromJSON(inText, inLength);
    }
    catch (...)
    {
        // The reader of the record files takes every exception as a damaged record.
        return std::nullopt;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* inData, std::size_t inSize)
{
    const std::optional<ML::ImporterState> state = ReadRecord(reinterpret_cast<const char*>(inData), inSize);
    if (!state || state->mVersion != ML::kImporterStateVersion)
        return 0;
    const ML::ImporterContents& contents = state->mContents;
    ML::StoredStreamsAreConsistent(contents.mStreamGroups, contents.mInstances.size(), contents.mAudioStreams.size(),
                                   contents.mVideoStreams.size());

    const UTF8String written = ML::ImporterStateToJSON(*state);
    const std::optional<ML::ImporterState> reread = ReadRecord(written.data(), written.size());
    FUZZ_CHECK(reread);
    FUZZ_CHECK(ML::ImporterStateToJSON(*reread) == written);
    return 0;
}
