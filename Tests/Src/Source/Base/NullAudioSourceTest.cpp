#include "ML/Inc/Importer/NullAudioSource.h"
#include "Core/Contract.h"
#include "ML/Inc/Importer/AudioImporterStream.h"
#include "ML/Inc/Importer/AudioSourceQueue.h"
#include "ML/Inc/Importer/ImporterResults.h"
#include "MediaTypes/AudioChannelLayouts.h"
#include "TestAudioSource.h"

#include <gtest/gtest.h>

namespace
{
using namespace sourcetest;

// An importer's audio stream as far as the null source asks: its layout and its length.
class StreamStandIn final : public ZEP::Object<StreamStandIn, MF::ISource, AR::IAudioSource>
{
public:
    void GetDuration(TickTime& outDuration) override { outDuration = BlocksAt48k(2); }
    void GetDurationType(std::uint32_t& outType) override { outType = MF::kDurationType_Fixed; }
    // Differs from the 48 kHz the first test asks for, so a source that passed on the stream's own
    // rate would be caught.
    void GetFrameRate(FrameRate& outRate) override { outRate = FrameRate::FromFramesPerSecond(44100); }
    std::uint32_t GetChannelType() override { return ML::kAudioChannelType_51; }
    std::uint64_t GetNumChannels() override { return 6; }
    void GetChannelLayout(noxmediatypes::AudioChannelLayout& outLayout) override
    {
        outLayout = noxmediatypes::CreateLegacy51ChannelLayout();
    }
    std::uint32_t GetSampleType() override { return 0; }
    Result GetAudio(const MF::BinaryData&, AR::AudioBuffer&, const TickTime&, bool) override
    {
        // A read forwarded to the stream would surface this failure, while the test expects
        // success.
        return noxcore::kResultNotOffered;
    }
};

const ImmutableString kStation = ImmutableString::FromASCII("ML.Station.Test");

// The creation result goes out through outResult; the returned reference is empty when the rate is
// refused.
ZEP::InterfaceRef<AR::IAudioSource> MakeNull(FrameRate inRate, Result& outResult)
{
    ZEP::InterfaceRef<AR::IAudioSource> made;
    outResult = ML::NullAudioSource::Create(ZEP::MakeObject<StreamStandIn>(), {}, inRate, made, u"title",
                                            u"/media/clip.mov", 1, kStation);
    return made;
}

TEST(NullAudioSourceTest, DescribesTheStreamAtTheTargetRateAndReadsSilenceEverywhere)
{
    Result result = 0;
    const auto source = MakeNull(kRate48k, result);
    ASSERT_EQ(result, ML::kResultImporterSuccess);
    ASSERT_TRUE(source);
    FrameRate rate;
    source->GetFrameRate(rate);
    EXPECT_EQ(rate, kRate48k);
    EXPECT_EQ(source->GetNumChannels(), 6U);
    EXPECT_EQ(source->GetChannelType(), static_cast<std::uint32_t>(ML::kAudioChannelType_51));
    TickTime duration;
    ZEP::InterfaceRef<MF::ISource>(source)->GetDuration(duration);
    EXPECT_EQ(duration, BlocksAt48k(2));

    AR::AudioBuffer buffer;
    buffer.Init(6, 1000);
    const ZEP::InterfaceRef<AR::IAsyncAudioSource> async(source);
    // Ones are written again before each read, so a zero found afterwards must come from that read
    // and not from an earlier one.
    const auto fill = [&] { std::fill_n(buffer[5], 1000, 1.0F); };
    fill();
    // Block 5 lies past the end of the two-block stream, yet the read still succeeds with silence.
    EXPECT_EQ(source->GetAudio({}, buffer, BlocksAt48k(5), false), ML::kResultImporterSuccess);
    EXPECT_EQ(buffer[5][999], 0.0F);
    fill();
    EXPECT_EQ(async->GetPrefetchedAudio(noxmediatypes::kTime_Zero, buffer), 0) << "no dropout without a prefetch";
    EXPECT_EQ(buffer[5][0], 0.0F);
    fill();
    EXPECT_EQ(async->GetPrefetchedAudioRealTime(noxmediatypes::kTime_Zero, buffer), 0);
    EXPECT_EQ(buffer[5][0], 0.0F);

    const ZEP::InterfaceRef<AR::IAudioSourceFile> file(source);
    EXPECT_TRUE(file->IsProcessingComplete(false));
    EXPECT_EQ(file->ProcessNow({}, {}), 0);
    TickTime processed;
    file->GetProcessedTime(processed);
    // The whole length counts as processed although no step has produced audio.
    EXPECT_EQ(processed, BlocksAt48k(2));
    // The 42 is a marker: the call reports success but leaves the argument untouched, so a caller
    // has to initialise it.
    std::uint64_t size = 42;
    EXPECT_EQ(file->GetFileSize(size), ML::kResultImporterSuccess);
    EXPECT_EQ(size, 42U);
    EXPECT_TRUE(ZEP::InterfaceRef<ML::NullAudioSource>(source));
    EXPECT_TRUE(ZEP::InterfaceRef<ML::AudioSourceImpl>(source));
}

TEST(NullAudioSourceTest, RefusesAStreamWithoutRateOrStationOrSource)
{
    Result result = 0;
    EXPECT_FALSE(MakeNull(noxmediatypes::kFrameRate_Zero, result));
    EXPECT_EQ(result, ML::kResultBadFrameRate);

    ZEP::InterfaceRef<AR::IAudioSource> made;
    EXPECT_THROW(ML::NullAudioSource::Create({}, {}, kRate48k, made, {}, {}, 0, kStation),
                 noxcore::contract::ContractError);
    EXPECT_THROW(ML::NullAudioSource::Create(ZEP::MakeObject<StreamStandIn>(), {}, kRate48k, made, {}, {}, 0, {}),
                 noxcore::contract::ContractError);
    // Both throwing calls were given this reference, and neither may leave a source in it.
    EXPECT_FALSE(made);
}
} // namespace
