// intakehub: the example host. It stands where a video editor would: it sets the settings it was given, starts the
// library, runs one command through the exported API and shuts the library down again.
//
//     intakehub [--set NAME=VALUE]... console COMMAND [ARGS]...
//     intakehub [--set NAME=VALUE]... xmp FILE...
//     intakehub [--set NAME=VALUE]... xmp --write PACKET FILE...
//     intakehub [--set NAME=VALUE]... info [--json] [--sequence] [--watch SECONDS] FILE...
//     intakehub [--set NAME=VALUE]... frames FILE [--sequence] [--list 7,3,3] [--format bgra|yuv420p] -o OUT
//     intakehub [--set NAME=VALUE]... conform FILE [--rate HZ]
//     intakehub [--set NAME=VALUE]... waveform FILE [-o PNG] [--points N] [--from S] [--to S]
//     intakehub [--set NAME=VALUE]... captions FILE
//     intakehub [--set NAME=VALUE]... report FILE
//     intakehub [--set NAME=VALUE]... copy FILE DEST [--from SECONDS --seconds SECONDS]
//
// Results go to standard output. Errors go to standard error, each naming what it concerns and saying in words
// what went wrong, with the result code after it; the exit status is then 1.
#include "AudioRenderer/AudioSource.h"
#include "AudioRenderer/AudioSourceFile.h"
#include "AudioRenderer/AudioWaveform.h"
#include "BackEnd/Backend.h"
#include "BackEnd/CaptioningSource.h"
#include "BackEnd/MediaAnalysis.h"
#include "BackEnd/MediaInfo.h"
#include "BackEnd/MediaMetaData.h"
#include "BackEnd/Project/MemoryProject.h"
#include "BackEnd/VideoSource.h"
#include "Core/Console.h"
#include "Core/DebugDatabase.h"
#include "Core/GeneralResults.h"
#include "Core/Text.h"
#include "Foundation/ClassFactory.h"
#include "Foundation/Timecode.h"
#include "IntakeHub/IntakeHub.h"
#include "ML/Inc/Importer/AudioSourceImpl.h"
#include "ML/Inc/Importer/FileImporter.h"
#include "ML/Inc/Importer/Importer.h"
#include "ML/Inc/Importer/ImporterFactory.h"
#include "ML/Inc/Importer/ImporterResults.h"
#include "ML/Inc/Importer/MediaTrim.h"
#include "ML/Inc/Importer/StreamGroup.h"
#include "MediaFramework/ISource.h"
#include "MediaFramework/MediaType.h"
#include "MediaTypes/FrameRate.h"
#include "MediaTypes/TickTime.h"
#include "Messaging/StationUtils.h"
#include "VideoFrame/VideoFrame.h"
#include "VideoFrame/VideoFrameManipulators.h"

#include <CLI/CLI.hpp>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace
{
constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;

/// The result code as it is printed after an error: 0xA00F0030.
std::string FormatResult(noxcore::Result inResult)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(inResult));
    return text;
}

/// What a result means, in words, for the results that the host's commands can meet.
std::string DescribeResult(noxcore::Result inResult)
{
    switch (inResult)
    {
    case noxcore::kResultConsoleUnknownCommand:
        return "there is no console command of that name";
    case noxcore::kResultConsoleCommandFailed:
        return "the console command failed";
    case noxcore::kResultBusy:
        return "the file's format cannot hold XMP, or the file stayed busy";
    case noxcore::kResultFileNotFound:
        return "the file is missing, is a folder, or cannot be written";
    case noxcore::kResultChangedOnDisk:
        return "the file changed on disk while the write waited";
    case ML::kResultUnsupported:
        return "the file's XMP cannot be read";
    default:
        return "the operation failed";
    }
}

void ReportError(std::string_view inSubject, std::string_view inWhat)
{
    std::cerr << "intakehub: " << inSubject << ": " << inWhat << '\n';
}

void ReportError(std::string_view inSubject, std::string_view inDetail, noxcore::Result inResult)
{
    std::string what = DescribeResult(inResult);
    if (!inDetail.empty())
        what.append(" (").append(inDetail).append(")");
    ReportError(inSubject, what + " " + FormatResult(inResult));
}

/// `--set NAME=VALUE`: a back-end preference when NAME is one, a debug setting otherwise.
bool ApplySetting(const std::string& inAssignment)
{
    const std::size_t equals = inAssignment.find('=');
    if (equals == std::string::npos || equals == 0)
    {
        ReportError("--set " + inAssignment, "expected NAME=VALUE");
        return false;
    }
    const std::string_view name = std::string_view(inAssignment).substr(0, equals);
    const std::string_view value = std::string_view(inAssignment).substr(equals + 1);

    switch (BE::GetBackend()->GetPreferences()->SetValueFromText(name, value))
    {
    case BE::PreferenceTextOutcome::Set:
        return true;
    case BE::PreferenceTextOutcome::NotABool:
        ReportError("--set " + inAssignment, "the preference takes true or false");
        return false;
    case BE::PreferenceTextOutcome::NotANumber:
        ReportError("--set " + inAssignment, "the preference takes a whole number");
        return false;
    case BE::PreferenceTextOutcome::UnknownPreference:
        break;
    }
    noxcore::debug::DebugDatabase::Instance().SetFromAssignment(inAssignment);
    return true;
}

/// Keeps the library started for its scope.
class LibraryScope
{
public:
    LibraryScope() { IntakeHub::Initialize(); }
    ~LibraryScope() { IntakeHub::Shutdown(); }
    LibraryScope(const LibraryScope&) = delete;
    LibraryScope& operator=(const LibraryScope&) = delete;
};

/// `console COMMAND [ARGS]...`: runs one console command and prints what it wrote.
int RunConsoleCommand(const std::string& inCommand, const std::vector<std::string>& inArguments)
{
    std::string arguments;
    for (const std::string& argument : inArguments)
    {
        if (!arguments.empty())
            arguments += ' ';
        arguments += argument;
    }

    noxcore::console::UTF16StringStream output;
    std::string error;
    const noxcore::Result result = noxcore::console::CommandRegistry::RunCommand(
        noxcore::utility::UTF8to16(inCommand), noxcore::utility::UTF8to16(arguments), output, &error);
    // What a failing command wrote before it failed is still its output.
    std::cout << noxcore::utility::UTF16to8(output.str()) << std::flush;
    if (noxcore::Failed(result))
    {
        ReportError("console " + inCommand, error, result);
        return kExitFailure;
    }
    return kExitSuccess;
}
/// Reports a file that is missing or is a folder, so that its error says so rather than what the library makes of
/// a path without a file. True when the path names a file.
bool CheckMediaFile(const std::string& inFile)
{
    std::error_code error;
    const auto status = std::filesystem::status(inFile, error);
    if (!std::filesystem::exists(status))
    {
        ReportError(inFile, "there is no such file " + FormatResult(noxcore::kResultFileNotFound));
        return false;
    }
    if (std::filesystem::is_directory(status))
    {
        ReportError(inFile, "this is a folder, not a media file " + FormatResult(noxcore::kResultFileNotFound));
        return false;
    }
    return true;
}

/// `xmp FILE...`: prints each file's packet. The files are only read: no IDs are written back.
int PrintMetadata(const std::vector<std::string>& inFiles)
{
    int status = kExitSuccess;
    for (const std::string& file : inFiles)
    {
        if (!CheckMediaFile(file))
        {
            status = kExitFailure;
            continue;
        }
        MF::BinaryData packet;
        bool writable = false;
        bool noContentState = false;
        const int result =
            IntakeHub::ReadMetadataFromPath(noxcore::utility::UTF8to16(file), false, packet, writable, noContentState);
        if (noxcore::Failed(result))
        {
            ReportError(file, "", result);
            status = kExitFailure;
            continue;
        }
        std::cout << packet.AsText() << '\n';
    }
    std::cout << std::flush;
    return status;
}

/// What a failed open means, in words. The file is looked at only to tell an empty file from a damaged one.
std::string DescribeOpenResult(noxcore::Result inResult, const std::string& inFile)
{
    switch (inResult)
    {
    case ML::kResultNoImporter:
        return "no importer opens files of this kind";
    case ML::kResultBadHeader:
    {
        std::error_code error;
        if (std::filesystem::file_size(inFile, error) == 0 && !error)
            return "the file is empty";
        return "the file is not media of a kind that its importer reads, or its header is damaged";
    }
    case ML::kResultUnreadableFile:
        return "the file is cut short or damaged: its media cannot be read";
    case ML::kResultNoMedia:
        return "the file holds neither video nor audio";
    case ML::kResultPluginFileReadFailed:
    case noxcore::kResultFileOpenFailed:
    case noxcore::kResultFileReadFailed:
        return "the file cannot be read";
    case ML::kResultPluginFileAccessDenied:
    case noxcore::kResultFileAccessDenied:
        return "the file may not be read";
    case ML::kResultBadFrameSize:
        return "the video has no frame size";
    case ML::kResultBadFrameRate:
        return "the video has no frame rate";
    case ML::kResultBadCompression:
        return "the video's coding cannot be read";
    case ML::kResultBadAudioFormat:
    case ML::kResultBadAudioChannels:
        return "the audio's format cannot be read";
    case ML::kResultTooManyAudioChannels:
        return "the audio has more channels than the library takes";
    case noxcore::kResultOutOfMemory:
        return "memory ran out";
    case noxcore::kResultCancelled:
        return "the open was cancelled";
    default:
        return "the file cannot be opened";
    }
}

/// One video stream as `info` prints it.
struct VideoDescription
{
    std::int32_t mWidth = 0;
    std::int32_t mHeight = 0;
    noxmediatypes::PixelAspectRatio mPixelAspectRatio;
    bool mPixelAspectRatioUncertain = false;
    noxmediatypes::FrameRate mFrameRate;
    noxmediatypes::TickTime mDuration;
    noxmediatypes::FieldType mFieldType = noxmediatypes::kFieldType_Unknown;
    bool mFieldTypeUncertain = false;
};

/// One audio stream as `info` prints it.
struct AudioDescription
{
    std::uint64_t mChannels = 0;
    noxmediatypes::FrameRate mSampleRate;
    noxmediatypes::TickTime mDuration;
};

/// What `info` prints of one opened medium. A group's index is std::nullopt where it has no stream of that kind.
struct MediaDescription
{
    std::string mImporter;
    noxmediatypes::TickTime mStart; // where the media's time begins, as its metadata tells it
    bool mDropFrame = false;        // its timecode counts with drop frame
    std::vector<std::pair<std::optional<std::uint64_t>, std::optional<std::uint64_t>>> mGroups; // video, audio
    std::vector<VideoDescription> mVideo;
    std::vector<AudioDescription> mAudio;
};

MediaDescription Describe(const ZEP::InterfaceRef<BE::IMediaInfo>& inMedia)
{
    const auto indexOrNone = [](std::uint64_t inIndex) {
        return inIndex == ML::kStreamIndexNone ? std::nullopt : std::optional<std::uint64_t>(inIndex);
    };
    MediaDescription description;
    description.mImporter = noxcore::utility::UTF16to8(inMedia->GetImporterDisplayName());
    if (const ZEP::InterfaceRef<BE::IMediaMetaData> metadata(inMedia); metadata)
    {
        description.mStart = metadata->GetOrigTime();
        description.mDropFrame = metadata->GetIsDropFrame();
    }
    for (std::uint64_t group = 0, count = inMedia->GetStreamGroupCount(); group < count; ++group)
    {
        std::uint64_t audio = ML::kStreamIndexNone;
        std::uint64_t video = ML::kStreamIndexNone;
        inMedia->GetStreamGroupIndices(group, audio, video);
        description.mGroups.emplace_back(indexOrNone(video), indexOrNone(audio));
    }
    for (std::uint64_t index = 0, count = inMedia->GetStreamCount(MF::kMediaType_Video); index < count; ++index)
    {
        const ZEP::InterfaceRef<MF::ISource> stream = inMedia->GetStreams(MF::kMediaType_Video, index);
        const ZEP::InterfaceRef<BE::IVideoSource> source(stream);
        if (!source)
            continue;
        VideoDescription video;
        MF::VideoFrameRect rect;
        source->GetFrameRect(rect);
        video.mWidth = rect.Width();
        video.mHeight = rect.Height();
        source->GetPixelAspectRatio(video.mPixelAspectRatio);
        video.mPixelAspectRatioUncertain = source->IsPixelAspectRatioUncertain();
        source->GetFrameRate(video.mFrameRate);
        stream->GetDuration(video.mDuration);
        video.mFieldType = source->GetFieldType();
        video.mFieldTypeUncertain = source->IsFieldTypeUncertain();
        description.mVideo.push_back(video);
    }
    for (std::uint64_t index = 0, count = inMedia->GetStreamCount(MF::kMediaType_Audio); index < count; ++index)
    {
        const ZEP::InterfaceRef<MF::ISource> stream = inMedia->GetStreams(MF::kMediaType_Audio, index);
        const ZEP::InterfaceRef<AR::IAudioSource> source(stream);
        if (!source)
            continue;
        AudioDescription audio;
        audio.mChannels = source->GetNumChannels();
        source->GetFrameRate(audio.mSampleRate);
        stream->GetDuration(audio.mDuration);
        description.mAudio.push_back(audio);
    }
    return description;
}

/// Frames (or sample frames) in a duration; 0 without a rate.
std::int64_t CountOf(noxmediatypes::TickTime inDuration, noxmediatypes::FrameRate inRate)
{
    return noxmediatypes::TickTime::ToFrame64(inDuration, inRate);
}

/// Samples a second, the nearest whole number: every common rate is a whole number of ticks a sample.
std::int64_t SampleRateOf(noxmediatypes::FrameRate inRate)
{
    return std::llround(inRate.GetFramesPerSecond());
}

/// "25", "29.97", "23.976": at most three decimals, without trailing zeros.
std::string FormatFramesPerSecond(noxmediatypes::FrameRate inRate)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", inRate.GetFramesPerSecond());
    std::string rate = text;
    rate.erase(rate.find_last_not_of('0') + 1);
    if (rate.back() == '.')
        rate.pop_back();
    return rate;
}

std::string FormatSeconds(noxmediatypes::TickTime inTime)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", inTime.GetSeconds());
    return text;
}

const char* FieldTypeName(noxmediatypes::FieldType inFieldType)
{
    switch (inFieldType)
    {
    case noxmediatypes::kFieldType_Progressive:
        return "progressive";
    case noxmediatypes::kFieldType_UpperFirst:
        return "upper field first";
    case noxmediatypes::kFieldType_LowerFirst:
        return "lower field first";
    default:
        return "unknown field order";
    }
}

std::string FormatPixelAspectRatio(const noxmediatypes::PixelAspectRatio& inRatio)
{
    if (!inRatio.IsValid())
        return "unknown";
    return std::to_string(inRatio.GetNumerator()) + ":" + std::to_string(inRatio.GetDenominator());
}

/// The start as a timecode of the first video ("01:00:00;00" for drop frame), else in seconds.
std::string FormatStart(const MediaDescription& inMedia)
{
    if (inMedia.mVideo.empty() || inMedia.mVideo.front().mFrameRate.IsZero())
        return FormatSeconds(inMedia.mStart);
    const noxmediatypes::FrameRate rate = inMedia.mVideo.front().mFrameRate;
    const auto display =
        static_cast<noxmediatypes::TimeDisplay>(ML::Importer::FrameRateToTimebaseCode(rate, inMedia.mDropFrame));
    return noxcore::utility::UTF16to8(ZEP::Timecode(inMedia.mStart, rate, display).GetString());
}

void PrintText(std::ostream& ioOutput, const std::string& inFile, const MediaDescription& inMedia)
{
    ioOutput << inFile << '\n';
    ioOutput << "  importer: " << inMedia.mImporter << '\n';
    ioOutput << "  start: " << FormatStart(inMedia) << '\n';
    ioOutput << "  stream groups: " << inMedia.mGroups.size() << '\n';
    for (std::size_t group = 0; group < inMedia.mGroups.size(); ++group)
    {
        const auto& [video, audio] = inMedia.mGroups[group];
        ioOutput << "    group " << group << ":";
        if (video)
            ioOutput << " video " << *video;
        if (audio)
            ioOutput << (video ? "," : "") << " audio " << *audio;
        ioOutput << '\n';
    }
    for (std::size_t index = 0; index < inMedia.mVideo.size(); ++index)
    {
        const VideoDescription& video = inMedia.mVideo[index];
        ioOutput << "  video " << index << ": " << video.mWidth << " x " << video.mHeight << ", pixel aspect "
                 << FormatPixelAspectRatio(video.mPixelAspectRatio)
                 << (video.mPixelAspectRatioUncertain ? " (uncertain)" : "");
        // A still image has no length of its own: the editor gives it one.
        if (video.mFrameRate.IsZero())
            ioOutput << ", a still image";
        else
            ioOutput << ", " << FormatFramesPerSecond(video.mFrameRate) << " fps ("
                     << video.mFrameRate.GetTicksPerFrame() << " ticks a frame), "
                     << CountOf(video.mDuration, video.mFrameRate) << " frames, " << FormatSeconds(video.mDuration);
        ioOutput << ", " << FieldTypeName(video.mFieldType) << (video.mFieldTypeUncertain ? " (uncertain)" : "")
                 << '\n';
    }
    for (std::size_t index = 0; index < inMedia.mAudio.size(); ++index)
    {
        const AudioDescription& audio = inMedia.mAudio[index];
        ioOutput << "  audio " << index << ": " << audio.mChannels
                 << (audio.mChannels == 1 ? " channel, " : " channels, ") << SampleRateOf(audio.mSampleRate) << " Hz, "
                 << CountOf(audio.mDuration, audio.mSampleRate) << " samples, " << FormatSeconds(audio.mDuration)
                 << '\n';
    }
}

/// A JSON string of the text. Bytes that are not UTF-8 come back from the library as U+DC80..U+DCFF and are
/// written as such escapes, so that a reader that maps them back (as a file system would) gets the name it named.
std::string JSONString(const std::string& inText)
{
    const std::u16string units = noxcore::utility::UTF8to16(inText);
    std::string json = "\"";
    for (std::size_t at = 0; at < units.size(); ++at)
    {
        const char16_t unit = units[at];
        const bool paired = unit >= 0xD800 && unit < 0xDC00 && at + 1 < units.size() && units[at + 1] >= 0xDC00 &&
                            units[at + 1] < 0xE000;
        if (unit == u'"' || unit == u'\\')
            json.append(1, '\\').append(1, static_cast<char>(unit));
        else if (unit < 0x20 || (unit >= 0xD800 && unit < 0xE000 && !paired))
        {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(unit));
            json += escape;
        }
        else if (paired)
        {
            json += noxcore::utility::UTF16to8(units.substr(at, 2));
            ++at;
        }
        else
            json += noxcore::utility::UTF16to8(std::u16string_view(&units[at], 1));
    }
    return json + "\"";
}

/// One line for each file, in the form that scripts rely on:
/// {"path":...,"startTicks":0,"video":[{"width":...,"height":...,"frames":...,"ticksPerFrame":...}],
///  "audio":[{"rate":...,"channels":...,"samples":...}]}. A still image has 0 frames and 0 ticks a frame.
void PrintJSON(std::ostream& ioOutput, const std::string& inFile, const MediaDescription& inMedia)
{
    ioOutput << "{\"path\":" << JSONString(inFile) << ",\"startTicks\":" << inMedia.mStart.GetTicks() << ",\"video\":[";
    for (std::size_t index = 0; index < inMedia.mVideo.size(); ++index)
    {
        const VideoDescription& video = inMedia.mVideo[index];
        ioOutput << (index ? "," : "") << "{\"width\":" << video.mWidth << ",\"height\":" << video.mHeight
                 << ",\"frames\":" << CountOf(video.mDuration, video.mFrameRate)
                 << ",\"ticksPerFrame\":" << (video.mFrameRate.IsZero() ? 0 : video.mFrameRate.GetTicksPerFrame())
                 << "}";
    }
    ioOutput << "],\"audio\":[";
    for (std::size_t index = 0; index < inMedia.mAudio.size(); ++index)
    {
        const AudioDescription& audio = inMedia.mAudio[index];
        ioOutput << (index ? "," : "") << "{\"rate\":" << SampleRateOf(audio.mSampleRate)
                 << ",\"channels\":" << audio.mChannels
                 << ",\"samples\":" << CountOf(audio.mDuration, audio.mSampleRate) << "}";
    }
    ioOutput << "]}\n";
}

/// "opened 12 of 2000" on a terminal's standard error, rewritten in place; nothing when it is not a terminal.
class ProgressLine
{
public:
    explicit ProgressLine(std::size_t inTotal) : mTotal(inTotal), mShown(inTotal > 1 && ::isatty(STDERR_FILENO) != 0) {}
    ~ProgressLine()
    {
        if (mShown)
            std::cerr << "\r\033[K" << std::flush;
    }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void Show(std::size_t inDone)
    {
        if (mShown)
            std::cerr << "\ropened " << inDone << " of " << mTotal << std::flush;
    }
    /// Clears the line so that an error or a result can be written.
    void Clear()
    {
        if (mShown)
            std::cerr << "\r\033[K" << std::flush;
    }

private:
    const std::size_t mTotal;
    const bool mShown;
};

/// Opens the file through the importer factory as the application does: no frame rate, size or pixel aspect of
/// its own, no settings yet, no dialog, and the file's state record kept (the last argument set would give the
/// file a new state at every open, so that no record is read or written).
noxcore::Result OpenMedia(ML::IMediaInfoFactory& inFactory, const std::string& inFile,
                          ZEP::InterfaceRef<BE::IMediaInfo>& outMedia, bool inSequence = false)
{
    // The library keys what it learns of a file by its path, so it is given the absolute one.
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(inFile, error);
    if (error)
        absolute = inFile;
    bool oneGroup = false;
    MF::BinaryData settings;
    BE::DependencyMap information;
    // Numbered stills play at the rate that an editor gives them by default.
    const noxmediatypes::FrameRate rate =
        inSequence ? noxmediatypes::kFrameRate_VideoPAL : noxmediatypes::kFrameRate_Zero;
    return inFactory.CreateMediaInfo(
        noxcore::utility::UTF8to16(absolute.string()), rate, noxmediatypes::kFrameRate_Zero, ML::ParamRect(),
        noxmediatypes::kPixelAspectRatio_Unknown, inSequence, oneGroup, outMedia, settings, information, true, false);
}

/// The description as `info` prints it.
std::string FormatDescription(const std::string& inFile, const MediaDescription& inMedia, bool inJSON)
{
    std::ostringstream text;
    if (inJSON)
        PrintJSON(text, inFile, inMedia);
    else
        PrintText(text, inFile, inMedia);
    return text.str();
}

/// An opened file as `info` printed it.
struct PrintedMedia
{
    std::string mFile;
    ZEP::InterfaceRef<BE::IMediaInfo> mMedia;
    std::string mPrinted;
};

int WatchMediaInfo(std::vector<PrintedMedia> inMedia, bool inJSON, double inSeconds);

/// `info [--json] [--sequence] [--watch SECONDS] FILE...`: prints each file's stream groups and streams. Every
/// importer is held until all files are done, as a project holds its clips; with --watch, until none of them grows
/// any more or the seconds have passed.
int PrintMediaInfo(const std::vector<std::string>& inFiles, bool inJSON, bool inSequence, double inWatchSeconds)
{
    const ZEP::InterfaceRef<ML::IMediaInfoFactory> factory =
        ZEP::CreateClassInstanceRef<ML::IMediaInfoFactory>(ML::kImporterFactoryClassID);
    if (!factory)
    {
        ReportError("info", "the library offers no importer factory");
        return kExitFailure;
    }

    std::vector<PrintedMedia> held;
    held.reserve(inFiles.size());
    ProgressLine progress(inFiles.size());
    int status = kExitSuccess;
    for (std::size_t index = 0; index < inFiles.size(); ++index)
    {
        const std::string& file = inFiles[index];
        progress.Show(index);
        if (!CheckMediaFile(file))
        {
            status = kExitFailure;
            continue;
        }
        ZEP::InterfaceRef<BE::IMediaInfo> media;
        const noxcore::Result result = OpenMedia(*factory, file, media, inSequence);
        if (noxcore::Failed(result) || !media)
        {
            progress.Clear();
            ReportError(file, DescribeOpenResult(result, file) + " " + FormatResult(result));
            status = kExitFailure;
            continue;
        }
        progress.Clear();
        std::string printed = FormatDescription(file, Describe(media), inJSON);
        std::cout << printed;
        held.push_back({file, std::move(media), std::move(printed)});
    }
    std::cout << std::flush;
    if (inWatchSeconds > 0.0 && WatchMediaInfo(std::move(held), inJSON, inWatchSeconds) != kExitSuccess)
        status = kExitFailure;
    return status;
}

/// Runs the main-thread queue until inDone holds. The library wakes this thread whenever it queues a call.
class MainThreadPump
{
public:
    MainThreadPump()
    {
        ZEP::StationUtils::SetUIThreadWakeUp([this] {
            const std::lock_guard lock(mMutex);
            mWoken = true;
            mWake.notify_one();
        });
    }
    ~MainThreadPump() { ZEP::StationUtils::SetUIThreadWakeUp({}); }
    MainThreadPump(const MainThreadPump&) = delete;
    MainThreadPump& operator=(const MainThreadPump&) = delete;

    template <class Predicate>
    void RunUntil(Predicate inDone)
    {
        while (true)
        {
            ZEP::StationUtils::FlushPostedMessagesOnUIThread();
            if (inDone())
                return;
            std::unique_lock lock(mMutex);
            // The time limit only guards against a wake-up lost between the pump and the wait.
            mWake.wait_for(lock, std::chrono::milliseconds(100), [this] { return mWoken; });
            mWoken = false;
        }
    }

private:
    std::mutex mMutex;
    std::condition_variable mWake;
    bool mWoken = false; // guarded by mMutex
};

/// One file that `info --watch` follows: its importer, what was last printed of it, and the notices that its
/// importer's station delivers. Notices arrive on the thread that pumps, which is the one that reads them.
class WatchedMedia final : public ZEP::Listener
{
public:
    WatchedMedia(PrintedMedia inMedia, bool inJSON)
        : mFile(std::move(inMedia.mFile)), mMedia(std::move(inMedia.mMedia)), mJSON(inJSON),
          mPrinted(std::move(inMedia.mPrinted))
    {
        ZEP::StationUtils::AddListener(mMedia->GetStationID(), this);
    }
    ~WatchedMedia() override { StopListening(); }
    WatchedMedia(const WatchedMedia&) = delete;
    WatchedMedia& operator=(const WatchedMedia&) = delete;

    void HandleMessage(const ZEP::Message& inMessage) override
    {
        if (ZEP::MessageCast<BE::MediaInfoChangedMessage>(inMessage))
        {
            mChanged = true;
            // The refresh that finds the file finished says so before it has read the streams again; its notice
            // comes once it has them.
            mFinished = mMedia->IsNotGrowing();
        }
        else if (ZEP::MessageCast<BE::MediaInfoDeletedMessage>(inMessage))
        {
            mDeleted = true;
        }
    }

    /// Prints what changed since the last look; true once the file is no longer followed. The end of the watch is
    /// one line of its own, so that a reader knows that no further description comes.
    bool Look(int& ioStatus)
    {
        if (mDone)
            return true;
        if (mDeleted)
        {
            ReportError(mFile,
                        "the file was deleted while it was watched " + FormatResult(ML::kResultMediaFileMissing));
            ioStatus = kExitFailure;
            return mDone = true;
        }
        if (std::exchange(mChanged, false))
        {
            std::string described = FormatDescription(mFile, Describe(mMedia), mJSON);
            if (described != mPrinted)
                std::cout << (mPrinted = std::move(described)) << std::flush;
        }
        if (!mMedia->IsNotGrowing())
        {
            mGrew = true;
            return false;
        }
        // A file that grew ends with the notice of the streams that it holds at last.
        if (mGrew && !mFinished)
            return false;
        End(false);
        return true;
    }

    bool IsStillGrowing() { return !mMedia->IsNotGrowing(); }

    /// The last line of a file's watch, once: it says whether the file was still growing when the watch ended.
    void End(bool inStillGrowing)
    {
        if (std::exchange(mDone, true))
            return;
        if (mJSON)
            std::cout << "{\"path\":" << JSONString(mFile) << ",\"growing\":" << (inStillGrowing ? "true" : "false")
                      << "}\n";
        else
            std::cout << mFile << (inStillGrowing ? ": still growing\n" : ": no longer growing\n");
        std::cout << std::flush;
    }

private:
    const std::string mFile;
    const ZEP::InterfaceRef<BE::IMediaInfo> mMedia;
    const bool mJSON;
    std::string mPrinted;
    bool mChanged = false;
    bool mDeleted = false;
    bool mGrew = false;     // seen growing by a look
    bool mFinished = false; // a change notice came after the file stopped growing
    bool mDone = false;
};

/// The rest of `info --watch`: prints a file's description again whenever its importer says that it changed, until
/// no file grows any more or inSeconds have passed. A file that grows is looked at again every
/// GrowingFilesInterval seconds.
int WatchMediaInfo(std::vector<PrintedMedia> inMedia, bool inJSON, double inSeconds)
{
    MainThreadPump pump;
    std::vector<std::unique_ptr<WatchedMedia>> watched;
    watched.reserve(inMedia.size());
    for (PrintedMedia& each : inMedia)
        watched.push_back(std::make_unique<WatchedMedia>(std::move(each), inJSON));
    constexpr double kLongestWatchSeconds = 1.0e7;
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(std::min(inSeconds, kLongestWatchSeconds)));
    int status = kExitSuccess;
    pump.RunUntil([&] {
        bool allDone = true;
        for (const std::unique_ptr<WatchedMedia>& each : watched)
            allDone = each->Look(status) && allDone;
        return allDone || std::chrono::steady_clock::now() >= deadline;
    });
    for (const std::unique_ptr<WatchedMedia>& each : watched)
        each->End(each->IsStillGrowing());
    return status;
}

/// `xmp --write PACKET FILE...`: writes the packet in the file PACKET into each file and waits for every outcome.
int WriteMetadata(const std::string& inPacketFile, const std::vector<std::string>& inFiles)
{
    std::ifstream stream(inPacketFile, std::ios::binary);
    if (!stream)
    {
        ReportError(inPacketFile, "the packet file cannot be read");
        return kExitFailure;
    }
    const std::string packetText{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    const MF::BinaryData packet = MF::BinaryData::FromText(packetText);

    MainThreadPump pump;
    std::map<std::string, int> outcomes; // written on the main thread only, by the completions
    // A file named twice is written once: the second write replaces the first, which then never completes.
    std::set<std::string> queued;
    int status = kExitSuccess;
    for (const std::string& file : inFiles)
    {
        if (queued.count(file) != 0)
            continue;
        if (!CheckMediaFile(file))
        {
            status = kExitFailure;
            continue;
        }
        const int result = IntakeHub::WriteMetadataToPath(
            noxcore::utility::UTF8to16(file), packet,
            [&outcomes, file](const UTF16String&, int inResult, int) { outcomes[file] = inResult; }, nullptr, nullptr);
        if (noxcore::Failed(result))
        {
            ReportError(file, "", result);
            status = kExitFailure;
            continue;
        }
        queued.insert(file);
    }
    pump.RunUntil([&] { return outcomes.size() == queued.size(); });

    for (const auto& [file, result] : outcomes)
    {
        if (noxcore::Failed(result))
        {
            ReportError(file, "", result);
            status = kExitFailure;
        }
    }
    return status;
}

/// The pixels `frames` writes: 8-bit BGRA, or planar YUV 4:2:0 (Y, then Cb, then Cr, each plane's rows back to back).
enum class RawFormat
{
    BGRA,
    YUV420
};

/// What the stream is asked for: BGRA exactly, or planar 4:2:0 of whichever matrix the stream has.
noxmediatypes::PixelFormat RequestedPixelFormat(RawFormat inFormat)
{
    namespace Property = noxmediatypes::PixelProperty;
    if (inFormat == RawFormat::BGRA)
        return MF::kPixelFormat_BGRA_4444_8u;
    return {noxmediatypes::kFourCC_Any, Property::kDepth8u | Property::kLayoutYUV420Planar | Property::kAnyColor};
}

bool IsOfFormat(const noxmediatypes::PixelFormat& inFormat, RawFormat inWanted)
{
    if (inWanted == RawFormat::BGRA)
        return inFormat == MF::kPixelFormat_BGRA_4444_8u;
    return inFormat == MF::kPixelFormat_YUV_420_Planar_8u_601 || inFormat == MF::kPixelFormat_YUV_420_Planar_8u_709;
}

/// What a failed frame read means, in words.
std::string DescribeFrameResult(noxcore::Result inResult, const std::string& inFile)
{
    switch (inResult)
    {
    case ML::kResultUnreadableFile:
        return "the video is damaged where the frame lies";
    case ML::kResultFrameNotCached:
        return "the importer gave no picture";
    default:
        return DescribeOpenResult(inResult, inFile);
    }
}

/// "7,3,3" as frame numbers; nothing when the text is not such a list.
std::optional<std::vector<std::int64_t>> ParseFrameList(const std::string& inText)
{
    std::vector<std::int64_t> frames;
    std::istringstream items(inText);
    for (std::string item; std::getline(items, item, ',');)
    {
        if (item.empty() || item.find_first_not_of("0123456789") != std::string::npos || item.size() > 18)
            return std::nullopt;
        frames.push_back(std::stoll(item));
    }
    if (frames.empty() || inText.back() == ',')
        return std::nullopt;
    return frames;
}

/// A frame of the stream in exactly the format asked for: as the stream delivers it (shared, from the cache when it
/// is there), or converted when the stream delivers another.
noxcore::Result ReadFrame(BE::IVideoSource& inSource, std::int64_t inFrame, RawFormat inFormat,
                          ZEP::InterfaceRef<MF::IVideoFrame>& outFrame)
{
    noxmediatypes::FrameRate rate;
    inSource.GetFrameRate(rate);
    const noxmediatypes::TickTime time = noxmediatypes::TickTime::FromFrames(inFrame, rate);
    const MF::BinaryData noSettings;
    BE::FrameFormat format{.mPixelFormat = RequestedPixelFormat(inFormat),
                           .mPixelAspectRatio = noxmediatypes::kPixelAspectRatio_Any,
                           .mRenderQuality = noxmediatypes::kRenderQuality_High};
    if (const noxcore::Result chosen = inSource.SelectBestFrameFormat(time, format, noSettings);
        noxcore::Failed(chosen))
        return chosen;
    ZEP::InterfaceRef<MF::IVideoFrame> frame;
    if (const noxcore::Result read = inSource.GetSourceVideo(time, format, noSettings, false, frame);
        noxcore::Failed(read))
        return read;
    if (!frame)
        return ML::kResultFrameNotCached;
    if (IsOfFormat(frame->GetPixelFormat(), inFormat))
    {
        outFrame = std::move(frame);
        return noxcore::kResultSuccess;
    }
    const MF::VideoFrameRect bounds = frame->GetBounds();
    ZEP::InterfaceRef<MF::IVideoFrame> converted;
    const noxmediatypes::PixelFormat target =
        inFormat == RawFormat::BGRA ? MF::kPixelFormat_BGRA_4444_8u : MF::kPixelFormat_YUV_420_Planar_8u_709;
    if (const noxcore::Result made = VF::CreateVideoFrame(target, bounds.Width(), bounds.Height(),
                                                          frame->GetPixelAspectRatio(), false, false, converted);
        noxcore::Failed(made))
        return made;
    if (const noxcore::Result copied =
            VF::VideoFrameManipulators::CopyFrame(frame, converted, noxmediatypes::kRenderQuality_High);
        noxcore::Failed(copied))
        return copied;
    outFrame = std::move(converted);
    return noxcore::kResultSuccess;
}

/// Appends the frame's pixels, top row first, without the padding at the ends of its rows.
void AppendRaw(const ZEP::InterfaceRef<MF::IVideoFrame>& inFrame, std::ostream& ioOutput)
{
    const ZEP::InterfaceRef<VF::IVideoFramePlanes> planes(inFrame);
    const std::int32_t bytesPerPixel = inFrame->GetPixelFormat() == MF::kPixelFormat_BGRA_4444_8u ? 4 : 1;
    for (std::uint32_t plane = 0; plane < planes->GetPlaneCount(); ++plane)
    {
        const std::byte* row = planes->GetPlaneAddress(plane);
        const std::streamsize width = static_cast<std::streamsize>(planes->GetPlaneWidth(plane)) * bytesPerPixel;
        for (std::int32_t line = 0; line < planes->GetPlaneHeight(plane); ++line, row += planes->GetRowBytes(plane))
            ioOutput.write(reinterpret_cast<const char*>(row), width);
    }
}

/// Writes RGBA pixels, top row first, as a PNG picture at inPath (beside it first, then in its place). False when it
/// cannot.
bool WritePNG(const std::vector<std::uint8_t>& inRGBA, std::int32_t inWidth, std::int32_t inHeight,
              const std::string& inPath)
{
    // A picture without pixels has no PNG form that a reader would accept.
    if (inWidth <= 0 || inHeight <= 0)
        return false;
    const std::string partial = inPath + ".partial";
    if (stbi_write_png(partial.c_str(), inWidth, inHeight, 4, inRGBA.data(), inWidth * 4) == 0)
    {
        std::remove(partial.c_str());
        return false;
    }
    return std::rename(partial.c_str(), inPath.c_str()) == 0;
}

/// Writes a BGRA frame as a PNG picture at inPath (beside it first, then in its place). False when it cannot.
bool WritePicture(const ZEP::InterfaceRef<MF::IVideoFrame>& inFrame, const std::string& inPath)
{
    const ZEP::InterfaceRef<VF::IVideoFramePlanes> planes(inFrame);
    const std::int32_t width = planes->GetPlaneWidth(0);
    const std::int32_t height = planes->GetPlaneHeight(0);
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (std::int32_t line = 0; line < height; ++line)
    {
        const auto* from =
            reinterpret_cast<const std::uint8_t*>(planes->GetPlaneAddress(0) + planes->GetRowBytes(0) * line);
        std::uint8_t* to = rgba.data() + static_cast<std::size_t>(line) * static_cast<std::size_t>(width) * 4;
        for (std::int32_t pixel = 0; pixel < width; ++pixel, from += 4, to += 4)
        {
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
            to[3] = from[3];
        }
    }
    return WritePNG(rgba, width, height, inPath);
}

bool EndsWithPNG(const std::string& inPath)
{
    constexpr std::string_view kExtension = ".png";
    if (inPath.size() < kExtension.size())
        return false;
    std::string tail = inPath.substr(inPath.size() - kExtension.size());
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](unsigned char inLetter) { return std::tolower(inLetter); });
    return tail == kExtension;
}

/// `frames FILE [--sequence] [--list 7,3,3] [--format bgra|yuv420p] -o OUT`: the listed frames of the first video
/// stream of FILE, or of the synthetic media that FILE names by its instance string (all by default), raw and back
/// to back into OUT (`-` is standard output); an OUT ending in ".png" gets the first of them as a picture. A frame
/// that cannot be read is reported, and the others are still written.
int WriteFrames(const std::string& inFile, bool inSequence, const std::string& inList, RawFormat inFormat,
                const std::string& inOutput)
{
    const std::optional<std::vector<std::int64_t>> listed =
        inList.empty() ? std::optional<std::vector<std::int64_t>>(std::vector<std::int64_t>()) : ParseFrameList(inList);
    if (!listed)
    {
        ReportError("--list " + inList, "expected frame numbers separated by commas, such as 7,3,3");
        return kExitFailure;
    }
    const bool picture = EndsWithPNG(inOutput);
    if (picture && inFormat != RawFormat::BGRA)
    {
        ReportError(inOutput, "a picture is written from BGRA frames: leave --format out");
        return kExitFailure;
    }
    const ZEP::InterfaceRef<ML::IMediaInfoFactory> factory =
        ZEP::CreateClassInstanceRef<ML::IMediaInfoFactory>(ML::kImporterFactoryClassID);
    if (!factory)
    {
        ReportError("frames", "the library offers no importer factory");
        return kExitFailure;
    }
    // Synthetic media has no file: FILE may be its instance string, the decimal importer ID of its plug-in.
    const ZEP::InterfaceRef<ML::IImporterFactory> importers(factory);
    const UTF16String instanceString = noxcore::utility::UTF8to16(inFile);
    const bool synthetic =
        importers && !std::filesystem::exists(inFile) && importers->ImporterIsSynthetic(instanceString);
    if (!synthetic && !CheckMediaFile(inFile))
        return kExitFailure;

    ZEP::InterfaceRef<BE::IMediaInfo> media;
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(inFile, error);
    if (error)
        absolute = inFile;
    bool oneGroup = false;
    MF::BinaryData settings;
    BE::DependencyMap information;
    // Numbered stills play at the rate that an editor gives them by default; `frames` counts frames, not time.
    const noxmediatypes::FrameRate rate =
        inSequence ? noxmediatypes::kFrameRate_VideoPAL : noxmediatypes::kFrameRate_Zero;
    const noxcore::Result opened = synthetic
                                       ? importers->CreateImporter(instanceString, {}, {.mFrameRate = rate}, settings,
                                                                   information, media, false, true, oneGroup, false)
                                       : factory->CreateMediaInfo(noxcore::utility::UTF8to16(absolute.string()), rate,
                                                                  noxmediatypes::kFrameRate_Zero, ML::ParamRect(),
                                                                  noxmediatypes::kPixelAspectRatio_Unknown, inSequence,
                                                                  oneGroup, media, settings, information, true, false);
    if (noxcore::Failed(opened) || !media)
    {
        ReportError(inFile, DescribeOpenResult(opened, inFile) + " " + FormatResult(opened));
        return kExitFailure;
    }
    const ZEP::InterfaceRef<MF::ISource> stream = media->GetStreams(MF::kMediaType_Video, 0);
    const ZEP::InterfaceRef<BE::IVideoSource> source(stream);
    if (!source)
    {
        ReportError(inFile, "the file holds no video " + FormatResult(ML::kResultNoMedia));
        return kExitFailure;
    }
    noxmediatypes::FrameRate streamRate;
    source->GetFrameRate(streamRate);
    noxmediatypes::TickTime duration;
    stream->GetDuration(duration);
    // A still image is one frame, however long the editor shows it.
    const std::int64_t count = streamRate.IsZero() ? 1 : CountOf(duration, streamRate);
    std::vector<std::int64_t> frames = *listed;
    if (frames.empty())
        for (std::int64_t frame = 0; frame < count; ++frame)
            frames.push_back(frame);

    const bool toStandardOutput = inOutput == "-";
    const std::string partial = inOutput + ".partial";
    std::ofstream file;
    if (!picture && !toStandardOutput)
    {
        file.open(partial, std::ios::binary | std::ios::trunc);
        if (!file)
        {
            ReportError(inOutput, "the file cannot be written " + FormatResult(noxcore::kResultFileNotFound));
            return kExitFailure;
        }
    }
    std::ostream& output = toStandardOutput ? std::cout : file;

    int status = kExitSuccess;
    for (const std::int64_t frame : frames)
    {
        if (frame >= count)
        {
            ReportError(inFile, "there is no frame " + std::to_string(frame) + ": the video has " +
                                    std::to_string(count) + " frames " + FormatResult(ML::kResultFrameNotCached));
            status = kExitFailure;
            continue;
        }
        ZEP::InterfaceRef<MF::IVideoFrame> read;
        const noxcore::Result result = ReadFrame(*source, frame, inFormat, read);
        if (noxcore::Failed(result))
        {
            ReportError(inFile, "frame " + std::to_string(frame) + " cannot be read: " +
                                    DescribeFrameResult(result, inFile) + " " + FormatResult(result));
            status = kExitFailure;
            continue;
        }
        if (picture)
        {
            if (!WritePicture(read, inOutput))
            {
                ReportError(inOutput, "the picture cannot be written " + FormatResult(noxcore::kResultFileNotFound));
                return kExitFailure;
            }
            return status;
        }
        AppendRaw(read, output);
    }
    output.flush();
    if (!output)
    {
        ReportError(inOutput, "the frames cannot be written " + FormatResult(noxcore::kResultFileNotFound));
        if (!toStandardOutput)
            std::remove(partial.c_str());
        return kExitFailure;
    }
    if (picture)
        return status; // no frame could be read
    if (!toStandardOutput)
    {
        file.close();
        if (std::rename(partial.c_str(), inOutput.c_str()) != 0)
        {
            ReportError(inOutput, "the frames cannot be written " + FormatResult(noxcore::kResultFileNotFound));
            return kExitFailure;
        }
    }
    return status;
}

/// "conforming [######    ] 60%" on a terminal's standard error, rewritten in place; nothing when it is not one.
class ProgressBar
{
public:
    explicit ProgressBar(std::string inLabel = "conforming")
        : mLabel(std::move(inLabel)), mShown(::isatty(STDERR_FILENO) != 0)
    {
    }
    ~ProgressBar()
    {
        if (mShown)
            std::cerr << "\r\033[K" << std::flush;
    }
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    void Show(double inDone)
    {
        if (!mShown)
            return;
        constexpr int kWidth = 40;
        const int filled = static_cast<int>(std::clamp(inDone, 0.0, 1.0) * kWidth);
        std::cerr << '\r' << mLabel << " [" << std::string(static_cast<std::size_t>(filled), '#')
                  << std::string(static_cast<std::size_t>(kWidth - filled), ' ') << "] "
                  << static_cast<int>(std::clamp(inDone, 0.0, 1.0) * 100) << "%" << std::flush;
    }

private:
    const std::string mLabel;
    const bool mShown;
};

/// The conformed first audio stream of a file, and the importer that it belongs to.
struct ConformedAudio
{
    ZEP::InterfaceRef<BE::IMediaInfo> media;
    ZEP::InterfaceRef<MF::ISource> stream;
    ZEP::InterfaceRef<AR::IAudioSourceFile> conformed;
    ZEP::InterfaceRef<ML::AudioSourceImpl> source;
};

/// Opens the file and conforms its first audio stream at inRate, as the application's project would have it, with
/// the bar on a terminal. A file conformed before is found again and not decoded anew. False, with the error
/// reported, when it cannot.
bool ConformFirstAudio(const std::string& inFile, noxmediatypes::FrameRate inRate, ConformedAudio& outAudio)
{
    const ZEP::InterfaceRef<ML::IMediaInfoFactory> factory =
        ZEP::CreateClassInstanceRef<ML::IMediaInfoFactory>(ML::kImporterFactoryClassID);
    if (!factory)
    {
        ReportError("conform", "the library offers no importer factory");
        return false;
    }
    if (!CheckMediaFile(inFile))
        return false;
    const noxcore::Result opened = OpenMedia(*factory, inFile, outAudio.media);
    if (noxcore::Failed(opened) || !outAudio.media)
    {
        ReportError(inFile, DescribeOpenResult(opened, inFile) + " " + FormatResult(opened));
        return false;
    }
    const ZEP::InterfaceRef<ML::FileImporter> importer(outAudio.media);
    if (!importer || importer->GetStreamCount(MF::kMediaType_Audio) == 0)
    {
        ReportError(inFile, "the file holds no audio " + FormatResult(ML::kResultNoMedia));
        return false;
    }

    noxcore::Result result = importer->CreateSourceForStream(MF::kMediaType_Audio, 0, MF::BinaryData(), inRate,
                                                             UTF16String(), outAudio.stream);
    outAudio.conformed = ZEP::InterfaceRef<AR::IAudioSourceFile>(outAudio.stream);
    outAudio.source = ZEP::InterfaceRef<ML::AudioSourceImpl>(outAudio.stream);
    if (noxcore::Failed(result) || !outAudio.conformed || !outAudio.source)
    {
        ReportError(inFile, "the audio cannot be conformed " +
                                FormatResult(noxcore::Failed(result) ? result : ML::kResultNoMedia));
        return false;
    }

    // The conform runs here; the bar follows it from this thread and stops as soon as it ends (a file conformed
    // before ends at once).
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false; // guarded by mutex
    std::thread worker([&] {
        const noxcore::Result processed = outAudio.conformed->ProcessNow({}, {});
        const std::lock_guard lock(mutex);
        result = processed;
        done = true;
        ended.notify_all();
    });
    {
        ProgressBar bar;
        noxmediatypes::TickTime duration;
        outAudio.stream->GetDuration(duration);
        constexpr auto kRedraw = std::chrono::milliseconds(100);
        std::unique_lock lock(mutex);
        while (!ended.wait_for(lock, kRedraw, [&] { return done; }))
        {
            noxmediatypes::TickTime progress;
            outAudio.source->GetProgressTime(progress);
            bar.Show(duration.GetTicks() > 0 ? double(progress.GetTicks()) / double(duration.GetTicks()) : 0.0);
        }
    }
    worker.join();
    if (noxcore::Failed(result))
    {
        ReportError(inFile, "the audio could not be conformed " + FormatResult(result));
        return false;
    }
    return true;
}

/// `conform FILE [--rate HZ]`: conforms the file's first audio stream at the rate and prints the conformed audio
/// file's path, then the peak file's.
int ConformAudio(const std::string& inFile, std::int64_t inRate)
{
    // The rate as ticks per sample: only rates that divide a second into whole ticks are rates of the system.
    if (inRate <= 0 || noxmediatypes::kTicksPerSecond % inRate != 0)
    {
        ReportError("--rate " + std::to_string(inRate), "no whole number of ticks lasts one sample at that rate");
        return kExitFailure;
    }
    ConformedAudio audio;
    if (!ConformFirstAudio(inFile, noxmediatypes::FrameRate(noxmediatypes::kTicksPerSecond / inRate), audio))
        return kExitFailure;
    UTF16String audioPath;
    UTF16String peakPath;
    audio.conformed->GetFilePath(audioPath);
    audio.conformed->GetPeakFilePath(peakPath);
    std::cout << noxcore::utility::UTF16to8(audioPath) << '\n' << noxcore::utility::UTF16to8(peakPath) << '\n';
    return kExitSuccess;
}

/// The waveform command's options.
struct WaveformOptions
{
    std::string output;         // the PNG picture; none when empty
    std::int64_t points = 1200; // one column of the picture each
    std::optional<double> from; // seconds; the stream's start by default
    std::optional<double> to;   // seconds; the stream's end by default
};

/// The most points `waveform` draws: a picture that wide is still a picture.
constexpr std::int64_t kMostWaveformPoints = 65536;
/// Each channel's lane: its height in pixels, and the white between two lanes.
constexpr std::int32_t kWaveformLaneHeight = 100;
constexpr std::int32_t kWaveformLaneGap = 6;

/// One lane for each channel of the buffer, a column for each point from its maximum down to its minimum, on white.
void DrawWaveform(AR::IAudioWaveformBuffer& inBuffer, std::vector<std::uint8_t>& outRGBA, std::int32_t& outWidth,
                  std::int32_t& outHeight)
{
    const std::vector<AR::AudioChannelPeaks>& channels = inBuffer.GetChannelPeaks();
    const auto lanes = static_cast<std::int32_t>(channels.size());
    outWidth = static_cast<std::int32_t>(inBuffer.GetValidPeakCount());
    outHeight = std::max(1, lanes * (kWaveformLaneHeight + kWaveformLaneGap) - kWaveformLaneGap);
    outRGBA.assign(static_cast<std::size_t>(outWidth) * static_cast<std::size_t>(outHeight) * 4, 0xFF);
    const auto paint = [&](std::int32_t inX, std::int32_t inY, std::array<std::uint8_t, 3> inColour) {
        std::uint8_t* pixel = outRGBA.data() + (static_cast<std::size_t>(inY) * outWidth + inX) * 4;
        std::copy(inColour.begin(), inColour.end(), pixel);
    };
    constexpr std::array<std::uint8_t, 3> kAxis{0xD0, 0xD0, 0xD0};
    constexpr std::array<std::uint8_t, 3> kPeak{0x1F, 0x4E, 0x9A};
    // Full scale up (32767) to full scale down (-32767) over the lane's height, top row first.
    const auto rowOf = [](std::int32_t inTop, std::int16_t inValue) {
        const double fromTop = (32767.0 - inValue) / 65534.0 * (kWaveformLaneHeight - 1);
        return inTop + std::clamp(static_cast<std::int32_t>(std::lround(fromTop)), 0, kWaveformLaneHeight - 1);
    };
    for (std::int32_t lane = 0; lane < lanes; ++lane)
    {
        const std::int32_t top = lane * (kWaveformLaneHeight + kWaveformLaneGap);
        for (std::int32_t x = 0; x < outWidth; ++x)
            paint(x, rowOf(top, 0), kAxis);
        for (std::int32_t x = 0; x < outWidth && x < static_cast<std::int32_t>(channels[lane].size()); ++x)
            for (std::int32_t y = rowOf(top, channels[lane][x].mMaximum); y <= rowOf(top, channels[lane][x].mMinimum);
                 ++y)
                paint(x, y, kPeak);
    }
}

/// `waveform FILE [-o PNG] [--points N] [--from S] [--to S]`: conforms the file's first audio stream at 48 kHz,
/// asks its waveform for the points over the range (the whole stream by default) and waits for it; prints a line
/// for the request and one for each channel with its largest and smallest peak, then draws the picture.
int PrintWaveform(const std::string& inFile, const WaveformOptions& inOptions)
{
    if (inOptions.points < 1 || inOptions.points > kMostWaveformPoints)
    {
        ReportError("--points " + std::to_string(inOptions.points),
                    "a waveform has from 1 to " + std::to_string(kMostWaveformPoints) + " points");
        return kExitFailure;
    }
    ConformedAudio audio;
    if (!ConformFirstAudio(inFile, noxmediatypes::kFrameRate_Audio48000, audio))
        return kExitFailure;
    noxmediatypes::TickTime duration;
    audio.stream->GetDuration(duration);
    const auto from = noxmediatypes::TickTime::FromSeconds(inOptions.from.value_or(0.0));
    const noxmediatypes::TickTime to = inOptions.to ? noxmediatypes::TickTime::FromSeconds(*inOptions.to) : duration;
    if (!(from >= noxmediatypes::kTime_Zero && from < to))
    {
        ReportError(inFile, "the range of the waveform is empty or starts before the stream " +
                                FormatResult(AR::kResultWaveformBadRequest));
        return kExitFailure;
    }

    ZEP::InterfaceRef<AR::IAudioWaveform> waveform;
    audio.source->GetAudioWaveform(waveform);
    const ZEP::InterfaceRef<AR::IAudioWaveformGenerator> generator(waveform);
    if (!generator)
    {
        ReportError(inFile, "the audio has no waveform " + FormatResult(ML::kResultNoMedia));
        return kExitFailure;
    }
    const auto points = static_cast<std::uint64_t>(inOptions.points);
    const ZEP::InterfaceRef<AR::IAudioWaveformBuffer> buffer = generator->CreateBuffer(points, {});
    const ZEP::InterfaceRef<AR::IAudioWaveformWaitableGateHolder> done = AR::CreateAudioWaveformGateHolder();
    generator->RequestWaveformWithGate(from, to, buffer, done, false);
    // The waveform queue ends every request, delivered or not.
    done->GetGate().PassThrough(noxcore::threads::Gate::kWaitForever);
    if (buffer->GetValidPeakCount() < points)
    {
        ReportError(inFile, "the waveform could not be made in full (" + std::to_string(buffer->GetValidPeakCount()) +
                                " of " + std::to_string(points) + " points) " +
                                FormatResult(AR::kResultWaveformAborted));
        return kExitFailure;
    }

    const std::vector<AR::AudioChannelPeaks>& channels = buffer->GetChannelPeaks();
    std::cout << inFile << ": " << points << " points from " << FormatSeconds(from) << " to " << FormatSeconds(to)
              << ", " << channels.size() << (channels.size() == 1 ? " channel" : " channels") << '\n';
    for (std::size_t channel = 0; channel < channels.size(); ++channel)
    {
        std::int16_t largest = std::numeric_limits<std::int16_t>::min();
        std::int16_t smallest = std::numeric_limits<std::int16_t>::max();
        for (const AR::AudioPeak& peak : channels[channel])
        {
            largest = std::max(largest, peak.mMaximum);
            smallest = std::min(smallest, peak.mMinimum);
        }
        char line[96];
        std::snprintf(line, sizeof line, "channel %zu: largest %.4f, smallest %.4f", channel + 1, largest / 32767.0,
                      smallest / 32767.0);
        std::cout << line << '\n';
    }
    if (inOptions.output.empty())
        return kExitSuccess;
    std::vector<std::uint8_t> rgba;
    std::int32_t width = 0;
    std::int32_t height = 0;
    DrawWaveform(*buffer, rgba, width, height);
    if (!WritePNG(rgba, width, height, inOptions.output))
    {
        ReportError(inOptions.output, "the picture cannot be written " + FormatResult(noxcore::kResultFileNotFound));
        return kExitFailure;
    }
    std::cout << inOptions.output << '\n';
    return kExitSuccess;
}

/// A caption's text on one line: its lines joined by a blank, tabs as blanks, so that the tab-separated fields hold.
std::string CaptionLineText(const noxcaptioning::Caption& inCaption)
{
    std::string text = noxcore::utility::UTF16to8(noxcaptioning::GetCaptionText(inCaption));
    std::replace_if(
        text.begin(), text.end(), [](char inCharacter) { return inCharacter == '\n' || inCharacter == '\t'; }, ' ');
    return text;
}

/// Counts the change notices that a medium sends from its station while it lives.
class CaptionScanNotices final : public ZEP::Listener
{
public:
    explicit CaptionScanNotices(ZEP::InterfaceRef<BE::IMediaInfo> inMedia) : mMedia(std::move(inMedia))
    {
        ZEP::StationUtils::AddListener(mMedia->GetStationID(), this);
    }
    ~CaptionScanNotices() override { StopListening(); }
    CaptionScanNotices(const CaptionScanNotices&) = delete;
    CaptionScanNotices& operator=(const CaptionScanNotices&) = delete;

    void HandleMessage(const ZEP::Message& inMessage) override
    {
        if (ZEP::MessageCast<BE::MediaInfoChangedMessage>(inMessage))
            ++mCount;
    }
    int Count() const { return mCount; }

private:
    const ZEP::InterfaceRef<BE::IMediaInfo> mMedia;
    int mCount = 0; // the main thread's
};

/// `captions FILE`: a line for each caption of each caption stream: start and end in seconds and the text,
/// tab-separated. Waits until the file's caption scan has ended.
int PrintCaptions(const std::string& inFile)
{
    const ZEP::InterfaceRef<ML::IMediaInfoFactory> factory =
        ZEP::CreateClassInstanceRef<ML::IMediaInfoFactory>(ML::kImporterFactoryClassID);
    if (!factory)
    {
        ReportError("captions", "the library offers no importer factory");
        return kExitFailure;
    }
    if (!CheckMediaFile(inFile))
        return kExitFailure;
    MainThreadPump pump;
    ZEP::InterfaceRef<BE::IMediaInfo> media;
    const noxcore::Result opened = OpenMedia(*factory, inFile, media);
    if (noxcore::Failed(opened) || !media)
    {
        ReportError(inFile, DescribeOpenResult(opened, inFile) + " " + FormatResult(opened));
        return kExitFailure;
    }
    // A medium restored from its record has its captions at once and sends nothing. A scan runs in the background:
    // it sends a change notice as it starts and another once its captions, and the medium's record, are in place.
    CaptionScanNotices notices(media);
    ZEP::StationUtils::FlushPostedMessagesOnUIThread();
    if (notices.Count() != 0 || media->GetIsPending())
        pump.RunUntil([&] { return !media->GetIsPending() && notices.Count() >= 2; });

    bool found = false;
    for (std::uint64_t index = 0, count = media->GetStreamCount(MF::kMediaType_Video); index < count; ++index)
    {
        const ZEP::InterfaceRef<BE::ICaptioningSource> source(media->GetStreams(MF::kMediaType_Video, index));
        if (!source)
            continue;
        found = true;
        noxcaptioning::CaptionListRef list;
        source->GetCaptionList(list);
        if (!list)
            continue;
        for (const noxcaptioning::Caption& caption : list->GetCaptions())
        {
            char times[64];
            std::snprintf(times, sizeof times, "%.3f\t%.3f", caption.begin.GetSeconds(), caption.end.GetSeconds());
            std::cout << times << '\t' << CaptionLineText(caption) << '\n';
        }
    }
    std::cout << std::flush;
    if (!found)
    {
        ReportError(inFile, "the file holds no captions " + FormatResult(ML::kResultNoMedia));
        return kExitFailure;
    }
    return kExitSuccess;
}
/// The time display in which a clip's report shows its video times: the timecode of the first video stream's rate.
noxmediatypes::TimeDisplay ReportTimeDisplay(BE::IMediaInfo& inMedia)
{
    noxmediatypes::FrameRate rate;
    if (const ZEP::InterfaceRef<BE::IVideoSource> video(inMedia.GetStreams(MF::kMediaType_Video, 0)); video)
        video->GetFrameRate(rate);
    return static_cast<noxmediatypes::TimeDisplay>(ML::Importer::FrameRateToTimebaseCode(rate, false));
}

/// `report FILE`: the clip report of the file's first stream group, a line for each line.
int PrintReport(const std::string& inFile)
{
    const ZEP::InterfaceRef<ML::IMediaInfoFactory> factory =
        ZEP::CreateClassInstanceRef<ML::IMediaInfoFactory>(ML::kImporterFactoryClassID);
    if (!factory)
    {
        ReportError("report", "the library offers no importer factory");
        return kExitFailure;
    }
    if (!CheckMediaFile(inFile))
        return kExitFailure;
    ZEP::InterfaceRef<BE::IMediaInfo> media;
    const noxcore::Result opened = OpenMedia(*factory, inFile, media);
    if (noxcore::Failed(opened) || !media)
    {
        ReportError(inFile, DescribeOpenResult(opened, inFile) + " " + FormatResult(opened));
        return kExitFailure;
    }
    const ZEP::InterfaceRef<BE::IMediaAnalysis> analysis(media);
    if (!analysis)
    {
        ReportError(inFile, "its importer gives no report " + FormatResult(ML::kResultUnsupported));
        return kExitFailure;
    }
    const BE::AnalysisRequest request{.mVideoTimeDisplay = ReportTimeDisplay(*media)};
    std::vector<UTF16String> lines;
    if (const noxcore::Result result = analysis->DoAnalysis(request, lines); noxcore::Failed(result))
    {
        ReportError(inFile, "the report could not be made " + FormatResult(result));
        return kExitFailure;
    }
    for (const UTF16String& line : lines)
        std::cout << noxcore::utility::UTF16to8(line) << '\n';
    std::cout << std::flush;
    return kExitSuccess;
}
/// What a failed copy or trim means, in words.
std::string DescribeCopyResult(noxcore::Result inResult)
{
    switch (inResult)
    {
    case noxcore::kResultFileCopyOntoItself:
        return "the destination is the file itself, or one of its files";
    case noxcore::kResultFileNotReplaceable:
        return "the destination is a device, a pipe or a folder, not a file that a copy may replace";
    case noxcore::kResultCancelled:
        return "the copy was stopped; no half-written file was left";
    case noxcore::kResultFileWriteFailed:
        return "the destination could not be written (the disk may be full); no half-written file was left";
    case noxcore::kResultFileNotFound:
        return "the file, or the destination's folder, is missing";
    case noxcore::kResultFileAccessDenied:
        return "the destination may not be written";
    case noxcore::kResultFileAlreadyExists:
    case noxcore::kResultFileOpenFailed:
        return "the destination cannot be made";
    default:
        return "the copy failed";
    }
}

/// Set by an interrupt while a copy runs: the copy's progress answers stop, so that it ends cleanly.
volatile std::sig_atomic_t sCopyInterrupted = 0;

/// Turns an interrupt (Ctrl-C) into a stop of the running copy for its scope.
class StopOnInterrupt
{
public:
    StopOnInterrupt()
    {
        sCopyInterrupted = 0;
        mPrevious = std::signal(SIGINT, [](int) { sCopyInterrupted = 1; });
    }
    ~StopOnInterrupt() { std::signal(SIGINT, mPrevious); }
    StopOnInterrupt(const StopOnInterrupt&) = delete;
    StopOnInterrupt& operator=(const StopOnInterrupt&) = delete;

private:
    void (*mPrevious)(int) = SIG_DFL;
};

/// The progress callback of a copy or trim: draws the bar; false once interrupted.
bool ShowCopyProgress(float inFraction, void* inBar)
{
    static_cast<ProgressBar*>(inBar)->Show(inFraction);
    return sCopyInterrupted == 0;
}

/// `copy FILE DEST [--from SECONDS --seconds SECONDS]`: copies the file's media to DEST, or with a range writes
/// only that range of it there; prints the path written.
int CopyMedia(const std::string& inFile, const std::string& inDestination, std::optional<double> inFrom,
              std::optional<double> inSeconds)
{
    const ZEP::InterfaceRef<ML::IMediaInfoFactory> factory =
        ZEP::CreateClassInstanceRef<ML::IMediaInfoFactory>(ML::kImporterFactoryClassID);
    if (!factory)
    {
        ReportError("copy", "the library offers no importer factory");
        return kExitFailure;
    }
    if (!CheckMediaFile(inFile))
        return kExitFailure;
    ZEP::InterfaceRef<BE::IMediaInfo> media;
    const noxcore::Result opened = OpenMedia(*factory, inFile, media);
    if (noxcore::Failed(opened) || !media)
    {
        ReportError(inFile, DescribeOpenResult(opened, inFile) + " " + FormatResult(opened));
        return kExitFailure;
    }
    const ZEP::InterfaceRef<ML::IMediaTrim> trim(media);
    if (!trim)
    {
        ReportError(inFile, "its importer cannot copy it " + FormatResult(ML::kResultUnsupported));
        return kExitFailure;
    }

    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(inDestination, error);
    if (error)
        absolute = inDestination;
    UTF16String destination = noxcore::utility::UTF8to16(absolute.string());

    noxcore::Result result = ML::kResultImporterSuccess;
    try
    {
        const StopOnInterrupt interrupt;
        ProgressBar bar(inFrom ? "trimming" : "copying");
        if (!inFrom)
            result = trim->CopyMediaFile(MF::BinaryData(), destination, &ShowCopyProgress, &bar);
        else
        {
            // The application's project and its clip of the medium, as the trim asks for them.
            const auto project = ZEP::MakeObject<BE::MemoryProject>(UTF16String());
            const auto clip = ZEP::MakeObject<BE::MemoryMedia>(
                BE::MemoryMedia::Fields{.displayPath = media->GetInstanceString(), .mediaInfo = media});
            const auto ticks = [](double inSeconds) {
                return noxmediatypes::TickTime(
                    std::llround(inSeconds * static_cast<double>(noxmediatypes::kTicksPerSecond)));
            };
            noxmediatypes::TickTime start = ticks(*inFrom);
            noxmediatypes::TickTime duration = ticks(*inSeconds);
            // The plug-in may move the range to where it can cut; the trim is then asked for that range.
            if (!trim->CanBeTrimmed(project, clip, MF::BinaryData(), true, true, start, duration))
            {
                ReportError(inFile, "its importer cannot trim that range " + FormatResult(ML::kResultUnsupported));
                return kExitFailure;
            }
            result = trim->TrimMediaFile(project, clip, destination, start, duration, MF::BinaryData(), true, true,
                                         &ShowCopyProgress, &bar);
        }
    }
    catch (const std::exception& exception)
    {
        ReportError(inFile, std::string("the copy failed: ") + exception.what());
        return kExitFailure;
    }
    if (noxcore::Failed(result))
    {
        ReportError(inFile, DescribeCopyResult(result) + " " + FormatResult(result));
        return kExitFailure;
    }
    // An interrupt that came after the last progress answer found the copy complete: it is reported as written.
    std::cout << noxcore::utility::UTF16to8(destination) << '\n' << std::flush;
    return kExitSuccess;
}
} // namespace

int main(int argc, char** argv)
{
    CLI::App app("The example host of the media import library.", "intakehub");
    app.require_subcommand(1);

    std::vector<std::string> settings;
    app.add_option("--set", settings, "Sets a preference or a debug setting before the command (repeatable)")
        ->type_name("NAME=VALUE")
        ->take_all()
        ->allow_extra_args(false);

    CLI::App* console = app.add_subcommand("console", "Runs a console command, such as ML.DumpImporterList");
    std::string command;
    std::vector<std::string> commandArguments;
    console->add_option("COMMAND", command, "The command's name")->required();
    console->add_option("ARGS", commandArguments, "The command's arguments");
    console->positionals_at_end();

    CLI::App* xmp = app.add_subcommand("xmp", "Prints each file's XMP packet, or writes one into each file");
    std::string packetFile;
    std::vector<std::string> xmpFiles;
    xmp->add_option("--write", packetFile, "Writes the packet in this file into each file")->type_name("PACKET");
    xmp->add_option("FILE", xmpFiles, "The media files")->required();

    CLI::App* info = app.add_subcommand("info", "Opens each file and prints its stream groups and streams");
    bool infoJSON = false;
    std::vector<std::string> infoFiles;
    info->add_flag("--json", infoJSON, "Prints one JSON line for each file");
    bool infoSequence = false;
    info->add_flag("--sequence", infoSequence, "Opens the numbered stills beside each FILE as one clip");
    double infoWatchSeconds = 0.0;
    info->add_option("--watch", infoWatchSeconds,
                     "Prints a file again whenever it changes, until no file grows any more or SECONDS have passed "
                     "(then a last line each)")
        ->type_name("SECONDS")
        ->check(CLI::PositiveNumber);
    info->add_option("FILE", infoFiles, "The media files")->required();

    CLI::App* framesCommand = app.add_subcommand("frames", "Writes frames of a file's video, raw or as a picture");
    std::string framesFile;
    bool framesSequence = false;
    std::string framesList;
    RawFormat framesFormat = RawFormat::BGRA;
    std::string framesOutput;
    framesCommand->add_option("FILE", framesFile, "The media file, or the instance string of synthetic media")
        ->required();
    framesCommand->add_flag("--sequence", framesSequence, "Opens the numbered stills beside FILE as one clip");
    framesCommand->add_option("--list", framesList, "The frames to write, in this order (all by default)")
        ->type_name("7,3,3");
    framesCommand->add_option("--format", framesFormat, "The pixels: 8-bit BGRA (the default) or planar YUV 4:2:0")
        ->transform(CLI::CheckedTransformer(
            std::map<std::string, RawFormat>{{"bgra", RawFormat::BGRA}, {"yuv420p", RawFormat::YUV420}}));
    framesCommand
        ->add_option("-o", framesOutput, "Where the frames go: a file, - for standard output, or a .png picture")
        ->required()
        ->type_name("OUT");

    CLI::App* conform = app.add_subcommand("conform", "Conforms a file's first audio stream and makes its peak file");
    std::string conformFile;
    std::int64_t conformRate = 48000;
    conform->add_option("FILE", conformFile, "The media file")->required();
    conform->add_option("--rate", conformRate, "The rate to conform to, in samples per second (48000 by default)")
        ->type_name("HZ");

    CLI::App* waveformCommand =
        app.add_subcommand("waveform", "Conforms a file's first audio stream and draws its waveform");
    std::string waveformFile;
    WaveformOptions waveformOptions;
    waveformCommand->add_option("FILE", waveformFile, "The media file")->required();
    waveformCommand->add_option("-o,--out", waveformOptions.output, "The PNG picture to draw it into")
        ->type_name("PNG");
    waveformCommand->add_option("--points", waveformOptions.points, "The points across (1200 by default)")
        ->type_name("N");
    waveformCommand->add_option("--from", waveformOptions.from, "Where it starts, in seconds (the stream's start)")
        ->type_name("S");
    waveformCommand->add_option("--to", waveformOptions.to, "Where it ends, in seconds (the stream's end)")
        ->type_name("S");

    CLI::App* captionsCommand = app.add_subcommand("captions", "Prints the captions of a file, one line for each");
    std::string captionsFile;
    captionsCommand->add_option("FILE", captionsFile, "The media file")->required();

    CLI::App* reportCommand = app.add_subcommand("report", "Prints the clip report of a file");
    std::string reportFile;
    reportCommand->add_option("FILE", reportFile, "The media file")->required();

    CLI::App* copyCommand = app.add_subcommand("copy", "Copies a file's media to DEST, or only a range of it");
    std::string copyFile;
    std::string copyDestination;
    std::optional<double> copyFrom;
    std::optional<double> copySeconds;
    copyCommand->add_option("FILE", copyFile, "The media file")->required();
    copyCommand->add_option("DEST", copyDestination, "Where the copy goes")->required();
    CLI::Option* fromOption = copyCommand->add_option("--from", copyFrom, "Where the range begins, in seconds")
                                  ->type_name("SECONDS")
                                  ->check(CLI::NonNegativeNumber);
    CLI::Option* secondsOption = copyCommand->add_option("--seconds", copySeconds, "How long the range is, in seconds")
                                     ->type_name("SECONDS")
                                     ->check(CLI::PositiveNumber);
    fromOption->needs(secondsOption);
    secondsOption->needs(fromOption);

    try
    {
        app.parse(argc, argv);
    }
    catch (const CLI::ParseError& error)
    {
        return app.exit(error) == 0 ? kExitSuccess : kExitFailure;
    }

    for (const std::string& setting : settings)
        if (!ApplySetting(setting))
            return kExitFailure;

    const LibraryScope library;
    if (console->parsed())
        return RunConsoleCommand(command, commandArguments);
    if (xmp->parsed())
        return packetFile.empty() ? PrintMetadata(xmpFiles) : WriteMetadata(packetFile, xmpFiles);
    if (info->parsed())
        return PrintMediaInfo(infoFiles, infoJSON, infoSequence, infoWatchSeconds);
    if (framesCommand->parsed())
        return WriteFrames(framesFile, framesSequence, framesList, framesFormat, framesOutput);
    if (conform->parsed())
        return ConformAudio(conformFile, conformRate);
    if (waveformCommand->parsed())
        return PrintWaveform(waveformFile, waveformOptions);
    if (captionsCommand->parsed())
        return PrintCaptions(captionsFile);
    if (copyCommand->parsed())
        return CopyMedia(copyFile, copyDestination, copyFrom, copySeconds);
    if (reportCommand->parsed())
        return PrintReport(reportFile);
    return kExitFailure;
}
