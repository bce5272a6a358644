#include "TimeInfo.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <string>

namespace FFmpegImporter
{
namespace
{
/// FFmpeg's name of the tag of a timecode track's tape.
constexpr const char* kReelTag = "reel_name";

const char* TagOf(const AVDictionary* inTags, const char* inName)
{
    const AVDictionaryEntry* entry = av_dict_get(inTags, inName, nullptr, 0);
    return entry && entry->value && *entry->value ? entry->value : nullptr;
}

/// "hh:mm:ss:ff" with every separator ';' when any is, so that the form says drop frame as a whole; nothing for a
/// text that is not four fields of digits.
std::optional<std::string> NormalizedTimecode(const std::string& inText)
{
    const bool dropFrame = inText.find(';') != std::string::npos;
    std::string text;
    int fields = 1;
    for (const char c : inText)
    {
        if (c == ':' || c == ';' || c == '.')
        {
            ++fields;
            text += dropFrame ? ';' : ':';
        }
        else if (std::isdigit(static_cast<unsigned char>(c)))
            text += c;
        else
            return std::nullopt;
    }
    if (fields != 4)
        return std::nullopt;
    return text;
}

/// Copies a text into a record field, when it fits with its terminator and holds no control character.
template <std::size_t Width>
bool PutText(const std::string& inText, char (&outField)[Width])
{
    if (inText.size() >= Width ||
        std::any_of(inText.begin(), inText.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
        return false;
    std::memcpy(outField, inText.c_str(), inText.size() + 1);
    return true;
}

/// A decimal count of samples, as the bext chunk keeps it (64 bits, never negative).
std::optional<std::uint64_t> SampleCount(const std::string& inText)
{
    if (inText.empty() || inText.size() > 20 ||
        !std::all_of(inText.begin(), inText.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        return std::nullopt;
    try
    {
        return std::stoull(inText);
    }
    catch (const std::out_of_range&)
    {
        return std::nullopt;
    }
}
} // namespace

std::optional<std::string> FindTag(const AVFormatContext& inFormat, int inVideoStream, const char* inName)
{
    if (inVideoStream >= 0 && static_cast<unsigned>(inVideoStream) < inFormat.nb_streams)
        if (const char* value = TagOf(inFormat.streams[inVideoStream]->metadata, inName))
            return value;
    for (unsigned index = 0; index < inFormat.nb_streams; ++index)
        if (const char* value = TagOf(inFormat.streams[index]->metadata, inName))
            return value;
    if (const char* value = TagOf(inFormat.metadata, inName))
        return value;
    return std::nullopt;
}

std::int32_t FillTimeInfo(const MediaFile& inFile, ImporterTimeInfoRecord& ioRecord)
{
    const AVFormatContext* format = inFile.Demuxer();
    if (!format)
        return kImpErrFileNotOpen;
    const VideoFacts* video = inFile.Video();
    const int videoStream = video ? video->mStreamIndex : -1;

    // The time base stays 0: the timecode counts frames of the file's own video.
    if (const auto timecode = FindTag(*format, videoStream, kTimecodeTag))
        if (const auto text = NormalizedTimecode(*timecode))
            PutText(*text, ioRecord.origTimecode);
    if (const auto reel = FindTag(*format, videoStream, kReelTag))
        PutText(*reel, ioRecord.origReel);

    // A wave file's start is a count of samples, given as a number of frames at the sample rate.
    const std::vector<StreamGroup>& groups = inFile.Groups();
    const StreamGroup* group = inFile.Group() < groups.size() ? &groups[inFile.Group()] : nullptr;
    if (ioRecord.origTimecode[0] == 0 && group && !group->mVideo && group->mAudio && group->mAudio->mSampleRate > 0)
        if (const char* reference = TagOf(format->metadata, kTimeReferenceTag))
            if (const auto samples = SampleCount(reference); samples && *samples > 0)
                if (PutText(std::to_string(*samples), ioRecord.origTimecode))
                {
                    ioRecord.origScale = group->mAudio->mSampleRate;
                    ioRecord.origSampleSize = 1;
                }
    return kImpErrNone;
}
} // namespace FFmpegImporter
