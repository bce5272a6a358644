/*
 * Converts between tick times and the texts of a time display. LayoutOf reduces a rate and a
 * display to a Layout, and the later steps branch on its form instead of the display. Writing goes
 * from ticks to a frame count, to a Label, to padded digits; reading goes the other way through
 * optionals, and an empty one ends as kTime_Invalid. Sums run in 128-bit integers, and TicksFrom
 * or ClampedTicks brings them back to the tick range. Splitting and padding expect values that are
 * not negative, so the sign is taken off before them.
 */
#include "Foundation/Timecode.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace ZEP
{
using noxmediatypes::FrameRate;
using noxmediatypes::TickTime;
using noxmediatypes::TimeDisplay;
using Wide = __int128;

namespace
{
constexpr std::int64_t kSecondsPerMinute = 60;
constexpr std::int64_t kMinutesPerHour = 60;
constexpr std::int64_t kMillisecondsPerSecond = 1000;
constexpr std::int64_t kFramesPerFoot16mm = 40;
constexpr std::int64_t kFramesPerFoot35mm = 16;
/// Minutes of a drop-frame cycle: every tenth minute keeps all its labels.
constexpr std::int64_t kDropCycleMinutes = 10;
/// Labels dropped each minute for every 30 frames of the nominal rate: 2 at 29.97, 4 at 59.94.
constexpr std::int64_t kDroppedPer30Frames = 2;
/// Digits that one field of a text may have; more cannot be meant and could overflow.
constexpr std::size_t kMaximumFieldDigits = 9;
// A bare frame or feet count has no larger field to carry into, so it may be longer than a label's
// field.
constexpr std::size_t kMaximumFrameDigits = 18;

enum class Form
{
    Timecode,     // hours, minutes, seconds, frames
    Frames,       // a frame count
    FeetFrames,   // feet and frames of film
    Samples,      // hours, minutes, seconds, samples
    Milliseconds, // hours, minutes, seconds, milliseconds
};

/// How one rate and display count and write.
struct Layout
{
    Form form = Form::Timecode;
    // Also the divisor when splitting and the bound of the last field when reading, so it must
    // stay above zero.
    std::int64_t unitsPerSecond = 1; // frames, samples or milliseconds in a second
    // Zero means plain counting; GetString also picks its separator by it.
    std::int64_t dropPerMinute = 0;  // labels skipped at the start of a minute
    // Set for Form::FeetFrames only, the one form that divides by it.
    std::int64_t framesPerFoot = 0;
};

// The floor of 1 protects the divisions that use the result: 0.4 frames a second would round to 0.
std::int64_t NominalFramesPerSecond(FrameRate inRate)
{
    return std::max<std::int64_t>(1, std::llround(inRate.GetFramesPerSecond()));
}

Layout LayoutOf(FrameRate inRate, TimeDisplay inDisplay)
{
    Layout layout;
    layout.unitsPerSecond = NominalFramesPerSecond(inRate);
    switch (inDisplay)
    {
    case noxmediatypes::kTimeDisplay_Frames:
        layout.form = Form::Frames;
        break;
    case noxmediatypes::kTimeDisplay_16mmFeetFrames:
        layout.form = Form::FeetFrames;
        layout.framesPerFoot = kFramesPerFoot16mm;
        break;
    case noxmediatypes::kTimeDisplay_35mmFeetFrames:
        layout.form = Form::FeetFrames;
        layout.framesPerFoot = kFramesPerFoot35mm;
        break;
    case noxmediatypes::kTimeDisplay_AudioSamplesTimecode:
        layout.form = Form::Samples;
        break;
    case noxmediatypes::kTimeDisplay_AudioMsTimecode:
        layout.form = Form::Milliseconds;
        layout.unitsPerSecond = kMillisecondsPerSecond;
        break;
    case noxmediatypes::kTimeDisplay_2997DropTimecode:
    case noxmediatypes::kTimeDisplay_5994DropTimecode:
        // Compares the rate itself, not its rounded count, because a true 30 frames a second keeps
        // pace without dropping. Dividing first gives 60 / 30 * 2 = 4.
        if (inRate == noxmediatypes::kFrameRate_VideoNTSC || inRate == noxmediatypes::kFrameRate_VideoNTSC_HD)
            layout.dropPerMinute = layout.unitsPerSecond / 30 * kDroppedPer30Frames;
        break;
    // Every other display keeps the default Form::Timecode without dropping.
    default:
        break;
    }
    return layout;
}

/// Hours, minutes, seconds and the units within the second.
struct Label
{
    Wide hours = 0;
    Wide minutes = 0;
    Wide seconds = 0;
    Wide units = 0;
};

// Hours do not wrap at 24. At 25 units a second, 90130 units are 3605 seconds and 5 units: 1 hour,
// 0 minutes, 5 seconds, 5 units.
Label SplitUnits(Wide inUnits, std::int64_t inUnitsPerSecond)
{
    Label label;
    label.units = inUnits % inUnitsPerSecond;
    const Wide seconds = inUnits / inUnitsPerSecond;
    label.seconds = seconds % kSecondsPerMinute;
    label.minutes = seconds / kSecondsPerMinute % kMinutesPerHour;
    label.hours = seconds / kSecondsPerMinute / kMinutesPerHour;
    return label;
}

// The inverse of SplitUnits. Fields may be negative or out of range, which IncrementHMSF uses for
// lengths: -1 second and 5 units at 25 give -20.
Wide LabelUnits(const Label& inLabel, std::int64_t inUnitsPerSecond)
{
    return ((inLabel.hours * kMinutesPerHour + inLabel.minutes) * kSecondsPerMinute + inLabel.seconds) *
               inUnitsPerSecond +
           inLabel.units;
}

/// The label of a frame count that is not negative.
Label FrameToLabel(Wide inFrame, const Layout& inLayout)
{
    Wide frame = inFrame;
    if (inLayout.dropPerMinute > 0)
    {
        // At 29.97 a dropping minute has 1800 - 2 = 1798 frames and a ten-minute cycle 18000 - 18
        // = 17982.
        const Wide drop = inLayout.dropPerMinute;
        const Wide perMinute = Wide{kSecondsPerMinute} * inLayout.unitsPerSecond - drop;
        const Wide perCycle =
            Wide{kDropCycleMinutes} * kSecondsPerMinute * inLayout.unitsPerSecond - (kDropCycleMinutes - 1) * drop;
        const Wide cycles = frame / perCycle;
        const Wide within = frame % perCycle;
        // The first minute of a cycle keeps all its labels; each later one skips `drop` of them.
        const Wide laterMinutes = within < drop ? 0 : (within - drop) / perMinute;
        // Adds the skipped labels back so that a plain split gives the right fields. Frame 1799
        // adds nothing and reads 00:00:59;29; frame 1800 has (1800 - 2) / 1798 = 1 later minute,
        // becomes 1802 and reads 00:01:00;02. Frame 17982 is one whole cycle, adds 18 and reads
        // 00:10:00;00.
        frame += (kDropCycleMinutes - 1) * drop * cycles + drop * laterMinutes;
    }
    return SplitUnits(frame, inLayout.unitsPerSecond);
}

/// The frame count of a label whose fields are in range.
Wide LabelToFrame(Label inLabel, const Layout& inLayout)
{
    if (inLayout.dropPerMinute == 0)
        return LabelUnits(inLabel, inLayout.unitsPerSecond);
    // A skipped label stands for the first one that exists in its minute. Without this step
    // 00:01:00;00 would give frame 1798, which already belongs to 00:00:59;28; moved to ;02 it
    // gives 1802 - 2 = 1800.
    const bool droppedMinute = inLabel.minutes % kDropCycleMinutes != 0;
    if (droppedMinute && inLabel.seconds == 0 && inLabel.units < inLayout.dropPerMinute)
        inLabel.units = inLayout.dropPerMinute;
    // Every minute begun has dropped labels except each tenth: 00:10:00;00 gives 18000 - 2 * (10 -
    // 1) = 17982.
    const Wide totalMinutes = inLabel.hours * kMinutesPerHour + inLabel.minutes;
    return LabelUnits(inLabel, inLayout.unitsPerSecond) -
           inLayout.dropPerMinute * (totalMinutes - totalMinutes / kDropCycleMinutes);
}

// Compares before narrowing, since a cast made first could wrap a huge value back into range.
std::optional<TickTime> TicksFrom(Wide inTicks)
{
    if (inTicks < noxmediatypes::kTime_Min.GetTicks() || inTicks > noxmediatypes::kTime_Max.GetTicks())
        return std::nullopt;
    return TickTime(static_cast<std::int64_t>(inTicks));
}

// For IncrementHMSF, which has no result to report a failure with: a move too far stops at the end
// of the range.
TickTime ClampedTicks(Wide inTicks)
{
    return TickTime(static_cast<std::int64_t>(
        std::clamp<Wide>(inTicks, noxmediatypes::kTime_Min.GetTicks(), noxmediatypes::kTime_Max.GetTicks())));
}

// inDigits is a minimum: 7 in two digits is "07", while 123 stays "123". The loop runs at least
// once, so zero still gets a digit.
std::u16string Padded(Wide inValue, std::size_t inDigits)
{
    std::string text;
    do
    {
        text.insert(text.begin(), static_cast<char>('0' + static_cast<int>(inValue % 10)));
        inValue /= 10;
    } while (inValue > 0);
    if (text.size() < inDigits)
        text.insert(0, inDigits - text.size(), '0');
    return noxcore::utility::AsciiToUTF16(text);
}

std::size_t DigitsOf(std::int64_t inValue)
{
    std::size_t digits = 1;
    for (; inValue >= 10; inValue /= 10)
        ++digits;
    return digits;
}

bool IsBlank(char16_t inUnit)
{
    return inUnit == u' ' || inUnit == u'\t' || inUnit == u'\r' || inUnit == u'\n' || inUnit == u'\v' ||
           inUnit == u'\f';
}

// Any mix is accepted in any display, so drop-frame text may also be typed with colons.
bool IsFieldSeparator(char16_t inUnit)
{
    return inUnit == u':' || inUnit == u';' || inUnit == u'.' || inUnit == u',';
}

/// Decimal digits only, at least one, at most inMaximumDigits.
std::optional<Wide> ReadDigits(std::u16string_view inText, std::size_t inMaximumDigits)
{
    // The length check bounds the value before the loop builds it. Refusing empty text also
    // refuses labels such as "1::2" or one that ends in a separator.
    if (inText.empty() || inText.size() > inMaximumDigits)
        return std::nullopt;
    Wide value = 0;
    for (const char16_t unit : inText)
    {
        if (unit < u'0' || unit > u'9')
            return std::nullopt;
        value = value * 10 + (unit - u'0');
    }
    return value;
}

/// Up to four fields, the last of them the units within the second.
std::optional<Label> ReadLabel(std::u16string_view inText, std::int64_t inUnitsPerSecond)
{
    std::array<Wide, 4> fields{};
    std::size_t count = 0;
    std::size_t start = 0;
    // Runs one step past the end, so that the end of the text closes the last field as a separator
    // would.
    for (std::size_t at = 0; at <= inText.size(); ++at)
    {
        if (at < inText.size() && !IsFieldSeparator(inText[at]))
            continue;
        if (count == fields.size())
            return std::nullopt;
        const std::optional<Wide> value = ReadDigits(inText.substr(start, at - start), kMaximumFieldDigits);
        if (!value)
            return std::nullopt;
        fields[count++] = *value;
        start = at + 1;
    }
    Label label;
    Wide* const targets[] = {&label.hours, &label.minutes, &label.seconds, &label.units};
    // Fields are aligned to the right: the two of "10:00" go to targets 2 and 3, seconds and
    // units.
    for (std::size_t i = 0; i < count; ++i)
        *targets[fields.size() - count + i] = fields[i];
    // The limits hold for a leading field too, so "75:00" is refused and not carried into minutes.
    // Hours are bounded only by their digits.
    if (label.units >= inUnitsPerSecond || label.seconds >= kSecondsPerMinute ||
        (count > 2 && label.minutes >= kMinutesPerHour))
        return std::nullopt;
    return label;
}

// The plus is required, with digits on both sides: "12+07" at 16 frames to the foot is 12 * 16 + 7
// = 199.
std::optional<Wide> ReadFeetFrames(std::u16string_view inText, std::int64_t inFramesPerFoot)
{
    const std::size_t plus = inText.find(u'+');
    if (plus == std::u16string_view::npos)
        return std::nullopt;
    const std::optional<Wide> feet = ReadDigits(inText.substr(0, plus), kMaximumFrameDigits);
    const std::optional<Wide> frames = ReadDigits(inText.substr(plus + 1), kMaximumFieldDigits);
    if (!feet || !frames || *frames >= inFramesPerFoot)
        return std::nullopt;
    return *feet * inFramesPerFoot + *frames;
}

// Returns a view into the caller's text, which must outlive it.
std::u16string_view Trimmed(std::u16string_view inText)
{
    while (!inText.empty() && IsBlank(inText.front()))
        inText.remove_prefix(1);
    while (!inText.empty() && IsBlank(inText.back()))
        inText.remove_suffix(1);
    return inText;
}
} // namespace

Timecode::Timecode(FrameRate inRate, TimeDisplay inDisplay) : Timecode(noxmediatypes::kTime_Zero, inRate, inDisplay) {}

Timecode::Timecode(TickTime inTime, FrameRate inRate, TimeDisplay inDisplay)
    : mTime(inTime), mRate(inRate), mDisplay(inDisplay)
{
    // Going to a frame number and back drops the part of a frame. Without a rate there is no frame
    // to find, and the time stays as given.
    if (mTime != noxmediatypes::kTime_Invalid && !mRate.IsZero())
        mTime = TickTime::FromFrames(TickTime::ToFrame64(mTime, mRate), mRate);
}

bool Timecode::IsDropFrame() const
{
    return LayoutOf(mRate, mDisplay).dropPerMinute > 0;
}

UTF16String Timecode::GetString() const
{
    if (mTime == noxmediatypes::kTime_Invalid || mRate.IsZero())
        return {};
    const Layout layout = LayoutOf(mRate, mDisplay);
    const Wide frame = TickTime::ToFrame64(mTime, mRate);
    const bool negative = frame < 0;
    const Wide magnitude = negative ? -frame : frame;
    UTF16String text = negative ? u"-" : u"";

    switch (layout.form)
    {
    case Form::Frames:
        return text + Padded(magnitude, 1);
    case Form::FeetFrames:
        return text + Padded(magnitude / layout.framesPerFoot, 1) + u"+" + Padded(magnitude % layout.framesPerFoot, 2);
    case Form::Timecode:
    case Form::Samples:
    case Form::Milliseconds:
        break;
    }

    Label label;
    // Taken from ticks because a frame need not be a whole number of milliseconds. The
    // multiplication comes first to keep the fraction, and the division cuts it: one frame at 30 a
    // second shows 033.
    if (layout.form == Form::Milliseconds)
    {
        const Wide ticks = negative ? -static_cast<Wide>(mTime.GetTicks()) : static_cast<Wide>(mTime.GetTicks());
        label = SplitUnits(ticks * kMillisecondsPerSecond / noxmediatypes::kTicksPerSecond, kMillisecondsPerSecond);
    }
    else if (layout.form == Form::Samples)
        label = SplitUnits(magnitude, layout.unitsPerSecond);
    else
        label = FrameToLabel(magnitude, layout);

    const char16_t separator = layout.dropPerMinute > 0 ? u';' : u':';
    // Wide enough for the largest unit: 29 takes two digits, 999 three, 47999 five. Timecode keeps
    // two even at rates of ten or less.
    const std::size_t unitDigits = layout.form == Form::Timecode
                                       ? std::max<std::size_t>(2, DigitsOf(layout.unitsPerSecond - 1))
                                       : DigitsOf(layout.unitsPerSecond - 1);
    text += Padded(label.hours, 2) + separator + Padded(label.minutes, 2) + separator + Padded(label.seconds, 2) +
            separator + Padded(label.units, unitDigits);
    return text;
}

void Timecode::IncrementHMSF(std::int32_t inHours, std::int32_t inMinutes, std::int32_t inSeconds,
                             std::int32_t inFrames)
{
    if (mTime == noxmediatypes::kTime_Invalid || mRate.IsZero())
        return;
    const Layout layout = LayoutOf(mRate, mDisplay);
    const Label added{inHours, inMinutes, inSeconds, inFrames};

    // Here inFrames counts milliseconds. The constructor puts the sum back on the start of a
    // frame.
    if (layout.form == Form::Milliseconds)
    {
        const Wide milliseconds = LabelUnits(added, kMillisecondsPerSecond);
        const Wide ticks = mTime.GetTicks() + milliseconds * (noxmediatypes::kTicksPerSecond / kMillisecondsPerSecond);
        *this = Timecode(ClampedTicks(ticks), mRate, mDisplay);
        return;
    }

    const Wide frame = TickTime::ToFrame64(mTime, mRate);
    // Carrying between fields works only for values that are not negative. The two ways differ
    // under drop frame: an hour from zero at 29.97 is 107892 frames by label and 108000 by length.
    const bool moveByLabel = layout.form == Form::Timecode && frame >= 0 && inHours >= 0 && inMinutes >= 0 &&
                             inSeconds >= 0 && inFrames >= 0;
    Wide newFrame = 0;
    if (moveByLabel)
    {
        // Each carry is taken before its field is reduced. At 29.97, 00:00:59;29 plus one frame
        // carries to 00:01:00;00, which LabelToFrame moves on to ;02, frame 1800.
        const Label current = FrameToLabel(frame, layout);
        Wide units = current.units + added.units;
        Wide seconds = current.seconds + added.seconds + units / layout.unitsPerSecond;
        Wide minutes = current.minutes + added.minutes + seconds / kSecondsPerMinute;
        const Wide hours = current.hours + added.hours + minutes / kMinutesPerHour;
        units %= layout.unitsPerSecond;
        seconds %= kSecondsPerMinute;
        minutes %= kMinutesPerHour;
        newFrame = LabelToFrame(Label{hours, minutes, seconds, units}, layout);
    }
    else
        newFrame = frame + LabelUnits(added, layout.unitsPerSecond);

    mTime = ClampedTicks(newFrame * mRate.GetTicksPerFrame());
}

TickTime Timecode::StringToTime(const UTF16String& inText, FrameRate inRate, TimeDisplay inDisplay)
{
    if (inRate.IsZero())
        return noxmediatypes::kTime_Invalid;
    const Layout layout = LayoutOf(inRate, inDisplay);
    std::u16string_view text = Trimmed(inText);
    // One sign is taken, directly before the digits; a second one or a blank after it fails in
    // ReadDigits.
    const bool negative = !text.empty() && text.front() == u'-';
    if (negative)
        text.remove_prefix(1);

    std::optional<Wide> ticks;
    switch (layout.form)
    {
    case Form::Frames:
        if (const std::optional<Wide> frames = ReadDigits(text, kMaximumFrameDigits))
            ticks = *frames * inRate.GetTicksPerFrame();
        break;
    case Form::FeetFrames:
        if (const std::optional<Wide> frames = ReadFeetFrames(text, layout.framesPerFoot))
            ticks = *frames * inRate.GetTicksPerFrame();
        break;
    // Only this form goes through LabelToFrame, as samples and milliseconds never drop labels.
    case Form::Timecode:
        if (const std::optional<Label> label = ReadLabel(text, layout.unitsPerSecond))
            ticks = LabelToFrame(*label, layout) * inRate.GetTicksPerFrame();
        break;
    case Form::Samples:
        if (const std::optional<Label> label = ReadLabel(text, layout.unitsPerSecond))
            ticks = LabelUnits(*label, layout.unitsPerSecond) * inRate.GetTicksPerFrame();
        break;
    // The rate plays no part in this result, which is not moved to the start of a frame.
    case Form::Milliseconds:
        if (const std::optional<Label> label = ReadLabel(text, kMillisecondsPerSecond))
            ticks =
                LabelUnits(*label, kMillisecondsPerSecond) * (noxmediatypes::kTicksPerSecond / kMillisecondsPerSecond);
        break;
    }
    if (!ticks)
        return noxmediatypes::kTime_Invalid;
    // The range is checked with the sign back on, against the end that applies.
    return TicksFrom(negative ? -*ticks : *ticks).value_or(noxmediatypes::kTime_Invalid);
}
} // namespace ZEP
