#pragma once
#include "IntakeHub/Export.h"

#include "Core/Console.h"

#include <string_view>

namespace IntakeHub
{
/// The console command "ML.DumpImporterList": every loaded importer module with its priority and the descriptions
/// and extensions of its file types. "ML.DumpImporterList x" lists only the extensions.
///
/// The console registry makes one for each run; it reads the modules from the importer factory, which it gets
/// through the class factory. It runs on the caller's thread.
class INTAKEHUB_INSIDE_API DumpImporterList final : public noxcore::console::Command
{
public:
    static constexpr std::u16string_view kName = u"ML.DumpImporterList";
    static constexpr std::u16string_view kHelp =
        u"ML.DumpImporterList [x = dump just extensions]  - Lists ST Importer info for all loaded importer plug-ins";

    DumpImporterList();

    /// A missing importer factory or an empty module in its list throws ZEP::NullInterfaceException; what was
    /// written until then stays in the stream.
    void Run(const UTF16String& inArguments, noxcore::console::UTF16OutputStream& outStream) override;
};
} // namespace IntakeHub
