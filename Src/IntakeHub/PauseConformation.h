#pragma once
#include "Core/Console.h"

#include <string_view>

namespace IntakeHub
{
/// The console command "ML.PauseConformation": "true" pauses the audio source queue (conforming and peak
/// generation; a step under way runs to its end), any other argument, none included, resumes it.
///
/// The console registry makes one for each run; it reaches the queue through the class factory and runs on the
/// caller's thread. A queue that the class factory does not give throws ZEP::NullInterfaceException once the
/// message is written.
class PauseConformation final : public noxcore::console::Command
{
public:
    static constexpr std::u16string_view kName = u"ML.PauseConformation";
    static constexpr std::u16string_view kHelp =
        u"ML.PauseConformation <true/false> - true pauses audio conformation, false resumes it.";

    PauseConformation();

    void Run(const UTF16String& inArguments, noxcore::console::UTF16OutputStream& outStream) override;
};
} // namespace IntakeHub
