// The importer factory's road to synthetic media: a new synthetic importer of a module without files, by module or
// by match name, never pooled, each with the next unique ID.
#include "ML/Inc/Importer/ImporterFactory.h"

#include "Core/Contract.h"
#include "Core/GeneralResults.h"
#include "ML/Inc/Importer/ImporterResults.h"

namespace ML
{
// Both CreateSyntheticImporter overloads end here. outImporter is written only when the module
// reports success, nobody cancelled the setup and an importer really came back; otherwise it keeps
// what the caller had in it, which is why the overloads clear it themselves after a cancel.
std::int32_t ImporterFactory::MakeSyntheticImporter(const ZEP::InterfaceRef<IMediaModule>& inModule,
                                                    const UTF16String& inInstanceString, const UTF16String& inPath,
                                                    const ImporterCreationValues& inValues,
                                                    const boost::shared_ptr<MF::StillSequence>& inStillSequence,
                                                    MF::BinaryData& ioSettings, BE::DependencyMap& ioInformation,
                                                    ZEP::InterfaceRef<BE::IMediaInfo>& outImporter, bool inNoPrompt)
{
    // The work needs the concrete module type, so an inModule that yields no ImporterModule ends
    // in an exception and not in a result code.
    const ZEP::InterfaceRef<ImporterModule> module(inModule);
    if (!module)
        throw ZEP::NullInterfaceException();
    // The instance string names the file type in decimal; text that is not a number names none.
    const auto fileType = static_cast<std::int32_t>(noxcore::utility::ParseDecimal(inInstanceString));
    // The module gets local copies of the path and the group flag, so whatever it writes into them
    // ends with this call.
    UTF16String path = inPath;
    bool oneGroup = false;
    ZEP::InterfaceRef<BE::IMediaInfo> importer;
    const std::int32_t result = module->CreateMediaInfo(
        importer, path, fileType, ioSettings, ioInformation, inValues.mFrameRate, inValues.mSecondFrameRate,
        inValues.mBounds, inValues.mPixelAspectRatio, inStillSequence, oneGroup, inNoPrompt, false);
    // The cancel code is tested by itself, so a cancelled setup hands out nothing even if that
    // code does not count as a failure.
    if (noxcore::Succeeded(result) && result != kResultSetupCancelled && importer)
    {
        // The ID is given before the importer reaches the caller, so nobody sees one without it.
        GiveUniqueID(importer);
        outImporter = std::move(importer);
    }
    return result;
}

// Passes an empty still sequence, and turns a cancelled setup into kResultPluginError, so callers
// of this overload cannot tell a cancel from a plug-in error.
std::int32_t ImporterFactory::CreateSyntheticImporter(const ZEP::InterfaceRef<IMediaModule>& inModule,
                                                      const UTF16String& inInstanceString, const UTF16String& inPath,
                                                      const ImporterCreationValues& inValues,
                                                      MF::BinaryData& ioSettings, BE::DependencyMap& ioInformation,
                                                      ZEP::InterfaceRef<BE::IMediaInfo>& outImporter, bool inNoPrompt)
{
    NOX_INPUT_CONTRACT(inModule != NULL);
    NOX_INPUT_CONTRACT(inInstanceString.empty() == false);
    const std::int32_t result = MakeSyntheticImporter(inModule, inInstanceString, inPath, inValues, {}, ioSettings,
                                                      ioInformation, outImporter, inNoPrompt);
    // A cancelled setup made nothing that the caller could use.
    if (result == kResultSetupCancelled)
    {
        outImporter.Reset();
        return kResultPluginError;
    }
    return result;
}

// Unlike the overload that takes a module, this one passes a default still sequence and returns a
// cancel code unchanged.
std::int32_t ImporterFactory::CreateSyntheticImporter(const UTF16String& inMatchName,
                                                      const UTF16String& inInstanceString,
                                                      const ImporterCreationValues& inValues,
                                                      MF::BinaryData& ioSettings, BE::DependencyMap& ioInformation,
                                                      ZEP::InterfaceRef<BE::IMediaInfo>& outImporter,
                                                      const UTF16String& inPath, bool inNoPrompt)
{
    NOX_INPUT_CONTRACT(inInstanceString.empty() == false);
    // The lookup's lock is gone again when it returns; the reference held here keeps the module
    // while its plug-in works, without blocking other users of the factory.
    const ZEP::InterfaceRef<IMediaModule> module = FindModuleByMatchName(inMatchName);
    if (!module)
        return kResultNoImporter;
    const std::int32_t result = MakeSyntheticImporter(module, inInstanceString, inPath, inValues,
                                                      MF::StillSequence::MakeDefaultStillSequencePtr(), ioSettings,
                                                      ioInformation, outImporter, inNoPrompt);
    if (result == noxcore::kResultCancelled || result == kResultSetupCancelled)
        outImporter.Reset();
    return result;
}

// A linear search in list order, so the first of several modules with the same match name wins. An
// empty reference means that none has it.
ZEP::InterfaceRef<IMediaModule> ImporterFactory::FindModuleByMatchName(const UTF16String& inMatchName)
{
    // Held for the whole walk, so that mModules cannot change under the loop where its writers
    // take the same mutex.
    noxcore::threads::RecursiveMutexLock lock(mMutex);
    for (const auto& module : mModules)
        if (module->GetMatchName() == inMatchName)
            return module;
    return {};
}
} // namespace ML
