#include "IntakeHub/PauseConformation.h"

#include "Foundation/ClassFactory.h"
#include "ML/Inc/Importer/AudioSourceQueue.h"

namespace IntakeHub
{
PauseConformation::PauseConformation() : Command(UTF16String(kName), UTF16String(kHelp)) {}

void PauseConformation::Run(const UTF16String& inArguments, noxcore::console::UTF16OutputStream& outStream)
{
    const auto queue = ZEP::CreateClassInstanceRef<ML::IAudioSourceQueue>(ML::kAudioSourceQueueClassID);
    // Only this exact text pauses: "True" or "1" resume, as no argument does.
    const bool pause = inArguments == u"true";
    outStream << (pause ? u"Pausing audio conformation" : u"Resuming audio conformation");
    noxcore::console::EndLine(outStream);
    queue->Pause(pause);
}
} // namespace IntakeHub
