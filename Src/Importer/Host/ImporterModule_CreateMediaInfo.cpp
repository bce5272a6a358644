// How an importer module makes the importer object for a path or an instance string: a file importer, or for a
// plug-in without files a synthetic importer, created and opened, with the plug-in's setup run first when it has
// one, no settings were given and the user may be asked.
#include "ML/Inc/Importer/ImporterModule.h"

#include "Foundation/ThreadManager.h"
#include "ML/Inc/Importer/FileImporter.h"
#include "ML/Inc/Importer/ImporterResults.h"
#include "ML/Inc/Importer/SyntheticImporter.h"
#include "MainModule/MainModule.h"
#include "MediaTypes/TickTime.h"

namespace ML
{
namespace
{
/// A setup may show a dialog only on the main thread of an application with a user interface, and not for a still
/// sequence, which the main thread opens as one clip of many files.
bool MayNotPrompt(bool inNoPrompt, const boost::shared_ptr<MF::StillSequence>& inStillSequence)
{
    if (inNoPrompt || CFM::GetIsHeadless() || !ZEP::ThreadManager::CurrentThreadIsMainThread())
        return true;
    return inStillSequence && inStillSequence->GetStillSequenceType() != MF::kStillSequenceType_None;
}

/// Where the setup's answer ends the creation: a failure, or the user's cancel.
bool SetupEndsCreation(std::int32_t inResult)
{
    return noxcore::Failed(inResult) || inResult == kResultSetupCancelled;
}
} // namespace

std::int32_t ImporterModule::CreateMediaInfo(ZEP::InterfaceRef<BE::IMediaInfo>& outMediaInfo, UTF16String& ioPath,
                                             std::int32_t inFileType, MF::BinaryData& ioSettings,
                                             BE::DependencyMap& ioInformation, noxmediatypes::FrameRate inFrameRate,
                                             noxmediatypes::FrameRate inSecondFrameRate, const ParamRect& inBounds,
                                             const noxmediatypes::PixelAspectRatio& inPixelAspectRatio,
                                             const boost::shared_ptr<MF::StillSequence>& inStillSequence,
                                             bool& outOneGroup, bool inNoPrompt, bool inFileFlag, bool inLast)
{
    const bool noPrompt = MayNotPrompt(inNoPrompt, inStillSequence);
    const bool hasSetup = HasSetup();
    const bool runSetup = hasSetup && ioSettings.IsEmpty() && !noPrompt;

    if (IsNoFile() && !inFileFlag)
    {
        const ZEP::InterfaceRef<SyntheticImporter> importer =
            SyntheticImporter::Create(ZEP::InterfaceRef<IPluginModule>(this), static_cast<std::uint32_t>(inFileType),
                                      ioPath, inFrameRate, inSecondFrameRate, inBounds, inPixelAspectRatio);
        if (runSetup)
        {
            // The setup opens at the start of the timeline: the library knows no active sequence.
            const std::int32_t setup =
                importer->ReadPrefs(ioSettings, ioInformation, 0, 0, noxmediatypes::kTime_Zero, ioPath);
            if (SetupEndsCreation(setup))
                return setup;
        }
        const std::int32_t result = importer->Open(ioSettings, ioInformation, ioPath);
        if (noxcore::Succeeded(result))
            outMediaInfo = importer;
        return result;
    }

    const ZEP::InterfaceRef<FileImporter> importer =
        FileImporter::Create(ZEP::InterfaceRef<ImporterModule>(this), inFileType, inFrameRate, inSecondFrameRate,
                             inBounds, inPixelAspectRatio, inStillSequence, inLast);

    if (runSetup)
    {
        if (const ZEP::InterfaceRef<IImporterInstance> instance = importer->GetInstance(0))
            instance->SetPath(ioPath);
        // The setup opens at the start of the timeline: the library knows no active sequence.
        const std::int32_t setup =
            importer->ReadPrefs(ioSettings, ioInformation, 0, 0, noxmediatypes::kTime_Zero, ioPath);
        if (SetupEndsCreation(setup))
            return setup;
    }

    // Settings that no setup of this plug-in made are not its own.
    if (!CFM::GetIsHeadless() && !hasSetup && !ioSettings.IsEmpty())
        ioSettings = MF::BinaryData();

    const std::int32_t result = importer->Open(ioPath, outOneGroup, ioSettings, ioInformation, noPrompt);
    if (noxcore::Failed(result))
        return result;
    outMediaInfo = importer;
    return result;
}

std::int32_t ImporterModule::CreateMediaInfo(ZEP::InterfaceRef<BE::IMediaInfo>& outMediaInfo, UTF16String& ioPath,
                                             std::int32_t inFileType, MF::BinaryData& ioSettings,
                                             BE::DependencyMap& ioInformation, noxmediatypes::FrameRate inFrameRate,
                                             noxmediatypes::FrameRate inSecondFrameRate, const ParamRect& inBounds,
                                             const noxmediatypes::PixelAspectRatio& inPixelAspectRatio,
                                             const boost::shared_ptr<MF::StillSequence>& inStillSequence,
                                             bool& outOneGroup, bool inNoPrompt, bool inFileFlag)
{
    return CreateMediaInfo(outMediaInfo, ioPath, inFileType, ioSettings, ioInformation, inFrameRate, inSecondFrameRate,
                           inBounds, inPixelAspectRatio, inStillSequence, outOneGroup, inNoPrompt, inFileFlag, false);
}
} // namespace ML
