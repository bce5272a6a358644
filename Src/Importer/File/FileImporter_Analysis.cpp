// The file importer's block of the clip report: the library's lines about the file, then the application that
// made it and the project it came from, as the file's XMP names them.
#include "Core/Localizer.h"
#include "ML/Inc/Importer/CreatorAtom.h"
#include "ML/Inc/Importer/FileImporter.h"
#include "ML/Inc/Importer/ProjectPath.h"

namespace ML
{
namespace
{
constexpr const char* kCreatorText = "$$$/Stratum/MediaLayer/Importer/AnlyCreator=Created with: ";
constexpr const char* kProjectText = "$$$/Stratum/MediaLayer/Importer/AnlyProjectLink=Project: ";
} // namespace

void FileImporter::ReadDefaultAnalysis(const BE::AnalysisRequest& inRequest, std::vector<UTF16String>& outLines)
{
    Importer::ReadDefaultAnalysis(inRequest, GetInstanceString(), outLines);

    UTF16String creator;
    UTF16String project;
    {
        const noxcore::threads::RecursiveMutexLock lock(*GetMutex(), "FileImporter::ReadDefaultAnalysis");
        ReadXMPData();
        // Both come from the importer's own XMP object, which holds what the file's packet said when it was read.
        const XMPMetaRef xmp = mXMPMeta ? mXMPMeta->GetInternalRef() : nullptr;
        creator = GetEmbeddedCreatorName(xmp);
        if (!creator.empty())
            project = GetEmbeddedProjectPath(xmp);
    }
    if (creator.empty())
        return;

    static const UTF16String sCreatorText = noxcore::config::Localizer::Get().Lookup(kCreatorText);
    static const UTF16String sProjectText = noxcore::config::Localizer::Get().Lookup(kProjectText);
    outLines.emplace_back();
    outLines.push_back(sCreatorText + creator);
    if (!project.empty())
        outLines.push_back(sProjectText + project);
}
} // namespace ML
