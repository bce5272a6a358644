// The time information of an opened file: its start and alternate start timecodes, tape names, log comment and
// drop frame. Reading takes it from the file's XMP and, when that holds no start, from the plug-in; SetTimeInfo
// writes it into the XMP. The members keep it (FileImporterMembers.h); the getters answer from there.
#include "ML/Inc/Importer/FileImporter.h"

#include "BackEnd/VideoSource.h"
#include "Core/GeneralResults.h"
#include "Foundation/StringUtils.h"
#include "Foundation/Timecode.h"
#include "Importer/File/UnquietPeriods.h"
#include "ML/Inc/Importer/ImporterResults.h"
#include "MediaFramework/MediaType.h"
#include "Messaging/StationUtils.h"
#include "PluginSupport/PluginConversions.h"
#include "XMP/XMPNamespaces.h"

#include "AudioRenderer/AudioSource.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <optional>
#include <string_view>

namespace ML
{
namespace
{
using noxcore::threads::RecursiveMutexLock;
using noxmediatypes::FrameRate;
using noxmediatypes::TickTime;
using noxmediatypes::TimeDisplay;
using Members = ZEP::SharedObject<FileImporterMembers>;

/// The XMP time-format texts of the time display codes.
constexpr std::array<std::pair<std::int32_t, std::u16string_view>, 15> kTimeFormats{{
    {noxmediatypes::kTimeDisplay_24Timecode, u"24Timecode"},
    {noxmediatypes::kTimeDisplay_25Timecode, u"25Timecode"},
    {noxmediatypes::kTimeDisplay_2997DropTimecode, u"2997DropTimecode"},
    {noxmediatypes::kTimeDisplay_2997NonDropTimecode, u"2997NonDropTimecode"},
    {noxmediatypes::kTimeDisplay_30Timecode, u"30Timecode"},
    {noxmediatypes::kTimeDisplay_50Timecode, u"50Timecode"},
    {noxmediatypes::kTimeDisplay_5994DropTimecode, u"5994DropTimecode"},
    {noxmediatypes::kTimeDisplay_5994NonDropTimecode, u"5994NonDropTimecode"},
    {noxmediatypes::kTimeDisplay_60Timecode, u"60Timecode"},
    {noxmediatypes::kTimeDisplay_Frames, u"Frames"},
    {noxmediatypes::kTimeDisplay_23976Timecode, u"23976Timecode"},
    {noxmediatypes::kTimeDisplay_16mmFeetFrames, u"16mmFeetFrames"},
    {noxmediatypes::kTimeDisplay_35mmFeetFrames, u"35mmFeetFrames"},
    {noxmediatypes::kTimeDisplay_AudioSamplesTimecode, u"AudioSamplesTimecode"},
    {noxmediatypes::kTimeDisplay_AudioMsTimecode, u"AudioMsTimecode"},
}};
// GetXMPTimeFormat answers with this text for a display code that kTimeFormats does not list, so
// SetTimeInfo always has a format to write.
constexpr std::u16string_view kInvalidTimeFormat = u"InvalidTimecode";

/// A time base whose whole-number rate stands for the NTSC rate near it when the stream runs at that one: 30 units
/// a second, one a frame, on 29.97 video means 30000/1001.
struct PulledDownTimeBase
{
    // The rate that the XMP's scale and sample size give as they stand.
    FrameRate mWritten;
    // The rate of the file's first video. An entry applies only when this and mWritten both match,
    // so 30 units a second on 25 fps video stays as written.
    FrameRate mStream;
    // The time base, with mSampleSize, that replaces the written one: 30000 and 1001 for 29.97.
    std::int32_t mScale = 0;
    std::int32_t mSampleSize = 0;
};
constexpr std::array kPulledDownTimeBases{
    PulledDownTimeBase{noxmediatypes::kFrameRate_Video60, noxmediatypes::kFrameRate_VideoNTSC_HD, 60000, 1001},
    PulledDownTimeBase{noxmediatypes::kFrameRate_Film24, noxmediatypes::kFrameRate_23976, 24000, 1001},
    PulledDownTimeBase{noxmediatypes::kFrameRate_Video30, noxmediatypes::kFrameRate_VideoNTSC, 30000, 1001},
};

/// The sub-type of DV video, whose 23.976 streams carry their timecode at 29.97.
constexpr std::uint32_t kVideoSubTypeDV = 0x64737664; // 'dvsd'

/// Sample rates that a bext time reference is counted in: from 1 kHz to 192 kHz.
constexpr std::int64_t kLongestSampleTicks = noxmediatypes::kTicksPerSecond / 1000;
// Ticks per sample fall as the rate rises, so the highest rate gives the lower bound and the
// lowest rate the upper one.
constexpr std::int64_t kShortestSampleTicks = noxmediatypes::kFrameRate_Audio192000.GetTicksPerFrame();

/// A decimal number that fills the whole text; nothing for any other text.
template <class Integer>
std::optional<Integer> WholeNumber(std::string_view inText)
{
    Integer value{};
    // from_chars skips no spaces and takes no plus sign, and it reports a number too large for
    // Integer as an error. "30" gives 30, while " 30", "+30" and "30.0" give nothing.
    const auto [end, error] = std::from_chars(inText.data(), inText.data() + inText.size(), value);
    if (error != std::errc() || end != inText.data() + inText.size() || inText.empty())
        return std::nullopt;
    return value;
}

/// What the XMP holds of the file's time information, read under the importer's mutex. A value that is absent or
/// not readable is left out: the XMP of another program must not keep the file from opening.
class XMPTimeReader
{
public:
    // The pointer is borrowed and must outlive the reader. It may be null, and then every read
    // answers that the value is absent.
    explicit XMPTimeReader(const SXMPMeta* inXMP) : mXMP(inXMP) {}

    // An XMP_Error is answered like an absent property. A property that exists but is empty comes
    // back as an empty text, which ReadXMPTimeInfo stores over the old name, while an absent one
    // leaves that name alone.
    std::optional<std::string> Text(const char* inNamespace, const char* inName) const
    {
        std::string text;
        try
        {
            if (mXMP && mXMP->GetProperty(inNamespace, inName, &text, nullptr))
                return text;
        }
        catch (const XMP_Error&)
        {
        }
        return std::nullopt;
    }
    // Reads the value field of a timecode structure. Its format field is not consulted:
    // ReadXMPTimeInfo works out the display from the time base and the separators of the text.
    std::optional<std::string> TimeValue(const char* inTimecode) const
    {
        std::string text;
        try
        {
            if (mXMP &&
                mXMP->GetStructField(kXMP_NS_DM, inTimecode, kXMP_NS_DM, FileImporter::kTimeValue, &text, nullptr))
                return text;
        }
        catch (const XMP_Error&)
        {
        }
        return std::nullopt;
    }
    /// A decimal number; 0 when absent or not a number.
    template <class Integer>
    Integer Number(const char* inNamespace, const char* inName) const
    {
        // A number too large for Integer also ends up as 0, which ReadXMPTimeInfo takes to mean
        // that there is no time base or no reference.
        const std::optional<std::string> text = Text(inNamespace, inName);
        return text ? WholeNumber<Integer>(*text).value_or(0) : 0;
    }

private:
    const SXMPMeta* const mXMP;
};

/// A text field of the plug-in's time-information record, which must end within its width and hold no control
/// character before its end.
template <std::size_t Width>
std::optional<std::string_view> RecordText(const char (&inField)[Width])
{
    // Compared as unsigned bytes, because where char is signed the bytes from 0x80 up, as in UTF-8
    // text, would be negative and pass for control characters.
    const auto* const bytes = reinterpret_cast<const unsigned char*>(inField);
    // The search stops at Width, so a field without a terminator is refused and not read past its
    // end.
    const auto* const end = std::find(bytes, bytes + Width, 0);
    if (end == bytes + Width || std::any_of(bytes, end, [](unsigned char inByte) { return inByte < 0x20; }))
        return std::nullopt;
    // The view points into the record and is valid only as long as the record is.
    return std::string_view(inField, static_cast<std::size_t>(end - bytes));
}

/// A time base of the record, when its scale is positive (a sample size that is not positive gives no rate).
FrameRate RecordRate(std::int32_t inScale, std::int32_t inSampleSize, FrameRate inOtherwise)
{
    if (inScale <= 0)
        return inOtherwise;
    return ConvertTDBToFrameRate(TDB_TimeRecord{0, inScale, inSampleSize});
}

// Tells the rates that are shown as timecode from those shown as audio samples. A zero rate does
// not count as video.
bool IsVideoRate(FrameRate inRate)
{
    return !inRate.IsZero() && inRate <= noxmediatypes::kFrameRate_Video1000;
}

// The rate and display must be those the text was written in: "00:00:00:12" is 0.5 s at 24 fps but
// 0.48 s at 25 fps.
TickTime TimeOfText(std::string_view inText, FrameRate inRate, std::int32_t inDisplay)
{
    return ZEP::Timecode::StringToTime(ZEP::MakeString(inText), inRate, static_cast<TimeDisplay>(inDisplay));
}

// The reverse of TimeOfText, in UTF-8 as the XMP toolkit takes its texts.
std::string TextOfTime(TickTime inTime, FrameRate inRate, std::int32_t inDisplay)
{
    return noxcore::utility::UTF16to8(ZEP::Timecode(inTime, inRate, static_cast<TimeDisplay>(inDisplay)).GetString());
}

/// The rate of the first group's video, when it is not a still; no rate otherwise.
FrameRate FirstVideoRate(Importer& inImporter)
{
    const std::vector<StreamGroup> groups = inImporter.CopyContents().mStreamGroups;
    FrameRate rate = noxmediatypes::kFrameRate_Zero;
    // The zero rate returned here matches no mStream in kPulledDownTimeBases, so the time base of
    // a still or of a file without video is used as written.
    if (groups.empty() || groups.front().mVideoIndex == kStreamIndexNone || inImporter.IsStill())
        return rate;
    if (const ZEP::InterfaceRef<BE::IVideoSource> video(
            inImporter.GetStreams(MF::kMediaType_Video, groups.front().mVideoIndex));
        video)
        video->GetFrameRate(rate);
    return rate;
}

/// Samples a second of the first audio stream; 0 without one.
std::int64_t FirstAudioSampleRate(Importer& inImporter)
{
    const ZEP::InterfaceRef<AR::IAudioSource> audio(inImporter.GetStreams(MF::kMediaType_Audio, 0));
    if (!audio)
        return 0;
    FrameRate rate;
    audio->GetFrameRate(rate);
    // An audio frame is one sample, so dividing a second's ticks by a frame's gives the sample
    // rate, such as 48000 for frames of 1/48000 s. The zero test keeps the division from failing.
    return rate.IsZero() ? 0 : noxmediatypes::kTicksPerSecond / rate.GetTicksPerFrame();
}

/// The rate that a bext time reference counts in: the XMP's audio sample rate when it is a plain number other
/// than 0, else the first audio stream's.
std::int64_t ReferenceSampleRate(Importer& inImporter, const XMPTimeReader& inXMP)
{
    // Only digits are accepted: "48000" is used, while "48000.0" and "-48000" fall through to the
    // audio stream. So does a run of digits too long for 64 bits, which WholeNumber refuses and
    // value_or turns into 0.
    if (const std::optional<std::string> text = inXMP.Text(kXMP_NS_DM, FileImporter::kAudioSampleRate);
        text && !text->empty() && text->find_first_not_of("0123456789") == std::string::npos)
        if (const std::int64_t rate = WholeNumber<std::int64_t>(*text).value_or(0); rate != 0)
            return rate;
    return FirstAudioSampleRate(inImporter);
}

/// Samples since midnight as a time, snapped to the start of its sample; nothing unless the rate lies within the
/// rates that such references use and the time fits in ticks.
std::optional<TickTime> TimeOfReference(std::int64_t inReference, std::int64_t inSampleRate)
{
    if (inReference <= 0 || inSampleRate <= 0)
        return std::nullopt;
    const std::int64_t sampleTicks = noxmediatypes::kTicksPerSecond / inSampleRate;
    // This also refuses a rate so high that the division above gave 0 ticks, so no zero frame rate
    // reaches the Timecode below.
    if (sampleTicks < kShortestSampleTicks || sampleTicks > kLongestSampleTicks)
        return std::nullopt;
    // Multiplying before dividing keeps the result exact, and the product can exceed 64 bits,
    // hence the wider type. At 48000 Hz a reference of 172800000 is 3600 s, a start of 01:00:00.
    const __int128 ticks = static_cast<__int128>(inReference) * noxmediatypes::kTicksPerSecond / inSampleRate;
    // With this bound the cast to 64 bits below cannot lose anything.
    if (ticks > noxmediatypes::kTime_Max.GetTicks())
        return std::nullopt;
    const TickTime time(static_cast<std::int64_t>(ticks));
    return ZEP::Timecode(time, FrameRate(sampleTicks), noxmediatypes::kTimeDisplay_AudioSamplesTimecode).GetTime();
}
} // namespace

// Only instance 0 reads the time information, as the members are shared by the whole importer; for
// any other index the call succeeds without changing them. The two sources are not merged: once
// the XMP gives a start, an alternate start or a usable reference, the plug-in is not asked.
std::int32_t FileImporter::ReadTimeInfo(const MF::BinaryData& inSettings, const FrameRate& inDefaultRate,
                                        std::uint64_t inInstanceIndex)
{
    if (inInstanceIndex != 0)
        return kResultImporterSuccess;
    if (ReadXMPTimeInfo())
        return kResultImporterSuccess;
    return ReadLegacyTimeInfo(inSettings, inDefaultRate, 0);
}

// Does not convert the text but settles how it counts, and stores that in the members. Returns
// true for a lone number such as "1234", which is a frame count, and false for anything else. One
// semicolon anywhere makes the semicolon the separator: "01;00;00;02" gives four pieces and drop
// frame, "01:00:00:02" four pieces and no drop frame.
bool FileImporter::ParseTimecodeString(const std::string& inText, bool inStoreRaw)
{
    const UTF16String text = ZEP::MakeString(inText);
    const char16_t separator = text.find(u';') != UTF16String::npos ? u';' : u':';
    std::vector<std::u16string_view> pieces;
    // Empty pieces are skipped. Without a further separator, end becomes the text's size and start
    // passes it, which ends the loop. The pieces are views into text, which therefore has to stay
    // unchanged while they are used.
    for (std::size_t start = 0; start < text.size();)
    {
        const std::size_t end = std::min(text.find(separator, start), text.size());
        if (end > start)
            pieces.emplace_back(text.data() + start, end - start);
        start = end + 1;
    }

    const Members::WritePtr members(mMembers, "SharedObject/FileImporter::ParseTimecodeString");
    if (pieces.size() == 1)
    {
        members->mDropFrame = false;
        members->mDropnessIndeterminate = false;
        return true;
    }
    // Only the plug-in's original timecode is stored raw; the alternate and the XMP's timecodes
    // are parsed with false so that they do not replace it. A field that is not a number is stored
    // as 0.
    if (inStoreRaw && pieces.size() == 4)
    {
        const auto field = [&](std::size_t inIndex) {
            return WholeNumber<std::int32_t>(noxcore::utility::UTF16to8(pieces[inIndex])).value_or(0);
        };
        members->mRawTimecode = {field(0), field(1), field(2), field(3)};
    }
    members->mDropFrame = separator == u';';
    // An empty text has no separator and says nothing about drop frame, so the indeterminate flag
    // stays as it was, although mDropFrame has become false.
    if (text.find_first_of(u";:") != UTF16String::npos)
        members->mDropnessIndeterminate = false;
    return false;
}

// Collects the values in locals and stores them only if a start, an alternate or a usable
// reference was found. On false, the times and names in the members are as before, but the
// drop-frame members may have changed, since ParseTimecodeString writes them while the texts are
// read.
bool FileImporter::ReadXMPTimeInfo()
{
    // Invalid means that nothing was read, which has to stay distinct from a start of zero.
    TickTime start = noxmediatypes::kTime_Invalid;
    TickTime alternate = noxmediatypes::kTime_Invalid;
    bool found = false;
    bool alternateRead = false;
    std::optional<std::string> tapeName;
    std::optional<std::string> altTapeName;
    std::optional<std::string> logComment;
    {
        const RecursiveMutexLock lock(*GetMutex(), "FileImporter::ReadXMPTimeInfo");
        const XMPTimeReader xmp(mXMPMeta.get());
        const auto scale = xmp.Number<std::int32_t>(kXMP_NS_DM, kStartTimeScale);
        const auto sampleSize = xmp.Number<std::int32_t>(kXMP_NS_DM, kStartTimeSampleSize);
        const auto reference = xmp.Number<std::int64_t>(kXMP_NS_BWF, kTimeReference);

        const FrameRate streamRate = FirstVideoRate(*this);
        // A time base that is not positive gives no rate, and nothing is read at it.
        if (scale > 0 && sampleSize > 0)
        {
            TDB_TimeRecord timeBase{0, scale, sampleSize};
            FrameRate rate = ConvertTDBToFrameRate(timeBase);
            // For example, a scale of 30 and a sample size of 1 on 29.97 video become 30000 and
            // 1001. Read at a true 30 fps, the start would drift from the stream by about 3.6 s an
            // hour.
            for (const PulledDownTimeBase& pulledDown : kPulledDownTimeBases)
                if (rate == pulledDown.mWritten && streamRate == pulledDown.mStream)
                {
                    timeBase = {0, pulledDown.mScale, pulledDown.mSampleSize};
                    rate = ConvertTDBToFrameRate(timeBase);
                    break;
                }

            const auto timeOf = [&](const char* inTimecode) {
                const std::optional<std::string> text = xmp.TimeValue(inTimecode);
                if (!text)
                    return noxmediatypes::kTime_Invalid;
                // This has to run before GetIsDropFrame below, which answers from the member that
                // this call sets from the text's separators.
                const bool isFrames = ParseTimecodeString(*text, false);
                const std::int32_t display =
                    isFrames ? noxmediatypes::kTimeDisplay_Frames : FrameRateToTimebaseCode(rate, GetIsDropFrame());
                return TimeOfText(*text, rate, display);
            };
            start = timeOf(kStartTimecode);
            // A start of zero does not count as found, so the plug-in is asked if nothing else
            // turns up. If the alternate or the reference counts, a zero start is still stored
            // with it.
            found = start != noxmediatypes::kTime_Invalid && start != noxmediatypes::kTime_Zero;
            alternate = timeOf(kAltTimecode);
            alternateRead = alternate != noxmediatypes::kTime_Invalid && alternate != noxmediatypes::kTime_Zero;
            found = found || alternateRead;
            tapeName = xmp.Text(kXMP_NS_DM, kTapeName);
            altTapeName = xmp.Text(kXMP_NS_DM, kAltTapeName);
            logComment = xmp.Text(kXMP_NS_DM, kLogComment);
        }

        if (reference != 0)
            if (const std::optional<TickTime> referenced = TimeOfReference(reference, ReferenceSampleRate(*this, xmp)))
            {
                // The reference replaces the start. The alternate follows it when none was read or
                // when it equalled the start; an alternate that differs is kept.
                if (!alternateRead || alternate == start)
                    alternate = *referenced;
                start = *referenced;
                found = true;
            }
    }
    if (!found)
        return false;

    const Members::WritePtr members(mMembers, "FileImporter::ReadXMPTimeInfo");
    if (start != noxmediatypes::kTime_Invalid)
        members->mOrigTime = start;
    if (alternate != noxmediatypes::kTime_Invalid)
    {
        members->mAltTime = alternate;
        // The flag is only ever raised in the code here; reading a file without an alternate does
        // not clear it.
        members->mUseAlternateStart = true;
    }
    if (tapeName)
        members->mOrigReel = noxcore::utility::UTF8to16(*tapeName);
    if (altTapeName)
        members->mAltReel = noxcore::utility::UTF8to16(*altTapeName);
    if (logComment)
        members->mLogComment = noxcore::utility::UTF8to16(*logComment);
    return true;
}

// Asks the plug-in for the time information and stores it. Everything the record needs from the
// streams is gathered under the locks, and the answer is checked and converted after they are
// released.
std::int32_t FileImporter::ReadLegacyTimeInfo(const MF::BinaryData& inSettings, const FrameRate& inDefaultRate,
                                              std::uint64_t inInstanceIndex)
{
    const ZEP::InterfaceRef<IImporterInstance> instance = GetInstance(inInstanceIndex);
    if (!instance)
        return noxcore::kResultBusy;

    // Zeroed, so that a field the plug-in leaves alone reads as an empty text, and a scale it
    // leaves alone falls back to the stream's rate.
    ImporterTimeInfoRecord record{};
    FrameRate rate = inDefaultRate;
    bool audioOnly = false;
    std::int32_t result = kResultImporterSuccess;
    {
        // The importer's mutex is taken before the instance's. Code that takes both in the
        // opposite order could deadlock with this.
        const RecursiveMutexLock lock(*GetMutex(), "FileImporter::ReadLegacyTimeInfo");
        const RecursiveMutexLock instanceLock(*instance->GetMutex(), "FileImporter::ReadLegacyTimeInfo2");
        // Lives to the end of the block, so that it also covers the plug-in call below.
        UnquietPeriods periods;
        result = periods.BeginAll(CopyInstances());
        if (noxcore::Failed(result))
            return result;

        const std::vector<StreamGroup> groups = CopyContents().mStreamGroups;
        const StreamGroup group = inInstanceIndex < groups.size() ? groups[inInstanceIndex] : StreamGroup{};
        audioOnly = group.mVideoIndex == kStreamIndexNone && group.mAudioIndex != kStreamIndexNone;
        if (!audioOnly && group.mVideoIndex != kStreamIndexNone)
            if (const ZEP::InterfaceRef<BE::IVideoSource> video(GetStreams(MF::kMediaType_Video, group.mVideoIndex));
                video)
            {
                // A still keeps the default rate passed by the caller.
                if (!IsStill())
                    video->GetFrameRate(rate);
                // DV at 23.976 carries the timecode of its 29.97 tape.
                if (rate == noxmediatypes::kFrameRate_23976 && video->GetFrameVidSubType() == kVideoSubTypeDV)
                    rate = noxmediatypes::kFrameRate_VideoNTSC;
            }

        // Filled only now: a restored instance has no private data until its file has been reopened.
        record.privateData = instance->GetPrivateData();
        record.settings = MF::BinaryData::GetData(inSettings);
        record.version = kImpTimeInfoVersion;
        result = instance->CallImportModule(kImpSelGetTimeInfo, &record);
    }
    // A plug-in error is returned as success, with the members untouched; other failures and
    // kResultNoFrame go back to the caller as they are.
    if (noxcore::Failed(result) || result == kResultNoFrame)
        return result == kResultPluginError ? noxcore::kResultSuccess : result;

    const auto origText = RecordText(record.origTimecode);
    const auto altText = RecordText(record.altTimecode);
    const auto origReel = RecordText(record.origReel);
    const auto altReel = RecordText(record.altReel);
    const auto logComment = RecordText(record.logComment);
    // All five texts are checked before any member is written: one malformed field discards the
    // whole record, and the call still returns the plug-in's result.
    if (!origText || !altText || !origReel || !altReel || !logComment)
        return result;

    const FrameRate origRate = RecordRate(record.origScale, record.origSampleSize, rate);
    const FrameRate altRate = RecordRate(record.altScale, record.altSampleSize, rate);
    // A lone number is shown as frames, a text at a video rate as timecode with the current drop
    // frame, and anything else, including every audio-only file, as audio samples.
    const auto displayFor = [&](bool inIsFrames, FrameRate inRate) {
        if (inIsFrames)
            return std::int32_t{noxmediatypes::kTimeDisplay_Frames};
        if (!audioOnly && IsVideoRate(inRate))
            return FrameRateToTimebaseCode(inRate, GetIsDropFrame());
        return std::int32_t{noxmediatypes::kTimeDisplay_AudioSamplesTimecode};
    };

    const std::string origString(*origText);
    // The argument is evaluated before displayFor runs, so GetIsDropFrame in there already
    // reflects this text.
    const std::int32_t origDisplay = displayFor(ParseTimecodeString(origString, true), origRate);
    const TickTime origTime =
        origRate.IsZero() ? noxmediatypes::kTime_Invalid : TimeOfText(origString, origRate, origDisplay);
    TickTime altTime = noxmediatypes::kTime_Invalid;
    // An empty alternate is not parsed, because ParseTimecodeString would set mDropFrame to false
    // for it and lose what the original timecode said.
    if (!altText->empty() && !altRate.IsZero())
    {
        const std::string altString(*altText);
        altTime = TimeOfText(altString, altRate, displayFor(ParseTimecodeString(altString, false), altRate));
    }

    const Members::WritePtr members(mMembers, "SharedObject/FileImporter::ReadLegacyTimeInfo");
    // The rate that belongs to the fields ParseTimecodeString put into mRawTimecode.
    members->mRawTimecodeFrameRate = origRate;
    if (origTime != noxmediatypes::kTime_Invalid)
        members->mOrigTime = origTime;
    if (altTime != noxmediatypes::kTime_Invalid)
    {
        members->mAltTime = altTime;
        members->mUseAlternateStart = true;
    }
    // Unlike the XMP path, which skips absent names, this overwrites the names and the comment
    // even with empty texts.
    members->mOrigReel = ZEP::MakeString(*origReel);
    members->mAltReel = ZEP::MakeString(*altReel);
    members->mLogComment = ZEP::MakeString(*logComment);
    return result;
}

// Writes only the values that differ, commits the XMP, then updates the members, the saved
// importer state and the UI. When nothing differs, the file is not rewritten and none of the later
// steps run.
noxcore::Result FileImporter::SetTimeInfo(const MF::BinaryData&, const TickTime& inOrigTime, const TickTime& inAltTime,
                                          const UTF16String& inOrigReel, const UTF16String& inAltReel,
                                          const UTF16String& inLogComment, const FrameRate& inFrameRate,
                                          bool inDropFrame)
{
    bool changed = false;
    bool failed = false;
    {
        const RecursiveMutexLock lock(*GetMutex(), "FileImporter::SetTimeInfo");
        SXMPMeta* const xmp = LoadedXMP();
        // An XMP that could not be loaded does not stand for the file's packet: nothing is written over it.
        if (!xmp)
            return noxcore::kResultBusy;

        // The timecode texts and their format are both made from this one display, so they agree
        // with each other.
        const std::int32_t display = FrameRateToTimebaseCode(inFrameRate, inDropFrame);
        const std::string format = noxcore::utility::UTF16to8(GetXMPTimeFormat(display));
        const TDB_TimeRecord timeBase = ConvertFrameRateToTDB(inFrameRate);
        const XMPTimeReader stored(xmp);
        try
        {
            const auto setProperty = [&](const char* inNamespace, const char* inName, const std::string& inText) {
                // An absent property compares as empty, so an empty reel name does not create a
                // property or cause a commit.
                if (stored.Text(inNamespace, inName).value_or(std::string()) == inText)
                    return;
                xmp->SetProperty(inNamespace, inName, inText, kXMP_NoOptions);
                changed = true;
            };
            const auto setTimecode = [&](const char* inTimecode, TickTime inTime) {
                const std::string text = TextOfTime(inTime, inFrameRate, display);
                if (stored.TimeValue(inTimecode).value_or(std::string()) == text)
                    return;
                xmp->SetStructField(kXMP_NS_DM, inTimecode, kXMP_NS_DM, kTimeValue, text, kXMP_NoOptions);
                // Set between the two writes: if writing the format throws, the value already
                // written still gets committed.
                changed = true;
                xmp->SetStructField(kXMP_NS_DM, inTimecode, kXMP_NS_DM, kTimeFormat, format, kXMP_NoOptions);
            };
            setProperty(kXMP_NS_DM, kStartTimeScale, std::to_string(static_cast<std::uint32_t>(timeBase.scale)));
            setProperty(kXMP_NS_DM, kStartTimeSampleSize, std::to_string(timeBase.sampleSize));
            setTimecode(kStartTimecode, inOrigTime);
            setTimecode(kAltTimecode, inAltTime);
            setProperty(kXMP_NS_DM, kTapeName, noxcore::utility::UTF16to8(inOrigReel));
            setProperty(kXMP_NS_DM, kAltTapeName, noxcore::utility::UTF16to8(inAltReel));
            setProperty(kXMP_NS_DM, kLogComment, noxcore::utility::UTF16to8(inLogComment));
        }
        catch (...)
        {
            // What was written before the failure is committed with the rest, but the call did not do its work.
            failed = true;
        }
    }
    if (!changed)
        return failed ? noxcore::kResultBusy : kResultImporterSuccess;

    // The members below are updated whatever the commit answers; its result is returned at the
    // end.
    std::int32_t result = CommitXMPToDisk({}, nullptr, {});
    UTF16String normalizedPath;
    MF::BinaryData settings;
    {
        const Members::WritePtr members(mMembers);
        members->mOrigTime = inOrigTime;
        members->mAltTime = inAltTime;
        members->mOrigReel = inOrigReel;
        members->mAltReel = inAltReel;
        members->mLogComment = inLogComment;
        members->mDropFrame = inDropFrame;
        if (inAltTime != noxmediatypes::kTime_Invalid)
            members->mUseAlternateStart = true;
        // Copied under the same lock, so that the calls below can use the path and settings after
        // it is released.
        normalizedPath = members->mNormalizedPath;
        settings = members->mSettingsData;
    }
    // Has to follow the commit, which can change the file whose media state is computed here.
    SaveImporterStateToMediaAcceleratorDatabase(
        normalizedPath,
        GetImporterStateBaseHash2(normalizedPath, settings, GetInitFrameRate(), GetImporterModule()->GetPath()),
        ComputeMediaState(normalizedPath), noxcore::kResultSuccess);
    ZEP::StationUtils::PostMessageToUIThread(GetStationID(), BE::MediaMetaDataLoggingInfoChangedMessage(), false);
    // A commit that failed keeps its own result. Only a successful one is turned into busy, to
    // show that some values were not written.
    if (failed && noxcore::Succeeded(result))
        result = noxcore::kResultBusy;
    return result;
}

UTF16String FileImporter::GetXMPTimeFormat(std::int32_t inTimeDisplay)
{
    const auto known = std::find_if(kTimeFormats.begin(), kTimeFormats.end(),
                                    [&](const auto& inFormat) { return inFormat.first == inTimeDisplay; });
    // Copies the static text into a string that the caller owns.
    return UTF16String(known == kTimeFormats.end() ? kInvalidTimeFormat : known->second);
}
} // namespace ML
