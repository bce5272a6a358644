// The audio source factory as the back end reaches it: by class ID once the library has started, one instance
// while it is held and a new one after, and the input contract of the rendered source that it makes.
#include "ML/Inc/Importer/AudioSourceFactory.h"

#include "Core/Contract.h"
#include "Foundation/ClassFactory.h"
#include "IntakeHub/IntakeHub.h"
#include "Support/Environment.h"
#include "Support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
class AudioSourceFactoryTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        static const TestSupport::ScratchFolder sHome("audio-source-factory-home");
        ASSERT_TRUE(TestSupport::SetEnvironment("INTAKEHUB_HOME", sHome.Path().string()));
        ASSERT_EQ(IntakeHub::Initialize(), 0);
    }
    static void TearDownTestSuite() { IntakeHub::Shutdown(); }
};

TEST_F(AudioSourceFactoryTest, IsOneInstanceWhileHeldAndANewOneAfter)
{
    ZEP::WeakRef<ML::AudioSourceFactory> earlier;
    {
        const ZEP::InterfaceRef<BE::ISourceFactory> byClassID =
            ZEP::CreateClassInstanceRef<BE::ISourceFactory>(ML::kAudioSourceFactoryClassID);
        ASSERT_TRUE(byClassID) << "registered at start-up";
        const ZEP::InterfaceRef<ML::AudioSourceFactory> instance = ML::AudioSourceFactory::Instance();
        EXPECT_EQ(static_cast<BE::ISourceFactory*>(instance.Get()), byClassID.Get());
        EXPECT_EQ(ML::AudioSourceFactory::Instance(), instance);
        earlier = ZEP::WeakRef<ML::AudioSourceFactory>(instance);
    }
    EXPECT_FALSE(earlier.Lock()) << "the last release destroys it";
    EXPECT_TRUE(ML::AudioSourceFactory::Instance());
}

TEST_F(AudioSourceFactoryTest, ASourceWithoutAGeneratorIsAContractViolation)
{
    ZEP::InterfaceRef<AR::IAudioSourceFile> source;
    EXPECT_THROW(ML::AudioSourceFactory::Instance()->CreateAudioSource(
                     source, {}, noxmediatypes::TickTime(1000), noxmediatypes::kTime_Zero,
                     noxmediatypes::FrameRate::FromFramesPerSecond(48000), u"Mixdown"),
                 noxcore::contract::ContractError);
    EXPECT_FALSE(source);
}
} // namespace
