// The clip report of an importer (BE::IMediaAnalysis): the library's lines about a stream group, the plug-in's
// analysis text, its data-rate table of the group's video, and a description of the importer for testers.
#include "Core/Localizer.h"
#include "Foundation/DiskUtils.h"
#include "Foundation/Exceptions.h"
#include "Foundation/File.h"
#include "Foundation/PathUtils.h"
#include "Foundation/Timecode.h"
#include "ML/Inc/Importer/Importer.h"
#include "ML/Inc/Importer/ImporterModule.h"
#include "ML/Inc/Importer/ImporterResults.h"
#include "ML/Inc/Importer/MediaAnalysis.h"

#include <algorithm>
#include <array>
#include <limits>
#include <sstream>
#include <string>

namespace ML
{
namespace
{
using noxcore::Result;
using noxcore::threads::RecursiveMutexLock;
using noxmediatypes::FrameRate;
using noxmediatypes::TickTime;

// Literals with ^0, ^1 and ^2 go through Localize with as many values, in that order. Those
// without a marker go through Localized and are joined to their value by hand, which is why a text
// such as "Type: " ends in a space.
constexpr const char* kFilePathText = "$$$/Stratum/MediaLayer/Importer/AnlyFilePath=File Path: ^0";
constexpr const char* kFileTypeText = "$$$/Stratum/MediaLayer/Importer/AnlyFileType=Type: ";
constexpr const char* kFileSizeText = "$$$/Stratum/MediaLayer/Importer/AnlyFileSize=File Size: ";
constexpr const char* kVideoBoundsText = "$$$/Stratum/MediaLayer/Importer/AnlyVideoBounds=Image Size: ^0 x ^1";
constexpr const char* k24PFrameRateText = "$$$/Stratum/MediaLayer/Importer/Anly24PFrameRate=Frame Rate: ^0";
constexpr const char* kFrameRateText = "$$$/Stratum/MediaLayer/Importer/AnlyFrameRate=Frame Rate: ^0";
constexpr const char* kPulldownText = "$$$/Stratum/MediaLayer/Importer/AnlyHasPulldown= (24p)";
constexpr const char* kSourceAudioText = "$$$/Stratum/MediaLayer/Importer/"
                                         "SourceAudioFormat_AudioRate-SampleType-ChannelType="
                                         "Source Audio Format: ^0 Hz - ^1 - ^2";
constexpr const char* kProjectAudioText = "$$$/Stratum/MediaLayer/Importer/"
                                          "ProjectAudioFormat_AudioRate-SampleType-ChannelType="
                                          "Project Audio Format: ^0 Hz - ^1 - ^2";
constexpr const char* kDurationText = "$$$/Stratum/MediaLayer/Importer/AnlyDuration=Total Duration: ";
constexpr const char* kAspectText = "$$$/Stratum/MediaLayer/Importer/AnlyAspect=Pixel Aspect Ratio: ";

constexpr const char* k8BitText = "$$$/Stratum/MediaLayer/Importer/AnlyAudio8Bit=8 bit";
constexpr const char* k16BitText = "$$$/Stratum/MediaLayer/Importer/AnlyAudio16Bit=16 bit";
constexpr const char* k24BitText = "$$$/Stratum/MediaLayer/Importer/AnlyAudio24Bit=24 bit";
constexpr const char* k32BitText = "$$$/Stratum/MediaLayer/Importer/AnlyAudio32Bit=32 bit";
constexpr const char* k32BitFloatText = "$$$/Stratum/MediaLayer/Importer/AnlyAudio32BitFloat=32 bit floating point";
constexpr const char* kCompressedText = "$$$/Stratum/MediaLayer/Importer/AnlyAudioCompressed=compressed";
constexpr const char* kPackedText = "$$$/Stratum/MediaLayer/Importer/AnlyAudioPacked=packed";
constexpr const char* kOtherSampleTypeText = "$$$/Stratum/MediaLayer/Importer/AnlyAudioOther=other";

/// The text of each sample type that has one of its own; every other type is "other".
struct SampleTypeText
{
    // No number occurs twice, so the order of rows has no effect. Several numbers may share a
    // text: 3 and 11 both read "16 bit".
    std::uint32_t mSampleType;
    const char* mText;
};
constexpr std::array<SampleTypeText, 12> kSampleTypeTexts{{{1, k8BitText},
                                                           {2, k8BitText},
                                                           {3, k16BitText},
                                                           {11, k16BitText},
                                                           {4, k24BitText},
                                                           {12, k24BitText},
                                                           {5, k32BitText},
                                                           {13, k32BitText},
                                                           {6, k32BitFloatText},
                                                           {14, k32BitFloatText},
                                                           {7, kCompressedText},
                                                           {8, kPackedText}}};

/// The time display that an application passes when it has chosen none; the plug-in then writes frame counts.
constexpr std::int32_t kTimeDisplayUnset = 999;

// For literals without markers; those with markers need Localize and its values.
UTF16String Localized(const char* inLiteral)
{
    return noxcore::config::Localizer::Get().Lookup(inLiteral);
}

// Empty settings reach the plug-in as a null pointer. Nothing is copied here, so the settings must
// outlive the calls that use the record holding this address.
const void* SettingsAddress(const MF::BinaryData& inSettings)
{
    return MF::BinaryData::GetSize(inSettings) != 0 ? MF::BinaryData::GetData(inSettings) : nullptr;
}

/// The plug-in's time formats are the time display codes.
std::int32_t TimeDisplayToSDKTimeFormat(noxmediatypes::TimeDisplay inDisplay)
{
    // Only the unset value 999 is replaced; any other display code passes through as it is.
    return inDisplay == kTimeDisplayUnset ? noxmediatypes::kTimeDisplay_Frames : inDisplay;
}

/// Sample frames a second, truncated; 0 without a rate.
std::int32_t RateInHertz(FrameRate inRate)
{
    const double hertz = inRate.GetFramesPerSecond();
    // The comparison comes before the cast because converting a double beyond the range of the
    // integer is undefined in C++. A rate of 44100.5 gives 44100, and one of 3e9 gives 2147483647.
    return hertz >= std::numeric_limits<std::int32_t>::max() ? std::numeric_limits<std::int32_t>::max()
                                                             : static_cast<std::int32_t>(hertz);
}

/// The product of a count of frames and the ticks of a frame, clamped to the ticks that a time can hold.
TickTime FramesToTicks(std::uint32_t inFrames, FrameRate inRate)
{
    // The multiplication is done in 128 bits because the product may not fit in 64; clamping a
    // 64-bit product would come too late, after the overflow. Only the upper end is clamped.
    const __int128 ticks = static_cast<__int128>(inFrames) * inRate.GetTicksPerFrame();
    return TickTime(static_cast<std::int64_t>(std::min<__int128>(ticks, std::numeric_limits<std::int64_t>::max())));
}

/// The name of a file type as the report shows it: cut before its list of extensions ("Movie (*.mov)" gives
/// "Movie "); a name that starts with "(" stays whole.
UTF16String FileTypeName(const UTF16String& inDisplayName)
{
    const std::size_t bracket = inDisplayName.find(u'(');
    return bracket == UTF16String::npos || bracket == 0 ? inDisplayName : inDisplayName.substr(0, bracket);
}

UTF16String SampleTypeName(std::uint32_t inSampleType)
{
    // A number without a row, such as 9 or 10, ends up as "other" rather than as an error, so a
    // new sample type still gives a complete audio line.
    const auto found = std::find_if(kSampleTypeTexts.begin(), kSampleTypeTexts.end(),
                                    [&](const SampleTypeText& inEntry) { return inEntry.mSampleType == inSampleType; });
    return Localized(found == kSampleTypeTexts.end() ? kOtherSampleTypeText : found->mText);
}

UTF16String ChannelName(AR::IAudioSource& inAudio)
{
    // The type is signed: the types below zero name no layout, and the stream's own count stands for them.
    const auto channelType = static_cast<std::int32_t>(inAudio.GetChannelType());
    // A type of zero or more is turned into a count by its layout. For a negative type the
    // stream's count is cut to the 32-bit maximum before the cast, since a plain cast would wrap a
    // larger count to a small, wrong one.
    const std::uint32_t count = channelType >= 0
                                    ? AudioChannelTypeToChannelCount(channelType)
                                    : static_cast<std::uint32_t>(std::min<std::uint64_t>(
                                          inAudio.GetNumChannels(), std::numeric_limits<std::uint32_t>::max()));
    return GetAudioChannelTypeString(count);
}

/// Four characters of a code, from its most significant byte down, up to the first zero byte.
std::string FourCharacters(std::uint32_t inCode)
{
    // For example, 0x41424344 gives "ABCD" and 0x41420043 gives "AB", as the zero byte hides what
    // follows it. A small number such as 5 has a zero top byte and gives an empty text, so callers
    // print the number as well.
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8)
    {
        const char character = static_cast<char>((inCode >> shift) & 0xFF);
        if (character == 0)
            break;
        text.push_back(character);
    }
    return text;
}

/// The control characters of 8-bit text: those below the first printable byte, and delete.
constexpr unsigned char kFirstPrintableByte = 0x20;
constexpr unsigned char kDeleteByte = 0x7F;

/// The plug-in's text, a line for each of its lines: a line ends at a line feed, and the text at a zero byte or the
/// end of the buffer. Carriage returns at a line's end go; other control characters become spaces.
void AppendPluginLines(const std::vector<char>& inText, std::vector<UTF16String>& ioLines)
{
    // Without this test an empty text would still add one empty line to the report.
    if (inText.empty() || inText.front() == 0)
        return;
    std::size_t start = 0;
    for (;;)
    {
        // The size is tested before the byte is read, so a text that fills its buffer without a
        // zero byte ends at the buffer's end. The text "A\r\n\nB" gives three lines: "A", an empty
        // one and "B". A line feed just before the zero byte gives a last empty line.
        std::size_t end = start;
        while (end < inText.size() && inText[end] != 0 && inText[end] != '\n')
            ++end;
        std::string line(inText.data() + start, end - start);
        // Must run before the loop below, which would turn these carriage returns into trailing
        // spaces. One in the middle of a line is left to that loop and becomes a space.
        while (!line.empty() && line.back() == '\r')
            line.pop_back();
        for (char& character : line)
        {
            // Plain char may be signed, and then the bytes of non-ASCII UTF-8 characters would be
            // negative, count as control characters and be blanked. As unsigned values they are
            // 0x80 or more and stay untouched.
            const auto byte = static_cast<unsigned char>(character);
            if (byte < kFirstPrintableByte || byte == kDeleteByte)
                character = ' ';
        }
        ioLines.push_back(noxcore::utility::UTF8to16(line));
        if (end == inText.size() || inText[end] == 0)
            return;
        // Reached only at a line feed, so end is below the size and start is at most the size. A
        // start equal to the size gives an empty last line and ends the loop.
        start = end + 1;
    }
}

/// Asks the plug-in for its analysis text; a larger buffer when it asks for one. Empty text when it says nothing.
std::vector<char> ReadPluginAnalysis(IImporterInstance& inInstance, const BE::AnalysisRequest& inRequest)
{
    // Zero-filled, so that a plug-in that writes nothing leaves an empty text, and one that writes
    // no terminator still gets one unless it fills the buffer.
    std::vector<char> text(kImpAnalysisFirstBufferSize, 0);
    // The record goes both ways: bufferSize tells the plug-in how much room it has, and the value
    // it leaves there is read as its request for a buffer size.
    ImporterAnalysisRecord record{.privateData = inInstance.GetPrivateData(),
                                  .settings = SettingsAddress(inRequest.mSettings),
                                  .bufferSize = kImpAnalysisFirstBufferSize,
                                  .buffer = text.data(),
                                  .timeFormat = TimeDisplayToSDKTimeFormat(inRequest.mVideoTimeDisplay)};
    // A failure isn't passed on. Text written before the failure is still returned, and if there
    // is none the report simply has no plug-in lines.
    if (noxcore::Failed(inInstance.CallImportModule(kImpSelAnalysis, &record)))
        return text;
    // A size that is not positive asks for no buffer at all.
    const std::int32_t asked = record.bufferSize;
    // An unchanged size means that the first text stands. Any other positive size, even a smaller
    // one, leads to one second call; a size changed again by that call is not followed up.
    if (asked == kImpAnalysisFirstBufferSize || asked <= 0)
        return text;
    // Drops the first text and may move the storage, so the record's buffer address has to be
    // taken again after this line.
    text.assign(static_cast<std::size_t>(asked), 0);
    record.buffer = text.data();
    record.bufferSize = asked;
    // Whatever it answers, the text it wrote is shown.
    (void)inInstance.CallImportModule(kImpSelAnalysis, &record);
    return text;
}
} // namespace

/// The streams of one group; empty where it has none.
struct Importer::GroupStreams
{
    ZEP::InterfaceRef<AudioImporterStream> mAudio;
    ZEP::InterfaceRef<VideoImporterStream> mVideo;
};

// Collects the streams under the list mutex and hands out references of its own, so callers work
// with them after the mutex is released. An unknown group gives the same empty answer as a group
// without streams; callers that must tell them apart check the group count themselves.
Importer::GroupStreams Importer::StreamsOfGroup(std::uint64_t inGroup) const
{
    std::lock_guard lock(mListMutex);
    GroupStreams streams;
    if (inGroup >= mStreamGroups.size())
        return streams;
    const StreamGroup& group = mStreamGroups[inGroup];
    // The bounds check is also the test for a stream that the group lacks: an index outside the
    // list, such as one with all bits set, leaves the reference empty.
    if (group.mAudioIndex < mAudioStreams.size())
        streams.mAudio = mAudioStreams[group.mAudioIndex];
    if (group.mVideoIndex < mVideoStreams.size())
        streams.mVideo = mVideoStreams[group.mVideoIndex];
    return streams;
}

// Builds the whole report: the library's own lines first, then those of the plug-in. Apart from
// exceptions, it fails only when the group or its instance can't be had or the instance can't be
// made ready; a plug-in that fails at the analysis itself still leaves a successful report.
Result Importer::DoAnalysis(const BE::AnalysisRequest& inRequest, std::vector<UTF16String>& outLines)
{
    // ReadDefaultAnalysis locks the same mutex again further down, which works only because the
    // mutex is recursive.
    const RecursiveMutexLock lock(*mMutex, "Importer::DoAnalysis");
    outLines.clear();
    ZEP::InterfaceRef<IImporterInstance> instance;
    // The group is checked against the count before its slot is asked for. The lines are already
    // cleared here, so a caller that gets an error is not left with an older report.
    if (inRequest.mStreamGroup >= GetStreamGroupCount() || !GetInstanceSlot(inRequest.mStreamGroup, instance))
        return kResultStreamNotFound;
    if (!instance)
        throw ZEP::NullInterfaceException();
    // Has to stay a named object: it lives until the function returns and so spans the plug-in's
    // calls and the reading of the streams. Its result is checked before the plug-in is called.
    const ImporterInstanceUnquieter period(instance);
    if (noxcore::Failed(period.GetResult()))
        return period.GetResult();

    // The plug-in is asked before the library's lines are written, but its text is appended after
    // them. ReadDefaultAnalysis clears outLines, so appending any earlier would lose the plug-in's
    // lines.
    const std::vector<char> pluginText = ReadPluginAnalysis(*instance, inRequest);
    ReadDefaultAnalysis(inRequest, outLines);
    AppendPluginLines(pluginText, outLines);
    return kResultImporterSuccess;
}

void Importer::ReadDefaultAnalysis(const BE::AnalysisRequest& inRequest, std::vector<UTF16String>& outLines)
{
    // The report's path is the importer's instance string; the overload below takes another path
    // for callers that need one, and uses it for the path line and the file size.
    ReadDefaultAnalysis(inRequest, GetInstanceString(), outLines);
}

void Importer::ReadDefaultAnalysis(const BE::AnalysisRequest& inRequest, const UTF16String& inPath,
                                   std::vector<UTF16String>& outLines)
{
    using noxcore::config::Localize;
    const RecursiveMutexLock lock(*mMutex, "Importer::ReadDefaultAnalysis");
    const ZEP::InterfaceRef<IMediaModule> module(GetModule());
    if (!module)
        throw ZEP::NullInterfaceException();
    // The group is not checked here. One without streams gives a report of the path, type and size
    // lines alone.
    const GroupStreams streams = StreamsOfGroup(inRequest.mStreamGroup);
    outLines.clear();

    outLines.push_back(Localize(kFilePathText, {ZEP::PathUtils::GetDisplayStringFromPath(inPath)}));
    FileDescList fileTypes;
    module->GetSupportedFileTypes(fileTypes);
    // The loop doesn't stop at a match, so a module that lists this file type twice adds two type
    // lines, and one that doesn't list it adds none.
    for (const FileDesc& fileType : fileTypes)
        if (fileType.mFileType == GetFileType())
            outLines.push_back(Localized(kFileTypeText) + FileTypeName(fileType.mDisplayName));
    // A size that can't be read costs the report one line and is not an error, so a path that is
    // no file on disk still gets its other lines.
    if (std::uint64_t size = 0; noxcore::Succeeded(ZEP::File::SizeOnDisk(inPath, size)))
        outLines.push_back(Localized(kFileSizeText) + ZEP::DiskUtils::MakeDiskSpaceString(size));

    FrameRate videoRate;
    if (streams.mVideo)
    {
        MF::VideoFrameRect rect;
        streams.mVideo->GetFrameRect(rect);
        outLines.push_back(Localize(kVideoBoundsText, {IntToUTF16(rect.Width()), IntToUTF16(rect.Height())}));
        streams.mVideo->GetFrameRate(videoRate);
        // A video without a rate keeps its image size line but gets no rate line, and DurationText
        // then turns to the audio.
        if (!videoRate.IsZero())
        {
            // Only an exact match with the 23.976 rate takes the 24p text and the 3 in place of 2
            // for formatting the number; a rate of exactly 24 takes the ordinary path. The
            // pulldown note depends on the request alone and can follow either text.
            const bool film = videoRate == noxmediatypes::kFrameRate_23976;
            UTF16String line = Localize(film ? k24PFrameRateText : kFrameRateText,
                                        {FormatNumberText(videoRate.GetFramesPerSecond(), true, film ? 3 : 2)});
            if (inRequest.mHasPulldown)
                line += Localized(kPulldownText);
            outLines.push_back(std::move(line));
        }
    }

    FrameRate audioRate;
    if (streams.mAudio)
    {
        streams.mAudio->GetFrameRate(audioRate);
        // Used in both audio lines: the project line changes the rate and the sample type but
        // keeps the source's channels.
        const UTF16String channels = ChannelName(*streams.mAudio);
        outLines.push_back(Localize(kSourceAudioText, {IntToUTF16(RateInHertz(audioRate)),
                                                       SampleTypeName(streams.mAudio->GetSampleType()), channels}));
        // The cast only suits the unsigned formatter, as RateInHertz has already limited the value
        // to the range of a signed 32-bit number. A request without a project rate shows 0 Hz.
        const auto projectHertz = static_cast<std::uint32_t>(RateInHertz(inRequest.mProjectAudioRate));
        outLines.push_back(
            Localize(kProjectAudioText, {UnsignedToUTF16(projectHertz), Localized(k32BitFloatText), channels}));
    }

    // An empty text stands for "no duration to show", as with a still, and then the label is left
    // out too.
    if (const UTF16String duration = DurationText(streams, inRequest); !duration.empty())
        outLines.push_back(Localized(kDurationText) + duration);

    // Apart from the first video block because the lines appear in the order they are pushed, and
    // the aspect ratio belongs after the audio and duration lines.
    if (streams.mVideo)
    {
        noxmediatypes::PixelAspectRatio ratio;
        streams.mVideo->GetPixelAspectRatio(ratio);
        UTF16String line = Localized(kAspectText) + ratio.GetDisplayString();
        // The first ratio is the stream's own; the one in brackets comes from the request, and the
        // two may differ.
        if (inRequest.mShowPixelAspectRatio)
            line += u" (" + inRequest.mPixelAspectRatio.GetDisplayString() + u")";
        outLines.push_back(std::move(line));
    }
}

// Prefers the video's length and uses the audio's only if there is no video or the video has no
// rate. An empty result tells the caller to leave the line out.
UTF16String Importer::DurationText(const GroupStreams& inStreams, const BE::AnalysisRequest& inRequest)
{
    // Starts as fixed so that a group without video passes the still test further down and can
    // show its audio length.
    std::uint32_t videoDurationType = MF::kDurationType_Fixed;
    if (inStreams.mVideo)
    {
        inStreams.mVideo->GetDurationType(videoDurationType);
        FrameRate rate;
        inStreams.mVideo->GetFrameRate(rate);
        if (!rate.IsZero())
        {
            // Whole frames only: the shown duration is cut to the last frame that the video holds in full.
            TickTime duration;
            inStreams.mVideo->GetDuration(duration);
            const std::int64_t frames = TickTime::ToFrame64(duration, rate);
            // Ends here without trying the audio: a still, or a video with a rate but less than
            // one whole frame, shows no duration even if sound lies beside it.
            if (frames == 0 || videoDurationType == kVideoDurationType_Still)
                return {};
            // Built from the frame count and not from the duration itself, so a video of 100.5
            // frames shows the time of 100.
            return ZEP::Timecode(TickTime::FromFrames(frames, rate), rate, inRequest.mVideoTimeDisplay).GetString();
        }
    }
    // A video without a rate of its own takes its length from the audio beside it, unless it is a single still.
    if (!inStreams.mAudio || videoDurationType == kVideoDurationType_Still)
        return {};
    FrameRate rate;
    inStreams.mAudio->GetFrameRate(rate);
    TickTime duration;
    inStreams.mAudio->GetDuration(duration);
    // Less than one sample frame counts as no length. Unlike the video's, a longer duration is
    // then shown as it is, not cut to whole frames, and in the request's audio time display.
    if (TickTime::ToFrame64(duration, rate) == 0)
        return {};
    return ZEP::Timecode(duration, rate, inRequest.mAudioTimeDisplay).GetString();
}

bool Importer::CanDoDataRateAnalysis()
{
    const RecursiveMutexLock lock(*mMutex, "Importer::CanDoDataRateAnalysis");
    // Answers for the importer as a whole and not for one group: DoDataRateAnalysis can still
    // refuse a group that has no video, no rate or a sample size of zero.
    return mHasDataRate.load(std::memory_order_acquire) && mVideoCount.load(std::memory_order_acquire) != 0;
}

// Uses the plug-in's two-step protocol: a first call without a buffer asks for the table's size, a
// second one fills it. Samples are appended to outSamples, so entries from an earlier call stay in
// front of the new ones.
Result Importer::DoDataRateAnalysis(const MF::BinaryData& inSettings, std::uint64_t inStreamGroup,
                                    std::vector<BE::DataRateSample>& outSamples, std::uint32_t& outBaseRate)
{
    const RecursiveMutexLock lock(*mMutex, "Importer::DoDataRateAnalysis");
    const ZEP::InterfaceRef<VideoImporterStream> video = StreamsOfGroup(inStreamGroup).mVideo;
    if (!video)
        return kResultDataRateRefused;
    outBaseRate = 0;
    // The table counts in time-scale units; frames of sampleSize units each place the samples in time.
    const std::uint32_t sampleSize = video->GetVideoSampleSize();
    FrameRate rate;
    video->GetFrameRate(rate);
    // The sample size divides the positions and durations below, so zero has to be turned away
    // here. Without a rate, frames could not be turned into ticks.
    if (sampleSize == 0 || rate.IsZero())
        return kResultDataRateRefused;

    ZEP::InterfaceRef<IImporterInstance> instance;
    // A group whose video was found is expected to have an instance too, so its absence throws
    // here, where DoAnalysis answers with a result for a slot it can't get.
    if (!GetInstanceSlot(inStreamGroup, instance) || !instance)
        throw ZEP::NullInterfaceException();
    const ImporterInstanceUnquieter period(instance);
    if (noxcore::Failed(period.GetResult()))
        return period.GetResult();

    ImporterDataRateRecord record{.privateData = instance->GetPrivateData(),
                                  .settings = SettingsAddress(inSettings),
                                  .bufferSize = 0,
                                  .buffer = nullptr,
                                  .baseRate = 0};
    Result result = instance->CallImportModule(kImpSelDataRateAnalysis, &record);
    // A size of zero means that there is no table. The plug-in's own result goes back, with no
    // samples added and a base rate of 0.
    if (noxcore::Failed(result) || record.bufferSize == 0)
        return result;
    // Tested before the cast below, which would turn a negative size into an enormous unsigned
    // one.
    if (record.bufferSize < 0)
        return kResultDataRateRefused;

    // Room for every byte asked for, zeroed; only whole entries of it are read, whatever the plug-in writes later.
    const auto asked = static_cast<std::size_t>(record.bufferSize);
    // Rounded down for reading, while the allocation below is rounded up. If an entry took 8
    // bytes, a request for 20 would get room for 3 entries, or 24 bytes, and 2 would be read.
    // Entries the plug-in leaves unwritten are zero and give samples without length or size.
    const std::size_t entryCount = asked / sizeof(ImporterDataRateEntry);
    std::vector<ImporterDataRateEntry> entries((asked + sizeof(ImporterDataRateEntry) - 1) /
                                               sizeof(ImporterDataRateEntry));
    record.buffer = entries.data();
    result = instance->CallImportModule(kImpSelDataRateAnalysis, &record);
    if (noxcore::Failed(result))
        return result;
    // Taken from the filling call and only after it succeeded, so a failure leaves the 0 set
    // above.
    outBaseRate = record.baseRate;

    outSamples.reserve(outSamples.size() + entryCount);
    std::uint32_t position = 0; // time-scale units; wraps as the plug-in's own counters do
    for (std::size_t index = 0; index < entryCount; ++index)
    {
        const ImporterDataRateEntry& entry = entries[index];
        // The flag shares this field with the duration. Left in, it would lengthen this sample and
        // shift all those after it.
        const std::uint32_t duration = entry.duration & ~kImpDataRateFlag;
        // The start is divided from the running sum, so remainders carry over. With a sample size
        // of 100 and three durations of 150, the positions 0, 150 and 300 start at frames 0, 1 and
        // 3, while each sample is 1 frame long.
        outSamples.push_back(BE::DataRateSample{.mStart = FramesToTicks(position / sampleSize, rate),
                                                .mDuration = FramesToTicks(duration / sampleSize, rate),
                                                .mSize = entry.size,
                                                .mFlag = (entry.duration & kImpDataRateFlag) != 0});
        // Adds the units themselves and not the rounded frames; otherwise the rounding of each
        // sample would add up along the table.
        position += duration;
    }
    return result;
}

// Appends one text with line feeds inside it, not one entry per line as the clip report does. The
// wording is fixed and not looked up in the localizer.
void Importer::WriteImporterTestingInfo(std::vector<UTF16String>& ioTexts)
{
    const ZEP::InterfaceRef<IPluginModule> pluginModule = GetModule();
    const ZEP::InterfaceRef<ImporterModule> importerModule(pluginModule);
    std::ostringstream text;
    text << "*********** Begin Importer Testing Info ***********\n\n";
    // A module that is not an ImporterModule gives an empty path here, whereas one without the
    // IMediaModule interface throws just below.
    text << "ImporterModule path = "
         << (importerModule ? noxcore::utility::UTF16to8(importerModule->GetPath()) : std::string()) << '\n';
    const ZEP::InterfaceRef<IMediaModule> module(pluginModule);
    if (!module)
        throw ZEP::NullInterfaceException();
    text << "DisplayName = " << noxcore::utility::UTF16to8(module->GetDisplayName()) << '\n';
    text << "Module Priority = " << module->GetPriority() << '\n';
    const std::uint32_t fileType = GetFileType();
    // The cast makes a code with its top bit set print as a negative number; the characters beside
    // it come from the unsigned value. The codec numbers further down are printed unsigned.
    text << "FileType =  " << static_cast<std::int32_t>(fileType) << " ['" << FourCharacters(fileType) << "']\n";

    // Everything listed below comes from this one copy, so the group count, the indices and the
    // streams belong together even if the importer's lists change meanwhile.
    const ImporterContents contents = CopyContents();
    text << "Total Stream Groups = " << contents.mStreamGroups.size() << '\n';
    text << "StreamGroup Indecies: ";
    // The casts to signed make an index with all bits set print as -1 instead of a twenty-digit
    // number, which marks a group without that stream.
    for (const StreamGroup& group : contents.mStreamGroups)
        text << "[A=" << static_cast<std::int64_t>(group.mAudioIndex)
             << " | V=" << static_cast<std::int64_t>(group.mVideoIndex) << "] ";
    text << '\n';
    if (!contents.mVideoStreams.empty())
    {
        text << "Video Stream Group Iteration :\n";
        for (const ZEP::InterfaceRef<VideoImporterStream>& video : contents.mVideoStreams)
        {
            // Throws before anything has been added to ioTexts, because the text is pushed only
            // once it is complete; the caller's list stays as it was.
            if (!video)
                throw ZEP::NullInterfaceException();
            const std::uint32_t subtype = video->GetFrameVidSubType();
            UTF16String description;
            video->GetCodecDescription(description);
            text << "\tReported codec = " << subtype << " ['" << FourCharacters(subtype)
                 << "'] - Description = " << noxcore::utility::UTF16to8(description) << '\n';
        }
    }
    // Written even when no files follow, unlike the video heading, which appears only if there are
    // video streams.
    text << "Additional Media Files Reported : \n";
    for (const UTF16String& file : contents.mMediaFiles)
        text << noxcore::utility::UTF16to8(file) << '\n';
    text << "\n*********** End Importer Testing Info ***********\n";
    ioTexts.push_back(noxcore::utility::UTF8to16(text.str()));
}
} // namespace ML
