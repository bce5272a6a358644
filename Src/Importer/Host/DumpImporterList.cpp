#include "Importer/Host/DumpImporterList.h"

#include "Foundation/ClassFactory.h"
#include "Importer/Host/FilterText.h"
#include "ML/Inc/Importer/ImporterFactory.h"

namespace IntakeHub
{
namespace
{
using noxcore::console::EndLine;
using noxcore::console::UTF16OutputStream;

constexpr std::u16string_view kRule = u"------------------------";
constexpr std::u16string_view kTitle = u"Stratum Importer List";

/// "x" or "X" as the first word of the arguments asks for the extensions alone.
bool WantsExtensionsOnly(const UTF16String& inArguments)
{
    const UTF16String firstWord = inArguments.substr(0, inArguments.find(u' '));
    return firstWord == u"x" || firstWord == u"X";
}

void WriteExtensionsOnly(const ML::FileDescList& inFileTypes, UTF16OutputStream& outStream)
{
    outStream << u"Extensions: ";
    for (const ML::FileDesc& fileType : inFileTypes)
        for (const UTF16String& piece : ML::FilterText::PatternPieces(fileType.mExtensionFilter))
        {
            outStream << piece;
            EndLine(outStream);
        }
}

void WriteDescriptions(const ML::FileDescList& inFileTypes, UTF16OutputStream& outStream)
{
    int number = 0;
    for (const ML::FileDesc& fileType : inFileTypes)
    {
        outStream << u"Description " << noxcore::utility::FormatInteger(++number) << u": " << fileType.mDisplayName;
        EndLine(outStream);
        outStream << u"Extensions: ";
        for (const UTF16String& piece : ML::FilterText::PatternPieces(fileType.mExtensionFilter))
            outStream << piece << u" ";
        EndLine(outStream);
    }
}
} // namespace

DumpImporterList::DumpImporterList() : Command(UTF16String(kName), UTF16String(kHelp)) {}

void DumpImporterList::Run(const UTF16String& inArguments, UTF16OutputStream& outStream)
{
    const bool extensionsOnly = WantsExtensionsOnly(inArguments);
    const auto factory = ZEP::CreateClassInstanceRef<ML::IImporterFactory>(ML::kImporterFactoryClassID);
    ML::MediaModuleList modules;
    factory->GetAllModules(modules);

    EndLine(outStream);
    for (const std::u16string_view line : {kRule, kTitle, kRule})
    {
        outStream << line;
        EndLine(outStream);
    }
    for (const auto& module : modules)
    {
        EndLine(outStream);
        outStream << module->GetDisplayName();
        EndLine(outStream);
        outStream << u"Priority = " << noxcore::utility::FormatInteger(module->GetPriority());
        EndLine(outStream);

        ML::FileDescList fileTypes;
        module->GetSupportedFileTypes(fileTypes);
        if (extensionsOnly)
            WriteExtensionsOnly(fileTypes, outStream);
        else
            WriteDescriptions(fileTypes, outStream);
        EndLine(outStream);
    }
    EndLine(outStream);
}
} // namespace IntakeHub
