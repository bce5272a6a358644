/*
 * Runs the base importer's media reading against a scripted plug-in, with the few answers that a
 * subclass must give held in plain fields. A test scripts the plug-in first, then makes the
 * importer, which gets one opened instance per stream group, and then calls Read. That goes
 * through the base ReadInfo, which may call back into the three overridden reads, and ends by
 * publishing the counts. The test then looks at the outcome, the streams and the call count in
 * mAnswers.
 */
#pragma once
// A fixture for reading media information: an importer over a module of the scripted plug-in, with one opened
// instance for each stream group, and helpers that script the file information that the plug-in reports.
#include "Src/Importer/Core/Instance/InstanceTestSupport.h"

#include "ML/Inc/Importer/Importer.h"
#include "ML/Inc/Importer/ImporterResults.h"
#include "MediaFramework/MediaType.h"

#include <cstddef>
#include <utility>

namespace CoreReadTests
{
/// The smallest importer that reads through the base reading. Its own reads of what the plug-in leaves open
/// answer what a test puts into mAnswers, and count.
class ReadingImporter final : public ML::Importer
{
public:
    explicit ReadingImporter(UTF16String inPath) : mPath(std::move(inPath)) {}

    noxcore::utility::Guid GetImplementationID() override { return ML::GetImporterImplementationID(); }
    UTF16String GetInstanceString() override { return mPath; }
    noxcore::Result GetModificationState(MF::BinaryData&) override { return ML::kResultImporterSuccess; }
    noxcore::utility::Guid GetContentState() override { return mContentState; }
    // Hands out this same object, not a copy, so a change made through the clone shows in the
    // original. The settings argument is ignored.
    noxcore::Result Clone(ZEP::InterfaceRef<BE::IMediaInfo>& outClone, MF::BinaryData&) override
    {
        outClone = ZEP::InterfaceRef<BE::IMediaInfo>(this);
        return ML::kResultImporterSuccess;
    }

    /// What a subclass does: the base reading of the group, then the counts published.
    std::int32_t ReadInfo(MF::BinaryData& ioSettings, BE::DependencyMap& ioDependencies,
                          noxmediatypes::FrameRate inVideoRate, noxmediatypes::FrameRate inAudioRate,
                          const ML::ParamRect& inBounds, const noxmediatypes::PixelAspectRatio& inPixelAspectRatio,
                          std::uint64_t inGroupIndex, bool& outMoreFiles, bool& /*outOneGroup*/, bool /*inNoPrompt*/,
                          UTF16String& /*outText*/) override
    {
        const ML::ReadInfoRequest request{.mGroupIndex = inGroupIndex,
                                          .mVideoRate = inVideoRate,
                                          .mAudioRate = inAudioRate,
                                          .mBounds = inBounds,
                                          .mPixelAspectRatio = inPixelAspectRatio};
        ML::ReadInfoOutcome outcome;
        // The qualified name is needed: the override declared here hides the base class's overload
        // that takes a request.
        const std::int32_t result = Importer::ReadInfo(request, ioSettings, ioDependencies, outcome);
        outMoreFiles = outcome.mMoreGroups;
        // Runs whatever the result is, so the counts are published after a failed reading too.
        PublishCounts();
        return result;
    }

    struct Answers
    {
        // By default the reads answer "unsupported"; a test that wants its values reported as a
        // success has to set this as well.
        std::int32_t mResult = ML::kResultUnsupported;
        noxmediatypes::PixelAspectRatio mPixelAspectRatio = noxmediatypes::kPixelAspectRatio_Unknown;
        noxmediatypes::FieldType mFieldType = noxmediatypes::kFieldType_Unknown;
        noxmediatypes::AlphaChannel mAlpha = noxmediatypes::kAlphaChannel_None;
        std::uint32_t mMatteColor = 0;
        bool mInverted = false;
        bool mUncertain = false;
        // Shared by all three reads below, so it gives their total and not which of them was
        // called.
        int mCalls = 0;
    };

    // The outputs are filled in even when mResult is a failure, as in the two reads that follow. A
    // test can therefore pair a failure with a telling value and see whether the caller uses it.
    std::int32_t ReadPixelAspectRatio(const MF::BinaryData&, const ML::ParamRect&,
                                      noxmediatypes::PixelAspectRatio& outRatio, bool& outUncertain) override
    {
        ++mAnswers.mCalls;
        outRatio = mAnswers.mPixelAspectRatio;
        outUncertain = mAnswers.mUncertain;
        return mAnswers.mResult;
    }
    std::int32_t ReadFieldType(const MF::BinaryData&, noxmediatypes::FieldType& outFieldType,
                               bool& outUncertain) override
    {
        ++mAnswers.mCalls;
        outFieldType = mAnswers.mFieldType;
        outUncertain = mAnswers.mUncertain;
        return mAnswers.mResult;
    }
    std::int32_t ReadAlphaInfo(const MF::BinaryData&, noxmediatypes::AlphaChannel& outAlpha,
                               std::uint32_t& outMatteColor, bool& outInverted, bool& outUncertain) override
    {
        ++mAnswers.mCalls;
        outAlpha = mAnswers.mAlpha;
        outMatteColor = mAnswers.mMatteColor;
        outInverted = mAnswers.mInverted;
        outUncertain = mAnswers.mUncertain;
        return mAnswers.mResult;
    }

    /// The base reading itself, for a test that sets the whole request.
    std::int32_t Read(const ML::ReadInfoRequest& inRequest, MF::BinaryData& ioSettings, ML::ReadInfoOutcome& outOutcome)
    {
        BE::DependencyMap dependencies;
        const std::int32_t result = Importer::ReadInfo(inRequest, ioSettings, dependencies, outOutcome);
        PublishCounts();
        return result;
    }
    // For tests that need just the result: the settings and the outcome, including whether more
    // groups follow, are dropped.
    std::int32_t Read(std::uint64_t inGroupIndex = 0)
    {
        MF::BinaryData settings;
        ML::ReadInfoOutcome outcome;
        return Read(ML::ReadInfoRequest{.mGroupIndex = inGroupIndex}, settings, outcome);
    }

    ZEP::InterfaceRef<ML::VideoImporterStream> Video(std::uint64_t inIndex)
    {
        return ZEP::InterfaceRef<ML::VideoImporterStream>(GetStreams(MF::kMediaType_Video, inIndex));
    }

    using Importer::AddInstance;
    using Importer::GetMutex;

    // Public so that a test can change it between readings and have GetContentState report
    // different content.
    noxcore::utility::Guid mContentState = noxcore::utility::Guid::FromString("{6D1A3F20-9B4C-4E57-8A21-3C5B7D9E0F42}");
    Answers mAnswers;

private:
    UTF16String mPath;
};

class ReadingTest : public InstanceTest
{
protected:
    static constexpr const char16_t* kPath = u"/media/clip.tst";

    /// An importer with an opened instance for each of inGroups stream groups; instance 0 shares its mutex.
    ZEP::InterfaceRef<ReadingImporter> MakeImporter(std::uint32_t inGroups = 1, const UTF16String& inPath = kPath)
    {
        auto importer = ZEP::MakeObject<ReadingImporter>(inPath);
        // SetupTest expects these values back in the setup record: 25 frames a second, 720 by 576,
        // and 48000 samples a second.
        importer->Init(ZEP::InterfaceRef<ML::IPluginModule>(mModule), kFileType, noxmediatypes::kFrameRate_VideoPAL,
                       noxmediatypes::kFrameRate_Audio48000, {0, 0, 720, 576}, {});
        for (std::uint32_t group = 0; group < inGroups; ++group)
        {
            auto instance = ZEP::MakeObject<ML::ImporterInstance>();
            instance->SetPath(inPath);
            // The group number passed here matches the order of the AddInstance calls, so instance
            // n serves group n. Groups after the first get no mutex from the importer.
            instance->Init(ZEP::InterfaceRef<ML::IPluginModule>(mModule), kFileType, false,
                           importer->GetCallbackInstanceID(), group, {}, group == 0 ? importer->GetMutex() : nullptr);
            // An EXPECT, because an ASSERT cannot be used in a function that returns a value.
            // After a failed opening the instance is still added and the test goes on.
            EXPECT_EQ(instance->Open(), 0);
            importer->AddInstance(ZEP::InterfaceRef<ML::IImporterInstance>(instance));
        }
        return importer;
    }

    /// Forgets the plug-in's script and calls; files still open and quiet.
    void RestartScript()
    {
        // The reset comes first; in the other order it would wipe the open and quiet answers just
        // scripted.
        Plugin().Reset();
        ScriptOpenAndQuiet();
    }

    /// The plug-in writes inValue into the file-information record at each read.
    template <class T>
    void SetInfo(std::size_t inOffset, T inValue)
    {
        // Writes as many bytes as T has, so T must be exactly as wide as the field. That is why
        // the flags name std::uint8_t: a bare 1 is an int and would run over into the fields
        // behind a one-byte flag.
        Plugin().AddWrite(kImpSelGetFileInfo, 2, static_cast<std::uint32_t>(inOffset), &inValue, sizeof inValue);
    }

    /// Video of inFrames frames at 25 a second.
    void ScriptVideo(std::int32_t inWidth, std::int32_t inHeight, std::int32_t inFrames = 250)
    {
        SetInfo<std::uint8_t>(offsetof(imFileInfoRec8, hasVideo), 1);
        SetInfo(offsetof(imFileInfoRec8, width), inWidth);
        SetInfo(offsetof(imFileInfoRec8, height), inHeight);
        // The rate is vidScale divided by vidSampleSize, here 25 / 1, so the default 250 frames
        // last ten seconds.
        SetInfo<std::int32_t>(offsetof(imFileInfoRec8, vidScale), 25);
        SetInfo<std::int32_t>(offsetof(imFileInfoRec8, vidSampleSize), 1);
        SetInfo(offsetof(imFileInfoRec8, vidDuration), inFrames);
    }

    // The defaults last as long as ScriptVideo's: 480000 samples at 48000 a second are ten
    // seconds.
    void ScriptAudio(std::int32_t inChannels, float inSampleRate = 48000.0f, std::int64_t inSamples = 480000)
    {
        SetInfo<std::uint8_t>(offsetof(imFileInfoRec8, hasAudio), 1);
        SetInfo(offsetof(imFileInfoRec8, numChannels), inChannels);
        SetInfo(offsetof(imFileInfoRec8, sampleRate), inSampleRate);
        SetInfo(offsetof(imFileInfoRec8, audDuration), inSamples);
    }

    // The result of GetDuration is not looked at, so a failed call shows up only as an unexpected
    // duration.
    static noxmediatypes::TickTime DurationOf(const ZEP::InterfaceRef<MF::ISource>& inSource)
    {
        noxmediatypes::TickTime duration;
        inSource->GetDuration(duration);
        return duration;
    }
};
} // namespace CoreReadTests
