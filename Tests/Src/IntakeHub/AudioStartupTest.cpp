// What start-up and shutdown do for audio: the audio source queue behind its class ID, its console command, and the
// end of queued work at the last shutdown.
#include "IntakeHub/IntakeHub.h"

#include "Core/Console.h"
#include "Foundation/ClassFactory.h"
#include "Foundation/StringUtils.h"
#include "ML/Inc/Importer/AudioSourceQueue.h"
#include "Src/Source/Base/TestAudioSource.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
std::string RunPauseConformation(const std::u16string& inArguments)
{
    noxcore::console::UTF16StringStream output;
    std::string error;
    const noxcore::Result result =
        noxcore::console::CommandRegistry::RunCommand(u"ML.PauseConformation", inArguments, output, &error);
    EXPECT_TRUE(noxcore::Succeeded(result)) << error;
    return ZEP::StringUtils::ToMultiByte(output.str());
}

TEST(AudioStartupTest, OnlyTheExactWordTruePausesConformation)
{
    ASSERT_EQ(IntakeHub::Initialize(), 0);
    EXPECT_EQ(ZEP::CreateClassInstanceRef<ML::IAudioSourceQueue>(ML::kAudioSourceQueueClassID),
              ZEP::InterfaceRef<ML::IAudioSourceQueue>(ML::AudioSourceQueue::Instance()));

    EXPECT_EQ(RunPauseConformation(u"true"), "Pausing audio conformation\r\n");
    for (const char16_t* resuming : {u"True", u"false", u"1", u""})
        EXPECT_EQ(RunPauseConformation(resuming), "Resuming audio conformation\r\n")
            << ZEP::StringUtils::ToMultiByte(UTF16String(resuming));
    ASSERT_EQ(IntakeHub::Shutdown(), 0);
}

TEST(AudioStartupTest, TheLastShutdownEndsQueuedProcessingAndTheNextStartUpTakesWorkAgain)
{
    ASSERT_EQ(IntakeHub::Initialize(), 0);
    const auto waiting = sourcetest::TestAudioSource::Make({.name = "waiting", .blocks = 1000});
    ASSERT_TRUE(waiting->QueueProcessing());
    ASSERT_EQ(IntakeHub::Shutdown(), 0);
    EXPECT_FALSE(waiting->IsQueued());
    EXPECT_EQ(waiting->Finishes(true) + waiting->Finishes(false), 1);

    // The queue lives on in the source that kept it; its cancellation must not outlive the new start-up.
    ASSERT_EQ(IntakeHub::Initialize(), 0);
    const auto later = sourcetest::TestAudioSource::Make({.name = "later", .blocks = 1});
    later->HoldNextStep();
    ASSERT_TRUE(later->QueueProcessing());
    EXPECT_TRUE(later->WaitUntilHeld()) << "the queue ran no step";
    later->LetGo();
    ASSERT_EQ(IntakeHub::Shutdown(), 0);
}
} // namespace
