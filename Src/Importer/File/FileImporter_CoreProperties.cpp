// What the importer knows of the media (frame size, pixel aspect ratio, field order, alpha, pulldown, rates, audio
// sample and channel types) and what an editor logged, in the opened file's XMP; the logged values read back; a
// creation date for files without one.
#include "ML/Inc/Importer/FileImporter.h"

#include "AudioRenderer/AudioSource.h"
#include "BackEnd/VideoSource.h"
#include "Core/GeneralResults.h"
#include "Importer/Metadata/CoreProperties.h"
#include "ML/Inc/Importer/ImporterResults.h"
#include "MediaFramework/MediaType.h"
#include "XMP/XMPNamespaces.h"
#include "XMP/XMPUtils.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <optional>
#include <utility>

namespace ML
{
namespace
{
using noxcore::threads::RecursiveMutexLock;
using noxcore::utility::UTF16to8;
using noxcore::utility::UTF8to16;
using Legacy = LegacyLocalizedValues::Property;

// Carries facts between the stream sources, the logged capture values and the XMP object in
// memory. Tables and small converters turn codes and tick durations into text, and PropertyWriter
// decides whether a text replaces the stored one. SetCoreXMPProperties and SetCaptureXMPProperties
// change only the XMP in memory and report whether they did. InjectMetadata and
// UpdateXMPMetadataFromMedia register the namespaces, call them and then queue the commit. The
// methods that touch the XMP lock the importer's recursive mutex, so these nested calls can lock
// it again.
constexpr char kPixelUnit[] = "pixel";
constexpr char kWidthField[] = "w";
constexpr char kHeightField[] = "h";
constexpr char kUnitField[] = "unit";
constexpr char kDefaultLanguage[] = "x-default";
/// How far a logged frame rate may be from the stored one and still count as the same.
constexpr double kFrameRateTolerance = 0.0001;
/// The year that the C calendar's year field counts from.
constexpr int kCalendarYearBase = 1900;

// A field type outside this table becomes an empty text, which PropertyWriter refuses, so the
// stored field order then stays as it is.
constexpr std::array<std::pair<noxmediatypes::FieldType, const char16_t*>, 3> kFieldOrders{{
    {noxmediatypes::kFieldType_Progressive, u"Progressive"},
    {noxmediatypes::kFieldType_UpperFirst, u"Upper"},
    {noxmediatypes::kFieldType_LowerFirst, u"Lower"},
}};
// Two modes share the text "none", so a stored text cannot always be turned back into one mode.
constexpr std::array<std::pair<noxmediatypes::AlphaChannel, const char16_t*>, 4> kAlphaModes{{
    {noxmediatypes::kAlphaChannel_None, u"none"},
    {noxmediatypes::kAlphaChannel_Straight, u"straight"},
    {noxmediatypes::kAlphaChannel_Premultiplied, u"pre-multiplied"},
    {noxmediatypes::kAlphaChannel_Ignore, u"none"},
}};
/// Pulldown cadences 1 to 10.
constexpr std::array<const char16_t*, 10> kPullDowns{u"WSSWW", u"SSWWW", u"SWWWS", u"WWWSS", u"WWSSW",
                                                     u"WWWSW", u"WWSWW", u"WSWWW", u"SWWWW", u"WWWWS"};
/// Audio sample types 1 to 14.
constexpr std::array<const char16_t*, 14> kSampleTypes{u"8Int",    u"8Int",       u"16Int",  u"24Int",  u"32Int",
                                                       u"32Float", u"Compressed", u"Packed", u"Other",  u"Other",
                                                       u"16Int",   u"24Int",      u"32Int",  u"32Float"};
// Keyed by the number of channels, not by the stream's channel type. Counts without a row, such as
// 4 or 32, end up as "Other".
constexpr std::array<std::pair<std::uint32_t, const char16_t*>, 5> kChannelTypes{{
    {1, u"Mono"},
    {2, u"Stereo"},
    {6, u"5.1"},
    {8, u"7.1"},
    {16, u"16 Channel"},
}};
/// Channels of the audio stream's channel types 0 to 5.
constexpr std::array<std::uint32_t, 6> kChannelCounts{1, 2, 6, 32, 4, 8};

// The first matching row wins; a code without a row gets inOther, so each caller chooses between
// an empty text, which is not written, and a visible fallback.
template <class Code, std::size_t N>
UTF16String Lookup(const std::array<std::pair<Code, const char16_t*>, N>& inTable, Code inCode, const char16_t* inOther)
{
    for (const auto& [code, text] : inTable)
        if (code == inCode)
            return text;
    return inOther;
}

// A type past the end of the table gives 0 channels. No row of kChannelTypes has that count, so
// such a type is reported as "Other".
std::uint32_t ChannelCountOf(std::uint32_t inChannelType)
{
    return inChannelType < kChannelCounts.size() ? kChannelCounts[inChannelType] : 0;
}

/// Samples a second of a duration in ticks; 0 without one.
std::int64_t RateOf(const noxmediatypes::FrameRate& inRate)
{
    // The test for zero and negative durations must come before the division. The division is
    // between integers, so a rate that is not whole loses its fraction.
    return inRate.IsZero() || inRate.GetTicksPerFrame() <= 0
               ? 0
               : noxmediatypes::kTicksPerSecond / inRate.GetTicksPerFrame();
}

double FramesPerSecondOf(const noxmediatypes::FrameRate& inRate)
{
    return inRate.IsZero() || inRate.GetTicksPerFrame() <= 0
               ? 0.0
               : static_cast<double>(noxmediatypes::kTicksPerSecond) / static_cast<double>(inRate.GetTicksPerFrame());
}

bool AllDigits(std::string_view inText)
{
    // The empty text needs its own test, since a search in it finds no wrong character either. A
    // sign, a space or a decimal point fails, so "48000" passes and "48000 Hz" does not.
    return !inText.empty() && inText.find_first_not_of("0123456789") == std::string_view::npos;
}

/// What a stored value may be and still be replaced although the caller asked to keep values.
enum class StoredValueTest
{
    // A stored value stays unless it is recognised as a text of an earlier version.
    KeptWhenPresent,
    // A stored text with anything but digits also gives way. The audio sample rate uses this,
    // because only a plain number is a usable value there.
    NotAllDigitsIsAbsent,
};

/// Writes one simple property of the importer's XMP by the common rule: only a new text that is not empty and
/// differs from the stored one (absent reads as empty) is written; unless inOverwrite, a stored value is kept
/// as well, when it is there and is no text of an earlier version.
class PropertyWriter
{
public:
    // Keeps a reference to the XMP object, which must outlive the writer. Both users create the
    // writer on the stack while they hold the importer's lock.
    PropertyWriter(SXMPMeta& ioXMP, bool inOverwrite) : mXMP(ioXMP), mOverwrite(inOverwrite) {}

    // Returns true only when the property was set, so callers can gather the results into one flag
    // that tells whether a commit is worthwhile.
    bool Write(const char* inNamespace, const std::string& inPath, const UTF16String& inValue,
               std::optional<Legacy> inLegacy = std::nullopt, StoredValueTest inTest = StoredValueTest::KeptWhenPresent)
    {
        const std::string value = UTF16to8(inValue);
        std::string stored;
        const bool present = mXMP.GetProperty(inNamespace, inPath, &stored, nullptr);
        // Comes before the overwrite rule, so an equal text does not count as a change even when
        // overwriting, and an empty value cannot erase a stored one.
        if (value.empty() || value == stored)
            return false;
        // Without overwriting, a stored "48000" survives a new "44100" under either test. A stored
        // "48 kHz" is replaced under NotAllDigitsIsAbsent, but kept under KeptWhenPresent unless
        // it is a legacy text of the property that the caller named.
        const bool countsAsAbsent = !present || (inLegacy && LegacyLocalizedValues::IsLegacy(*inLegacy, stored)) ||
                                    (inTest == StoredValueTest::NotAllDigitsIsAbsent && !AllDigits(stored));
        if (!mOverwrite && !countsAsAbsent)
            return false;
        mXMP.SetProperty(inNamespace, inPath, value);
        return true;
    }

private:
    SXMPMeta& mXMP;
    bool mOverwrite;
};

std::string FrameSizeField(const char* inField)
{
    // Width, height and unit are fields of one structure. The composed path lets PropertyWriter
    // handle each of them like a simple property.
    std::string path;
    SXMPUtils::ComposeStructFieldPath(kXMP_NS_DM, FileImporter::kVideoFrameSize, kXMP_NS_XMP_Dimensions, inField,
                                      &path);
    return path;
}

UTF16String Decimal(std::int64_t inValue)
{
    return UTF8to16(std::to_string(inValue));
}

/// Registers the namespaces of the properties written here under the prefixes that the files expect.
void RegisterPropertyNamespaces()
{
    // The null last argument means that the prefix actually assigned is not asked for. A namespace
    // that is already registered keeps its prefix, so both entry points can call this every time.
    SXMPMeta::RegisterNamespace(kXMP_NS_DM, FileImporter::kXMP_NS_DM_Prefix, nullptr);
    SXMPMeta::RegisterNamespace(kXMP_NS_XMP_Dimensions, FileImporter::kXMP_NS_XMP_Prefix, nullptr);
    SXMPMeta::RegisterNamespace(kXMP_NS_DC, FileImporter::kXMP_NS_DC_Prefix, nullptr);
}

/// A stored text replaces an out-value only when it is not empty.
void ReadText(const std::string& inStored, UTF16String& ioOut)
{
    if (!inStored.empty())
        ioOut = UTF8to16(inStored);
}

/// "HH:MM:SSZ" of a time of day, worked out in hours, then minutes, then seconds, as files written before expect.
std::string TimeOfDayText(noxmediatypes::TickTime inTimeOfDay)
{
    // Integer division drops the part of a second that is left over.
    const std::int64_t seconds = inTimeOfDay.GetTicks() / noxmediatypes::kTicksPerSecond;
    // The added half second keeps the truncations below from landing one second short through
    // floating-point rounding. For 3661 seconds, hours is about 1.01708, minutes 1.025 and
    // secondsPart 1.5, which gives "01:01:01Z".
    const double hours = (static_cast<double>(seconds) + 0.5) / 3600.0;
    const double minutes = 60.0 * (hours - std::floor(hours));
    const double secondsPart = 60.0 * (minutes - std::floor(minutes));
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02dZ", static_cast<int>(hours), static_cast<int>(minutes),
                  static_cast<int>(secondsPart));
    return text;
}
} // namespace

UTF16String FileImporter::GetXMPFieldOrder(noxmediatypes::FieldType inFieldType)
{
    return Lookup(kFieldOrders, inFieldType, u"");
}

UTF16String FileImporter::GetXMPAlphaMode(noxmediatypes::AlphaChannel inAlpha)
{
    return Lookup(kAlphaModes, inAlpha, u"");
}

UTF16String FileImporter::GetXMPPullDown(std::int32_t inCadence)
{
    // Cadences count from 1 and the array from 0: cadence 1 reads entry 0, "WSSWW", and cadence 10
    // reads entry 9, "WWWWS". Cadences 0 and 11 give "Unknown", which is not empty and so could be
    // written.
    return inCadence >= 1 && inCadence <= static_cast<std::int32_t>(kPullDowns.size()) ? kPullDowns[inCadence - 1]
                                                                                       : u"Unknown";
}

UTF16String FileImporter::GetXMPAudioSampleType(std::uint32_t inSampleType)
{
    // The lower bound matters because the type is unsigned: 0 - 1 would wrap to a huge index. Type
    // 7 reads entry 6, "Compressed".
    return inSampleType >= 1 && inSampleType <= kSampleTypes.size() ? kSampleTypes[inSampleType - 1] : u"Other";
}

UTF16String FileImporter::GetXMPAudioChannelType(std::uint32_t inChannelCount)
{
    return Lookup(kChannelTypes, inChannelCount, u"Other");
}

void FileImporter::InitializeStatics()
{
    LegacyLocalizedValues::Build();
}

// Looks only at the first video and the first audio stream. With inOverwrite false it fills gaps
// and replaces outdated texts; with true the media's values win over stored ones. Committing is
// left to the caller.
bool FileImporter::SetCoreXMPProperties(bool inOverwrite)
{
    // Keeps the importer alive for the whole call. It is declared before the lock, so it is
    // destroyed after it, and the mutex is released before this reference is let go.
    const ZEP::InterfaceRef<FileImporter> self(this);
    const RecursiveMutexLock lock(*GetMutex(), "FileImporter::SetCoreXMPProperties");
    // Null when the importer holds no packet loaded from the file; then nothing is written and the
    // result is false.
    SXMPMeta* const xmp = LoadedXMP();
    if (xmp == nullptr)
        return false;
    PropertyWriter writer(*xmp, inOverwrite);
    bool changed = false;

    if (GetStreamCount(MF::kMediaType_Video) != 0)
        if (const ZEP::InterfaceRef<BE::IVideoSource> video(GetStreams(MF::kMediaType_Video, 0)); video)
        {
            MF::VideoFrameRect rect{};
            video->GetFrameRect(rect);
            // Both results are stored before they are combined. Writing the two calls directly
            // into one || would skip the height whenever the width had changed.
            const bool width = writer.Write(kXMP_NS_DM, FrameSizeField(kWidthField), Decimal(rect.Width()));
            const bool height = writer.Write(kXMP_NS_DM, FrameSizeField(kHeightField), Decimal(rect.Height()));
            // The unit goes with a size that was just written, so it is set without PropertyWriter
            // and replaces a stored unit even when inOverwrite is false.
            if (width || height)
                xmp->SetProperty(kXMP_NS_DM, FrameSizeField(kUnitField), kPixelUnit);
            changed |= width || height;
            // An uncertain ratio is left out, so it cannot replace or pre-empt a stored value.
            // Field order and alpha below follow the same rule.
            if (!video->IsPixelAspectRatioUncertain())
            {
                noxmediatypes::PixelAspectRatio ratio;
                video->GetPixelAspectRatio(ratio);
                // Stored as a fraction, for example "10/11". The |= runs Write whatever the flag
                // already holds, so one change does not stop the later properties.
                changed |= writer.Write(kXMP_NS_DM, kPixelAspectRatio,
                                        Decimal(ratio.GetNumerator()) + u"/" + Decimal(ratio.GetDenominator()));
            }
            if (!video->IsFieldTypeUncertain())
                changed |= writer.Write(kXMP_NS_DM, kVideoFieldOrder, GetXMPFieldOrder(video->GetFieldType()),
                                        Legacy::FieldOrder);
            if (!video->IsAlphaInfoUncertain())
                changed |= writer.Write(kXMP_NS_DM, kVideoAlphaMode, GetXMPAlphaMode(video->GetFrameAlphaType()),
                                        Legacy::AlphaMode);
            // Cadence 0 is excluded here because GetXMPPullDown would turn it into "Unknown" and
            // that text would be stored.
            if (video->CanRemovePulldown() && video->GetPulldownCadence() != 0)
                changed |= writer.Write(kXMP_NS_DM, kPullDown, GetXMPPullDown(video->GetPulldownCadence()));
        }

    if (GetStreamCount(MF::kMediaType_Audio) != 0)
        if (const ZEP::InterfaceRef<AR::IAudioSource> audio(GetStreams(MF::kMediaType_Audio, 0)); audio)
        {
            noxmediatypes::FrameRate rate;
            audio->GetFrameRate(rate);
            // The audio source's frame duration is the length of one sample, so RateOf turns it
            // into samples per second.
            changed |= writer.Write(kXMP_NS_DM, kAudioSampleRate, Decimal(RateOf(rate)), std::nullopt,
                                    StoredValueTest::NotAllDigitsIsAbsent);
            changed |= writer.Write(kXMP_NS_DM, kAudioSampleType, GetXMPAudioSampleType(audio->GetSampleType()),
                                    Legacy::SampleType);
            // Translated in two steps, from type to count and from count to text: type 2 means 6
            // channels, which reads "5.1".
            changed |=
                writer.Write(kXMP_NS_DM, kAudioChannelType,
                             GetXMPAudioChannelType(ChannelCountOf(audio->GetChannelType())), Legacy::ChannelType);
        }
    return changed;
}

// Logged values replace stored ones, while empty ones leave the stored text alone. inLoggingInfo
// is required; inCaptureSettings may be null, and then the two compressor names are not touched.
bool FileImporter::SetCaptureXMPProperties(const ZEP::InterfaceRef<BE::IClipLoggingInfo>& inLoggingInfo,
                                           const ZEP::InterfaceRef<BE::ICaptureSettings>& inCaptureSettings)
{
    const RecursiveMutexLock lock(*GetMutex(), "FileImporter::SetCaptureXMPProperties");
    SXMPMeta* const xmp = LoadedXMP();
    // Dereferenced before the test of xmp, so a missing logging object throws whether or not the
    // XMP could be loaded.
    BE::IClipLoggingInfo& logging = *inLoggingInfo; // throws ZEP::NullInterfaceException without one
    if (xmp == nullptr)
        return false;
    PropertyWriter writer(*xmp, true);
    bool changed = false;

    const double framesPerSecond = FramesPerSecondOf(logging.GetFrameRate());
    double storedRate = 0.0;
    try
    {
        // The tolerance absorbs rounding in the stored text: 29.97 against 29.97003 differs by
        // 0.00003 and stays, while 30 against 29.97 differs by 0.03 and is replaced. Text that is
        // not a number makes the read throw.
        if (!xmp->GetProperty_Float(kXMP_NS_DM, kVideoFrameRate, &storedRate, nullptr) ||
            std::fabs(storedRate - framesPerSecond) > kFrameRateTolerance)
        {
            xmp->SetProperty_Float(kXMP_NS_DM, kVideoFrameRate, framesPerSecond);
            changed = true;
        }
    }
    catch (const XMP_Error&)
    {
        // A stored text that is not a number differs from every rate; were it left to throw, nothing that the
        // editor logged would ever reach the file.
        xmp->SetProperty_Float(kXMP_NS_DM, kVideoFrameRate, framesPerSecond, kXMP_DeleteExisting);
        changed = true;
    }

    const std::string description = UTF16to8(logging.GetDescription());
    std::string storedDescription;
    xmp->GetLocalizedText(kXMP_NS_DC, kDescription, "", kDefaultLanguage, nullptr, &storedDescription, nullptr);
    // The description is a text with language alternatives, which PropertyWriter cannot write. The
    // same rule is therefore repeated here for the default language: empty or equal text changes
    // nothing.
    if (!description.empty() && description != storedDescription)
    {
        xmp->SetLocalizedText(kXMP_NS_DC, kDescription, "", kDefaultLanguage, description);
        changed = true;
    }
    changed |= writer.Write(kXMP_NS_DM, kAltTapeName, logging.GetAltTapeName());
    changed |= writer.Write(kXMP_NS_DM, kScene, logging.GetScene());
    changed |= writer.Write(kXMP_NS_DM, kShotName, logging.GetShotName());

    const std::time_t shotSeconds = logging.GetShotDate();
    std::tm broken{};
    // The conversion fails when the year does not fit the calendar structure. Only the shot date
    // is skipped then; the remaining properties are still written.
    if (gmtime_r(&shotSeconds, &broken) != nullptr)
    {
        XMP_DateTime shotDate;
        // The C calendar counts years from 1900 and months from 0, while XMP uses the full year
        // and months from 1: 120 and 4 become 2020 and 5.
        shotDate.year = broken.tm_year + kCalendarYearBase;
        shotDate.month = broken.tm_mon + 1;
        shotDate.day = broken.tm_mday;
        shotDate.hour = broken.tm_hour;
        shotDate.minute = broken.tm_min;
        shotDate.second = broken.tm_sec;
        shotDate.hasDate = !(shotDate.year == kCalendarYearBase && shotDate.month == 1 && shotDate.day == 0);
        // A time of exactly midnight counts as no time, so the converted text then holds the date
        // alone.
        shotDate.hasTime = shotDate.hour != 0 || shotDate.minute != 0 || shotDate.second != 0;
        std::string shotText;
        SXMPUtils::ConvertFromDate(shotDate, &shotText);
        changed |= writer.Write(kXMP_NS_DM, kShotDate, UTF8to16(shotText));
    }
    changed |= writer.Write(kXMP_NS_DM, kLogComment, logging.GetLogComment());
    if (inCaptureSettings)
    {
        changed |= writer.Write(kXMP_NS_DM, kVideoCompressor, inCaptureSettings->GetVideoCompressor());
        changed |= writer.Write(kXMP_NS_DM, kAudioCompressor, inCaptureSettings->GetAudioCompressor());
    }
    return changed;
}

noxcore::Result FileImporter::InjectMetadata(ZEP::InterfaceRef<BE::IClipLoggingInfo> inLoggingInfo,
                                             ZEP::InterfaceRef<BE::ICaptureSettings> inCaptureSettings)
{
    // Held over both updates and the commit, so no other holder of the mutex can change the XMP
    // between them.
    const RecursiveMutexLock lock(*GetMutex(), "FileImporter::InjectMetadata");
    RegisterPropertyNamespaces();
    // Throws when there is no logging object, which leaves this method before anything is
    // committed.
    SetCaptureXMPProperties(inLoggingInfo, inCaptureSettings);
    SetCoreXMPProperties(true);
    // Queued whatever changed: the application asks for the file to hold what it logged. (The caller's reference
    // keeps the importer alive through the reference that SetCoreXMPProperties holds and lets go.)
    return CommitXMPToDisk({}, nullptr, {}); // NOLINT(clang-analyzer-cplusplus.NewDelete)
}

noxcore::Result FileImporter::UpdateXMPMetadataFromMedia(bool inCommit)
{
    // Only the commit below assigns another value. When the commit is not needed, or an exception
    // ends the work, the caller receives success.
    noxcore::Result result = kResultImporterSuccess;
    try
    {
        const RecursiveMutexLock lock(*GetMutex(), "FileImporter::UpdateXMPMetadataFromMedia");
        RegisterPropertyNamespaces();
        // Passing false protects values that are already in the file; only missing or outdated
        // ones are filled in from the media.
        bool changed = SetCoreXMPProperties(false);

        if (GetStreamCount(MF::kMediaType_Video) != 0) // NOLINT(clang-analyzer-cplusplus.NewDelete): as above
        {
            const ZEP::InterfaceRef<BE::IVideoSource> video(GetStreams(MF::kMediaType_Video, 0));
            noxmediatypes::FrameRate rate;
            if (video)
                video->GetFrameRate(rate);
            const double framesPerSecond = FramesPerSecondOf(rate);
            if (SXMPMeta* const xmp = LoadedXMP(); xmp != nullptr)
            {
                double stored = 0.0;
                try
                {
                    if (!xmp->GetProperty_Float(kXMP_NS_DM, kVideoFrameRate, &stored, nullptr))
                    {
                        xmp->SetProperty_Float(kXMP_NS_DM, kVideoFrameRate, framesPerSecond);
                        changed = true;
                    }
                }
                catch (const XMP_Error&)
                {
                    // A stored text that is not a number is replaced; a readable number stays as it is.
                    xmp->SetProperty_Float(kXMP_NS_DM, kVideoFrameRate, framesPerSecond, kXMP_DeleteExisting);
                    changed = true;
                }
            }
        }

        // Testing for write access first keeps a file that cannot be written from turning into a
        // busy result, which CommitXMPToDisk would return. The empty packet makes it serialize the
        // importer's own XMP.
        if (inCommit && changed && CanWriteXMPToFile())
            result = CommitXMPToDisk({}, nullptr, {});
    }
    catch (...)
    {
    }
    return result;
}

// Text outputs keep what the caller passed when the property is absent or empty, so callers can
// preset defaults. The result is success even when no XMP is loaded or a value cannot be read.
noxcore::Result FileImporter::GetXMPCaptureProperties(UTF16String& outTapeName, UTF16String& outTitle,
                                                      UTF16String& outDescription, UTF16String& outScene,
                                                      UTF16String& outShotName, UTF16String& outLogComment,
                                                      UTF16String& outComment, UTF16String& outClient,
                                                      std::time_t& outShotDate, bool& outGood,
                                                      UTF16String& outIdentifier)
{
    const RecursiveMutexLock lock(*GetMutex(), "FileImporter::GetXMPCaptureProperties");
    const SXMPMeta* const xmp = LoadedXMP();
    if (xmp == nullptr)
        return kResultImporterSuccess;
    // A value that cannot be read ends the reading there; the later outputs stay as the caller passed them.
    try
    {
        // Shared by both lambdas below, which return a reference to it. Each result must be used
        // before the next call, because that call overwrites it.
        std::string text;
        const auto simple = [&](const char* inNamespace, const char* inName) -> const std::string& {
            // Without clearing, an absent property would leave the text of the one read before,
            // which would then be taken for this one's value.
            text.clear();
            xmp->GetProperty(inNamespace, inName, &text, nullptr);
            return text;
        };
        const auto localized = [&](const char* inName) -> const std::string& {
            text.clear();
            xmp->GetLocalizedText(kXMP_NS_DC, inName, "", kDefaultLanguage, nullptr, &text, nullptr);
            return text;
        };
        // Read from kTapeName, not from kAltTapeName, the property that SetCaptureXMPProperties
        // fills.
        ReadText(simple(kXMP_NS_DM, kTapeName), outTapeName);
        ReadText(localized(kTitle), outTitle);
        ReadText(localized(kDescription), outDescription);
        ReadText(simple(kXMP_NS_DM, kScene), outScene);
        ReadText(simple(kXMP_NS_DM, kShotName), outShotName);
        ReadText(simple(kXMP_NS_DM, kLogComment), outLogComment);
        ReadText(simple(kXMP_NS_DM, kComment), outComment);
        ReadText(simple(kXMP_NS_DM, kClient), outClient);

        if (const std::string& shotText = simple(kXMP_NS_DM, kShotDate); !shotText.empty())
        {
            XMP_DateTime shotDate;
            // Malformed date text throws here, which leaves the shot date, the good flag and the
            // identifier as the caller passed them.
            SXMPUtils::ConvertToDate(shotText, &shotDate);
            std::tm broken{};
            // Reverses the offsets used when the date was written: 2020 and 5 become 120 and 4.
            broken.tm_year = shotDate.year - kCalendarYearBase;
            broken.tm_mon = shotDate.month - 1;
            broken.tm_mday = shotDate.day;
            broken.tm_hour = shotDate.hour;
            broken.tm_min = shotDate.minute;
            broken.tm_sec = shotDate.second;
            broken.tm_isdst = 0;
            outShotDate = std::mktime(&broken);
        }

        // Unlike the texts, this output does not keep the caller's value when the property is
        // absent: it becomes false.
        bool good = false;
        xmp->GetProperty_Bool(kXMP_NS_DM, kGood, &good, nullptr);
        outGood = good;
        ReadText(simple(kXMP_NS_DC, kIdentifier), outIdentifier);
    }
    catch (const XMP_Error&)
    {
    }
    return kResultImporterSuccess;
}

// Replaces a stored creation date without asking PropertyWriter, and changes only the XMP in
// memory; nothing is queued for the file here.
void FileImporter::SetXMPMediaCreationDate(std::time_t inDate, noxmediatypes::TickTime inTimeOfDay)
{
    std::tm local{};
    char datePart[32] = {};
    if (localtime_r(&inDate, &local) != nullptr)
        std::strftime(datePart, sizeof datePart, "%Y-%m-%dT", &local);
    const std::string createDate = datePart + TimeOfDayText(inTimeOfDay);

    const RecursiveMutexLock lock(*GetMutex(), "FileImporter::SetXMPMediaCreationDate");
    if (SXMPMeta* const xmp = LoadedXMP(); xmp != nullptr)
        xmp->SetProperty(kXMP_NS_XMP, kCreateDate, createDate);
}
} // namespace ML
