/*
 * Parses a TTML document with Expat into one list of captions. The parser callbacks keep a stack
 * of open elements: a start tag pushes a copy of its parent's times, style and region with its own
 * changes laid over, and an end tag pops it. Text gathers in the paragraph being built, and that
 * paragraph's end places it and appends a caption. Style references are resolved when an element
 * opens and regions when a paragraph ends, so a definition has no effect on what was finished
 * before it. ReadTtml hands over results once the whole document has parsed.
 */
#include "Captioning/TtmlReader.h"

#include <expat.h>

#include <algorithm>
#include <charconv>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace noxcaptioning::detail
{
namespace
{
using noxmediatypes::kTicksPerSecond;
using noxmediatypes::TickTime;

// Expat joins a namespace and a local name with this separator.
constexpr char kNameSeparator = ' ';
// Names are compared with these whole strings: an element from another namespace counts as Other,
// and an attribute from one is not read.
constexpr std::string_view kTtmlNamespace = "http://www.w3.org/ns/ttml";
constexpr std::string_view kParameterNamespace = "http://www.w3.org/ns/ttml#parameter";
constexpr std::string_view kStylingNamespace = "http://www.w3.org/ns/ttml#styling";
constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";

/// Bytes handed to the parser at a time, between two looks at the progress callbacks.
constexpr std::size_t kParseChunkBytes = 64 * 1024;

/// The caption area is the central 80 percent of the picture; TTML places regions on the whole picture.
constexpr double kSafeMargin = 0.1;
constexpr double kSafeExtent = 0.8;

// Rates from the root element; a default stands where an attribute is absent or unreadable. Every
// field stays at least 1, because ReadTimingParameters takes over positive values only, and the
// time conversions divide by the two rates and the numerator.
struct TimingParameters
{
    std::int64_t frameRate = 30;
    std::int64_t multiplierNumerator = 1;
    std::int64_t multiplierDenominator = 1;
    std::int64_t tickRate = 1;
};

// Reads a whole number of 1 to 15 characters. That limit keeps later sums in range: the largest
// hour count times 3600 is about 3.6 * 10^18, which still fits 64 bits. from_chars accepts a minus
// sign and stops quietly at the first other character, hence the tests on the sign and on the end.
std::optional<std::int64_t> ParseDigits(std::string_view inText)
{
    std::int64_t value = 0;
    if (inText.empty() || inText.size() > 15)
        return std::nullopt;
    const auto [end, error] = std::from_chars(inText.data(), inText.data() + inText.size(), value);
    if (error != std::errc() || end != inText.data() + inText.size() || value < 0)
        return std::nullopt;
    return value;
}

/// The sum held within the tick range: a document's times may be as large as their digits allow.
std::int64_t AddTicks(std::int64_t inLeft, std::int64_t inRight)
{
    std::int64_t sum = 0;
    // A sum can overflow only when both terms have the same sign, so the right one tells which end
    // of the range was passed.
    if (__builtin_add_overflow(inLeft, inRight, &sum))
        return inRight > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return sum;
}

/// "12" or "12.345" seconds, in ticks; exact to the microsecond (a tick is a whole fraction of it).
std::optional<std::int64_t> ParseSecondsInTicks(std::string_view inText, std::int64_t inTicksPerUnit)
{
    // Without a point, find gives npos and substr(0, npos) is the whole text.
    const std::size_t point = inText.find('.');
    const auto whole = ParseDigits(inText.substr(0, point));
    if (!whole)
        return std::nullopt;
    std::int64_t ticks = noxmediatypes::MultiplyDivide(*whole, inTicksPerUnit, 1);
    if (point == std::string_view::npos)
        return ticks;
    std::string_view fraction = inText.substr(point + 1);
    // Nine digits are kept, well within what ParseDigits takes. "12.345" gives digits 345 and
    // scale 1000, so 345/1000 of a unit is added to 12 units. "12." is unreadable, because the
    // fraction is empty.
    fraction = fraction.substr(0, std::min<std::size_t>(fraction.size(), 9));
    const auto digits = ParseDigits(fraction);
    if (!digits)
        return std::nullopt;
    std::int64_t scale = 1;
    for (std::size_t i = 0; i < fraction.size(); ++i)
        scale *= 10;
    return AddTicks(ticks, noxmediatypes::MultiplyDivide(*digits, inTicksPerUnit, scale));
}

// Divides last, so rounding down happens once: at frame rate 30 and multiplier 1000/1001, 30
// frames last 30 * 1001 / (30 * 1000) = 1.001 seconds.
std::int64_t FramesInTicks(std::int64_t inFrames, const TimingParameters& inTiming)
{
    // One frame lasts multiplierDenominator / (frameRate * multiplierNumerator) seconds. The terms come from the
    // document, so the products are taken in 128 bits, and a time beyond the tick range is held at its end.
    using Int128 = __int128;
    const Int128 divisor = Int128{inTiming.frameRate} * inTiming.multiplierNumerator;
    if (divisor <= 0)
        return 0;
    Int128 product = 0;
    if (__builtin_mul_overflow(Int128{kTicksPerSecond} * inTiming.multiplierDenominator, Int128{inFrames}, &product))
        return std::numeric_limits<std::int64_t>::max();
    const Int128 ticks = product / divisor;
    return ticks > std::numeric_limits<std::int64_t>::max() ? std::numeric_limits<std::int64_t>::max()
                                                            : static_cast<std::int64_t>(ticks);
}

/// A clock time or an offset time, in ticks.
std::optional<std::int64_t> ParseTimeExpression(std::string_view inText, const TimingParameters& inTiming)
{
    // XML parsing has already turned literal tabs and line breaks in an attribute into spaces, so
    // spaces are all that is trimmed.
    while (!inText.empty() && inText.front() == ' ')
        inText.remove_prefix(1);
    while (!inText.empty() && inText.back() == ' ')
        inText.remove_suffix(1);
    if (inText.find(':') != std::string_view::npos)
    {
        // hours ":" minutes ":" seconds, then a fraction or ":" frames.
        std::vector<std::string_view> parts;
        for (std::size_t start = 0;;)
        {
            // On the last part colon is npos, and the huge length that npos - start gives makes
            // substr run to the end of the text.
            const std::size_t colon = inText.find(':', start);
            parts.push_back(inText.substr(start, colon - start));
            if (colon == std::string_view::npos)
                break;
            start = colon + 1;
        }
        if (parts.size() != 3 && parts.size() != 4)
            return std::nullopt;
        const auto hours = ParseDigits(parts[0]);
        const auto minutes = ParseDigits(parts[1]);
        // With frames, the seconds are whole.
        const bool withFrames = parts.size() == 4;
        const auto seconds = withFrames && parts[2].find('.') != std::string_view::npos
                                 ? std::nullopt
                                 : ParseSecondsInTicks(parts[2], kTicksPerSecond);
        if (!hours || !minutes || !seconds || *minutes > 59)
            return std::nullopt;
        // "01:02:03:15" at 30 frames a second: 1 * 3600 + 2 * 60 = 3720 seconds, plus 3 from the
        // seconds part, plus 15 frames or half a second below, makes 3723.5 seconds.
        std::int64_t ticks =
            AddTicks(noxmediatypes::MultiplyDivide(*hours * 3600 + *minutes * 60, kTicksPerSecond, 1), *seconds);
        if (parts.size() == 4)
        {
            const std::string_view framePart = parts[3].substr(0, parts[3].find('.')); // sub-frames are dropped
            const auto frames = ParseDigits(framePart);
            if (!frames)
                return std::nullopt;
            ticks = AddTicks(ticks, FramesInTicks(*frames, inTiming));
        }
        return ticks;
    }
    // An offset: a number and a metric.
    const std::size_t metricStart = inText.find_first_not_of("0123456789.");
    // The metric begins at the first character that is neither digit nor point: "1.5h" splits into
    // "1.5" and "h". A bare number, or a metric without a number, is unreadable.
    if (metricStart == std::string_view::npos || metricStart == 0)
        return std::nullopt;
    const std::string_view number = inText.substr(0, metricStart);
    const std::string_view metric = inText.substr(metricStart);
    if (metric == "h")
        return ParseSecondsInTicks(number, 3600 * kTicksPerSecond);
    if (metric == "m")
        return ParseSecondsInTicks(number, 60 * kTicksPerSecond);
    if (metric == "s")
        return ParseSecondsInTicks(number, kTicksPerSecond);
    if (metric == "ms")
        return ParseSecondsInTicks(number, kTicksPerSecond / 1000);
    // Frames and ticks are whole counts, so "1.5f" is unreadable. The ticks meant here are the
    // document's own, tickRate of them to a second: "48t" at tick rate 24 is 2 seconds.
    if (metric == "f" || metric == "t")
    {
        const auto count = ParseDigits(number);
        if (!count)
            return std::nullopt;
        if (metric == "f")
            return FramesInTicks(*count, inTiming);
        return noxmediatypes::MultiplyDivide(*count, kTicksPerSecond, inTiming.tickRate);
    }
    return std::nullopt;
}

/// "80%" as a fraction.
std::optional<double> ParsePercent(std::string_view inText)
{
    if (!inText.ends_with('%'))
        return std::nullopt;
    inText.remove_suffix(1);
    // Numbers outside 0 to 100 are let through, such as "-5%"; PlaceBlock holds the final position
    // to the caption area.
    double value = 0;
    const auto [end, error] = std::from_chars(inText.data(), inText.data() + inText.size(), value);
    if (error != std::errc() || end != inText.data() + inText.size())
        return std::nullopt;
    return value / 100.0;
}

/// "10% 80%".
std::optional<std::pair<double, double>> ParsePercentPair(std::string_view inText)
{
    // With no space both searches give npos, so a lone value is refused just like one followed by
    // nothing but spaces. Lengths in another unit, such as "px", fail in ParsePercent, and so does
    // a third value.
    const std::size_t space = inText.find(' ');
    const std::size_t secondStart = inText.find_first_not_of(' ', space);
    if (space == std::string_view::npos || secondStart == std::string_view::npos)
        return std::nullopt;
    const auto first = ParsePercent(inText.substr(0, space));
    const auto second = ParsePercent(inText.substr(secondStart));
    if (!first || !second)
        return std::nullopt;
    return std::pair{*first, *second};
}

// Gives AARRGGBB. Names match in lower case only, and any form but a listed name, "#RRGGBB" or
// "#RRGGBBAA" gives nothing, which leaves the colour to inheritance.
std::optional<std::uint32_t> ParseColor(std::string_view inText)
{
    static const std::map<std::string_view, std::uint32_t> kNamedColors = {
        {"white", 0xFFFFFFFF}, {"black", 0xFF000000},   {"red", 0xFFFF0000},     {"lime", 0xFF00FF00},
        {"green", 0xFF008000}, {"blue", 0xFF0000FF},    {"yellow", 0xFFFFFF00},  {"cyan", 0xFF00FFFF},
        {"aqua", 0xFF00FFFF},  {"magenta", 0xFFFF00FF}, {"fuchsia", 0xFFFF00FF}, {"gray", 0xFF808080},
    };
    if (const auto named = kNamedColors.find(inText); named != kNamedColors.end())
        return named->second;
    if (!inText.starts_with('#') || (inText.size() != 7 && inText.size() != 9))
        return std::nullopt;
    // Six digits get an opaque alpha. Eight are turned round: "#11223380" is read as 0x11223380,
    // whose right shift by 8 gives 0x00112233 and left shift by 24 gives 0x80000000, together
    // 0x80112233.
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(inText.data() + 1, inText.data() + inText.size(), value, 16);
    if (error != std::errc() || end != inText.data() + inText.size())
        return std::nullopt;
    // #RRGGBBAA keeps its alpha in front.
    return inText.size() == 7 ? 0xFF000000u | value : (value >> 8) | (value << 24);
}

/// What a style sets; unset fields leave the inherited value.
struct StyleSet
{
    std::optional<bool> italic;
    std::optional<bool> underline;
    std::optional<std::uint32_t> color;
    // Both alignments keep the document's word until PlaceBlock reads them; there an unknown
    // textAlign counts as centred and an unknown displayAlign as the top.
    std::optional<std::string> textAlign;
    std::optional<std::string> displayAlign;
    // Origin and extent are fractions of the whole picture, horizontal part first.
    std::optional<std::pair<double, double>> origin;
    std::optional<std::pair<double, double>> extent;

    // Lays inOther over this set, so when several sets are applied in turn the last one that sets
    // a field wins.
    void Apply(const StyleSet& inOther)
    {
        // The test asks whether the optional holds a value, not what the value is: italic set to
        // false overrides an inherited true, which is how "normal" text inside an italic parent
        // works.
        const auto take = [](auto& ioField, const auto& inValue) {
            if (inValue)
                ioField = inValue;
        };
        take(italic, inOther.italic);
        take(underline, inOther.underline);
        take(color, inOther.color);
        take(textAlign, inOther.textAlign);
        take(displayAlign, inOther.displayAlign);
        take(origin, inOther.origin);
        take(extent, inOther.extent);
    }

    // Defaults are filled in only here, at the point of use. Filling them in earlier would make an
    // unset field look set and hide the inherited value.
    CaptionStyle ToCaptionStyle() const
    {
        return {.italic = italic.value_or(false),
                .underline = underline.value_or(false),
                .color = color.value_or(kCaptionWhite)};
    }
};

// How the reader treats an element. Other still takes a place on the stack and passes on what it
// inherited, so text inside an unknown element in a paragraph is kept.
enum class ElementKind
{
    Root,
    Head,
    Styling,
    Style,
    Layout,
    Region,
    Body,
    Div,
    Paragraph,
    Span,
    Break,
    Other,
};

// An element whose end tag has not come yet. Its values are complete, with the inherited ones
// already merged in, so the top of the stack is all that text and child elements need to look at.
struct OpenElement
{
    ElementKind kind = ElementKind::Other;
    // The root's range: a paragraph with no times, on itself or on an element around it, lasts
    // from zero to kTime_Max.
    TickTime begin = noxmediatypes::kTime_Zero;
    TickTime end = noxmediatypes::kTime_Max;
    StyleSet style;
    // An id, not yet checked; one that names no known region places the paragraph as if it had
    // none.
    std::string region;
    bool untimed = false; // a time of its own could not be read: it and what it holds show nothing
};

struct ParagraphBuilder
{
    // Begins with one empty line, so lines.back() is valid before any text arrives; each line
    // break element adds another.
    std::vector<std::vector<CaptionSpan>> lines{1};
    StyleSet regionStyle;
};

// Serves for one document, since Read resets none of its state: call Read, and if it answers true,
// TakeCaptions and GetTimeDisplay. Expat holds a pointer to the object during Read, so it must
// stay where it is until then.
class TtmlDocumentReader
{
public:
    bool Read(std::string_view inText, ProgressCallbacks* inProgress)
    {
        // The unique_ptr frees the parser on every way out. mParser is a plain copy for Refuse to
        // use from inside callbacks and must not be used once Read has returned.
        std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(XML_ParserCreateNS(nullptr, kNameSeparator),
                                                                            &XML_ParserFree);
        if (!parser)
            return false;
        mParser = parser.get();
        XML_SetParamEntityParsing(mParser, XML_PARAM_ENTITY_PARSING_NEVER);
        XML_SetUserData(mParser, this);
        XML_SetElementHandler(mParser, &OnStart, &OnEnd);
        XML_SetCharacterDataHandler(mParser, &OnText);
        // The handler runs before the declarations inside the doctype are read, so a document with
        // entities of its own is refused before any can be expanded.
        XML_SetStartDoctypeDeclHandler(mParser, &OnDoctype);

        // The done == 0 test gives an empty text one pass, with a final chunk of zero bytes, which
        // Expat reports as an error because there is no element.
        for (std::size_t done = 0; done < inText.size() || done == 0;)
        {
            const std::size_t chunk = std::min(kParseChunkBytes, inText.size() - done);
            // Marking the last chunk makes Expat report a document that stops with elements still
            // open, instead of waiting for more.
            const bool last = done + chunk == inText.size();
            if (XML_Parse(mParser, inText.data() + done, static_cast<int>(chunk), last) != XML_STATUS_OK || mRefused)
                return false;
            done += chunk;
            if (inProgress)
            {
                // Progress counts in units of 1024 bytes, to fit 32 bits: for a text of 100000
                // bytes the first chunk reports 64 of 97. A text below 1024 bytes reports 0 of 0.
                inProgress->SetProgress(static_cast<std::uint32_t>(done / 1024),
                                        static_cast<std::uint32_t>(inText.size() / 1024));
                if (inProgress->IsCanceled())
                    return false;
            }
            if (last)
                break;
        }
        return mSawRoot;
    }

    // Moves the captions out, so it gives them once.
    std::vector<Caption> TakeCaptions() { return std::move(mCaptions); }
    std::optional<noxmediatypes::TimeDisplay> GetTimeDisplay() const { return mTimeDisplay; }

private:
    static TtmlDocumentReader& Self(void* inData) { return *static_cast<TtmlDocumentReader*>(inData); }

    // XML_FALSE makes the stop final, and XML_Parse then returns an error. Expat may still deliver
    // some callbacks before it returns, which is why the element and text handlers look at
    // mRefused first.
    void Refuse()
    {
        mRefused = true;
        XML_StopParser(mParser, XML_FALSE);
    }

    static void OnDoctype(void* inData, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        Self(inData).Refuse();
    }

    static void OnStart(void* inData, const XML_Char* inName, const XML_Char** inAttributes)
    {
        TtmlDocumentReader& self = Self(inData);
        if (self.mRefused)
            return;
        // Tested before the push, so no more than kMaxTtmlDepth elements are open at once; a
        // deeper document is refused as a whole.
        if (static_cast<int>(self.mOpen.size()) >= kMaxTtmlDepth)
            return self.Refuse();
        self.Start(inName, inAttributes);
    }

    static void OnEnd(void* inData, const XML_Char*)
    {
        TtmlDocumentReader& self = Self(inData);
        // Each start tag that was not refused pushed exactly one element, of whatever kind, so one
        // pop for each end tag keeps the stack in step.
        if (!self.mRefused && !self.mOpen.empty())
            self.End();
    }

    static void OnText(void* inData, const XML_Char* inText, int inLength)
    {
        TtmlDocumentReader& self = Self(inData);
        // Text outside a paragraph is dropped, such as the line breaks between elements. A span
        // with an unreadable time loses its own text while the rest of its paragraph stays.
        if (self.mRefused || !self.mParagraph || self.mOpen.empty() || self.mOpen.back().untimed)
            return;
        // Expat may deliver one run of text in several calls, for instance around line breaks and
        // entities, so a piece in the same style joins the last span instead of starting a new
        // one.
        auto& line = self.mParagraph->lines.back();
        const CaptionStyle style = self.mOpen.back().style.ToCaptionStyle();
        if (line.empty() || line.back().style != style)
            line.push_back(CaptionSpan{.style = style});
        // The text has no terminating null; inLength is its length in bytes.
        line.back().text += noxcore::utility::UTF8to16(std::string_view(inText, static_cast<std::size_t>(inLength)));
    }

    static ElementKind KindOf(std::string_view inLocalName)
    {
        static const std::map<std::string_view, ElementKind> kKinds = {
            {"tt", ElementKind::Root},     {"head", ElementKind::Head},     {"styling", ElementKind::Styling},
            {"style", ElementKind::Style}, {"layout", ElementKind::Layout}, {"region", ElementKind::Region},
            {"body", ElementKind::Body},   {"div", ElementKind::Div},       {"p", ElementKind::Paragraph},
            {"span", ElementKind::Span},   {"br", ElementKind::Break},
        };
        const auto found = kKinds.find(inLocalName);
        return found == kKinds.end() ? ElementKind::Other : found->second;
    }

    void Start(std::string_view inName, const XML_Char** inAttributes)
    {
        // A local name holds no space, so the last separator is the one Expat put in. A name
        // without a namespace has none and becomes Other.
        const std::size_t separator = inName.rfind(kNameSeparator);
        const bool inTtml = separator != std::string_view::npos && inName.substr(0, separator) == kTtmlNamespace;
        OpenElement element;
        element.kind = inTtml ? KindOf(inName.substr(separator + 1)) : ElementKind::Other;
        if (element.kind == ElementKind::Paragraph && mParagraph)
            element.kind = ElementKind::Span; // a paragraph inside a paragraph only adds its text
        if (mOpen.empty())
        {
            // The outermost element must be "tt" in the TTML namespace; other XML is refused at
            // its first tag.
            if (element.kind != ElementKind::Root)
                return Refuse();
            mSawRoot = true;
        }
        else
        {
            const OpenElement& parent = mOpen.back();
            element.begin = parent.begin;
            element.end = parent.end;
            element.style = parent.style;
            element.region = parent.region;
            element.untimed = parent.untimed;
        }

        // These views point at Expat's strings, which last only for this callback; whatever is
        // kept longer is copied into a std::string.
        std::map<std::string_view, std::string_view> attributes;
        for (const XML_Char** attribute = inAttributes; *attribute; attribute += 2)
            attributes.emplace(attribute[0], attribute[1]);
        // Attributes without a prefix belong to no namespace in XML, so "begin" or "style" is
        // looked up by its bare name and the others by namespace, separator and name.
        const auto attributeOf = [&](std::string_view inNamespace, std::string_view inLocal) {
            std::string key = inNamespace.empty() ? std::string(inLocal)
                                                  : std::string(inNamespace) + kNameSeparator + std::string(inLocal);
            const auto found = attributes.find(key);
            return found == attributes.end() ? std::optional<std::string_view>() : found->second;
        };

        // The root opens before everything else, so the rates are in place before ApplyTiming
        // reads a time.
        if (element.kind == ElementKind::Root)
            ReadTimingParameters(attributeOf);

        // Styles: referenced ones first, then the element's own.
        StyleSet own;
        // Ids are applied from left to right: if both styles in "s1 s2" set a colour, s2's wins.
        // An id that is not defined so far is passed over.
        if (const auto references = attributeOf({}, "style"))
            for (const std::string& id : SplitWords(*references))
                if (const auto found = mStyles.find(id); found != mStyles.end())
                    own.Apply(found->second);
        own.Apply(ReadStyleAttributes(attributeOf));
        element.style.Apply(own);
        if (const auto region = attributeOf({}, "region"))
            element.region = *region;

        // Definitions store own, not element.style: a reference then changes just the fields that
        // the definition sets, without bringing along what the defining element inherited. A
        // repeated id replaces the earlier entry.
        const auto id = attributeOf(kXmlNamespace, "id");
        if (element.kind == ElementKind::Style && id)
            mStyles[std::string(*id)] = own;
        if (element.kind == ElementKind::Region && id)
            mRegions[std::string(*id)] = own;

        if (element.kind == ElementKind::Body || element.kind == ElementKind::Div ||
            element.kind == ElementKind::Paragraph || element.kind == ElementKind::Span)
            ApplyTiming(element, mOpen.empty() ? OpenElement() : mOpen.back(), attributeOf);

        if (element.kind == ElementKind::Paragraph && !mParagraph)
            mParagraph.emplace();
        // OnText appends to the last line, so the text after the break lands in the new one.
        if (element.kind == ElementKind::Break && mParagraph)
            mParagraph->lines.emplace_back();
        // Pushed last, because the steps above read mOpen.back() as the parent.
        mOpen.push_back(std::move(element));
    }

    void End()
    {
        const OpenElement element = std::move(mOpen.back());
        mOpen.pop_back();
        // Start turned nested paragraphs into spans, so this is the outermost one ending, and the
        // reset lets the next paragraph start afresh.
        if (element.kind == ElementKind::Paragraph && mParagraph)
        {
            if (!element.untimed)
                AddCaption(element);
            mParagraph.reset();
        }
    }

    template <class AttributeOf>
    void ReadTimingParameters(const AttributeOf& inAttributeOf)
    {
        bool hasFrameRate = false;
        if (const auto rate = inAttributeOf(kParameterNamespace, "frameRate"))
            if (const auto value = ParseDigits(*rate); value && *value > 0)
            {
                mTiming.frameRate = *value;
                hasFrameRate = true;
            }
        if (const auto multiplier = inAttributeOf(kParameterNamespace, "frameRateMultiplier"))
        {
            // Takes exactly two words: "1000 1001" with frame rate 30 means 30 * 1000 / 1001,
            // about 29.97 frames a second. Anything else leaves the multiplier at 1.
            const auto words = SplitWords(*multiplier);
            const auto numerator = words.size() == 2 ? ParseDigits(words[0]) : std::nullopt;
            const auto denominator = words.size() == 2 ? ParseDigits(words[1]) : std::nullopt;
            if (numerator && denominator && *numerator > 0 && *denominator > 0)
            {
                mTiming.multiplierNumerator = *numerator;
                mTiming.multiplierDenominator = *denominator;
            }
        }
        // Without a tickRate attribute a tick is one frame if the document gives a frame rate, and
        // one second if it does not. This must follow the reading of frameRate.
        mTiming.tickRate = hasFrameRate ? mTiming.frameRate : 1;
        if (const auto rate = inAttributeOf(kParameterNamespace, "tickRate"))
            if (const auto value = ParseDigits(*rate); value && *value > 0)
                mTiming.tickRate = *value;
        // A document that states no frame rate says nothing about how to show times, so the
        // caller's display stays.
        if (hasFrameRate)
        {
            // Every dropMode other than "nonDrop" counts as drop frame; TimeDisplayOf heeds it
            // only at 30 and 60 with multiplier 1000/1001.
            const auto drop = inAttributeOf(kParameterNamespace, "dropMode");
            mTimeDisplay = TimeDisplayOf(drop && *drop != "nonDrop");
        }
    }

    // Picks the timecode display for the document's rate: 30 with 1000/1001 gives one of the 29.97
    // displays, 30 with equal terms gives 30. A rate without a display here, such as 25 with
    // 1000/1001, gives nothing, which affects the display alone; times are still computed from the
    // real rate.
    std::optional<noxmediatypes::TimeDisplay> TimeDisplayOf(bool inDropFrame) const
    {
        using namespace noxmediatypes;
        const bool ntsc = mTiming.multiplierNumerator == 1000 && mTiming.multiplierDenominator == 1001;
        const bool whole = mTiming.multiplierNumerator == mTiming.multiplierDenominator;
        if (!ntsc && !whole)
            return std::nullopt;
        switch (mTiming.frameRate)
        {
        case 24:
            return ntsc ? kTimeDisplay_23976Timecode : kTimeDisplay_24Timecode;
        case 25:
            return whole ? std::optional(kTimeDisplay_25Timecode) : std::nullopt;
        case 30:
            return ntsc ? (inDropFrame ? kTimeDisplay_2997DropTimecode : kTimeDisplay_2997NonDropTimecode)
                        : kTimeDisplay_30Timecode;
        case 50:
            return whole ? std::optional(kTimeDisplay_50Timecode) : std::nullopt;
        case 60:
            return ntsc ? (inDropFrame ? kTimeDisplay_5994DropTimecode : kTimeDisplay_5994NonDropTimecode)
                        : kTimeDisplay_60Timecode;
        default:
            return std::nullopt;
        }
    }

    template <class AttributeOf>
    static StyleSet ReadStyleAttributes(const AttributeOf& inAttributeOf)
    {
        // An attribute that is present sets italic or underline even when it means "off", so it
        // can undo an inherited style. A colour or position that cannot be read leaves its field
        // unset, as if the attribute were absent.
        StyleSet style;
        if (const auto value = inAttributeOf(kStylingNamespace, "fontStyle"))
            style.italic = *value == "italic" || *value == "oblique";
        // The value may list several decorations, so it is searched, not compared. The search
        // minds case: "noUnderline" does not contain "underline".
        if (const auto value = inAttributeOf(kStylingNamespace, "textDecoration"))
            style.underline = value->find("underline") != std::string_view::npos &&
                              value->find("noUnderline") == std::string_view::npos;
        if (const auto value = inAttributeOf(kStylingNamespace, "color"))
            style.color = ParseColor(*value);
        if (const auto value = inAttributeOf(kStylingNamespace, "textAlign"))
            style.textAlign = std::string(*value);
        if (const auto value = inAttributeOf(kStylingNamespace, "displayAlign"))
            style.displayAlign = std::string(*value);
        if (const auto value = inAttributeOf(kStylingNamespace, "origin"))
            style.origin = ParsePercentPair(*value);
        if (const auto value = inAttributeOf(kStylingNamespace, "extent"))
            style.extent = ParsePercentPair(*value);
        return style;
    }

    /// An element's times are offsets from its parent's begin, and it ends no later than its parent.
    template <class AttributeOf>
    void ApplyTiming(OpenElement& ioElement, const OpenElement& inParent, const AttributeOf& inAttributeOf) const
    {
        // Two layers of optional tell three cases apart: an empty outer one is a time that cannot
        // be read, an empty inner one is an absent attribute, and otherwise the inner one holds
        // the ticks.
        const auto read = [&](std::string_view inName) -> std::optional<std::optional<std::int64_t>> {
            const auto text = inAttributeOf({}, inName);
            if (!text)
                return std::optional<std::int64_t>();
            const auto ticks = ParseTimeExpression(*text, mTiming);
            if (!ticks)
                return std::nullopt; // present but unreadable
            return ticks;
        };
        const auto begin = read("begin");
        const auto end = read("end");
        const auto duration = read("dur");
        // One unreadable time silences the element and, as children copy the flag, everything in
        // it; its siblings still show.
        if (!begin || !end || !duration)
        {
            ioElement.untimed = true;
            return;
        }
        const TickTime parentBegin = inParent.begin;
        ioElement.begin = TickTime(AddTicks(parentBegin.GetTicks(), begin->value_or(0)));
        // With a parent from 10 to 20 seconds, begin="2s" end="8s" dur="3s" starts at 12; end
        // allows 18 and dur allows 15, so it ends at 15. With neither end nor dur it runs to the
        // parent's end. The result may lie before the begin; AddCaption sorts that out.
        TickTime ownEnd = inParent.end;
        if (*end)
            ownEnd = TickTime(AddTicks(parentBegin.GetTicks(), **end));
        if (*duration)
            ownEnd = std::min(ownEnd, TickTime(AddTicks(ioElement.begin.GetTicks(), **duration)));
        ioElement.end = std::min(ownEnd, inParent.end);
    }

    void AddCaption(const OpenElement& inParagraph)
    {
        CaptionBlock block = PlaceBlock(inParagraph);
        // Lines with nothing but white space are left out, so two breaks in a row leave no blank
        // line.
        for (auto& spans : mParagraph->lines)
        {
            CaptionLine line{.spans = CollapseWhiteSpace(spans)};
            if (!line.spans.empty())
                block.lines.push_back(std::move(line));
        }
        // A caption needs text and a begin before its end; a paragraph that starts after its
        // parent has ended gives none. Captions are appended in document order, not sorted by
        // time.
        if (block.lines.empty() || !(inParagraph.begin < inParagraph.end))
            return;
        mCaptions.push_back(Caption{.begin = inParagraph.begin, .end = inParagraph.end, .blocks = {std::move(block)}});
    }

    /// Runs of white space become one space; a line starts and ends without.
    static std::vector<CaptionSpan> CollapseWhiteSpace(std::vector<CaptionSpan>& ioSpans)
    {
        std::vector<CaptionSpan> spans;
        // Starting as true drops white space at the head of the line. The flag carries over from
        // span to span, so "Hello " followed by " world" keeps one space between the words, in the
        // first span's style.
        bool lastWasSpace = true;
        for (CaptionSpan& span : ioSpans)
        {
            UTF16String text;
            for (const char16_t c : span.text)
            {
                const bool space = c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
                if (space && lastWasSpace)
                    continue;
                text += space ? u' ' : c;
                lastWasSpace = space;
            }
            if (!text.empty())
                spans.push_back(CaptionSpan{.text = std::move(text), .style = span.style});
        }
        // Runs are already folded, so at most one space remains at the end; a span that held
        // nothing else goes with it.
        while (!spans.empty() && spans.back().text.ends_with(u' '))
        {
            spans.back().text.pop_back();
            if (spans.back().text.empty())
                spans.pop_back();
        }
        return spans;
    }

    CaptionBlock PlaceBlock(const OpenElement& inParagraph) const
    {
        StyleSet placement;
        if (const auto region = mRegions.find(inParagraph.region); region != mRegions.end())
            placement = region->second;
        // The paragraph's own or inherited textAlign wins over the region's. Its other placement
        // fields are not used: origin, extent and displayAlign come from the region.
        placement.Apply(StyleSet{.textAlign = inParagraph.style.textAlign});

        const std::string align = placement.textAlign.value_or("center");
        const int column = align == "left" || align == "start" ? 0 : align == "right" || align == "end" ? 2 : 1;
        // A position needs both origin and extent, so a region with only one of them is treated
        // like none. Centred text then gets x at half the scale, y at the full scale and anchor 6
        // + 1 = 7.
        if (!placement.origin || !placement.extent)
        {
            // Without a region: the bottom of the caption area.
            return CaptionBlock{.x = static_cast<std::uint16_t>(column * kPositionScale / 2),
                                .y = kPositionScale,
                                .anchor = static_cast<AnchorPoint>(6 + column)};
        }
        // The anchor names the point of the region that x and y mark, three to a row. Origin "10%
        // 80%", extent "80% 10%", centred and "after": x = 0.1 + 0.8 / 2 = 0.5, y = 0.8 + 0.1 =
        // 0.9 and anchor 3 * 2 + 1 = 7.
        const std::string display = placement.displayAlign.value_or("before");
        const int row = display == "after" ? 2 : display == "center" ? 1 : 0;
        const double x = placement.origin->first + placement.extent->first * column / 2.0;
        const double y = placement.origin->second + placement.extent->second * row / 2.0;
        // Converts from picture to caption area: 0.5 becomes (0.5 - 0.1) / 0.8 = 0.5 and 0.9
        // becomes 1. A point in the outer margin moves to the nearest edge, 0.95 to 1 instead of
        // 1.0625. Adding 0.5 rounds to the nearest step.
        const auto onArea = [](double inFraction) {
            const double area = std::clamp((inFraction - kSafeMargin) / kSafeExtent, 0.0, 1.0);
            return static_cast<std::uint16_t>(area * kPositionScale + 0.5);
        };
        return CaptionBlock{.x = onArea(x), .y = onArea(y), .anchor = static_cast<AnchorPoint>(3 * row + column)};
    }

    static std::vector<std::string> SplitWords(std::string_view inText)
    {
        std::vector<std::string> words;
        for (std::size_t start = inText.find_first_not_of(' '); start != std::string_view::npos;)
        {
            const std::size_t end = inText.find(' ', start);
            words.emplace_back(inText.substr(start, end - start));
            // After the last word end is npos, and a search from there gives npos again, which
            // ends the loop.
            start = inText.find_first_not_of(' ', end);
        }
        return words;
    }

    XML_Parser mParser = nullptr;
    bool mRefused = false;
    bool mSawRoot = false;
    TimingParameters mTiming;
    // Empty unless the root states a frame rate that has a matching time display.
    std::optional<noxmediatypes::TimeDisplay> mTimeDisplay;
    std::vector<OpenElement> mOpen;
    // Styles and regions by xml:id, filled as their elements open.
    std::map<std::string, StyleSet, std::less<>> mStyles;
    std::map<std::string, StyleSet, std::less<>> mRegions;
    // Holds a value from the start of an outermost paragraph to its end; its presence is what
    // tells OnText to keep text.
    std::optional<ParagraphBuilder> mParagraph;
    std::vector<Caption> mCaptions;
};
} // namespace

bool ReadTtml(std::string_view inText, CaptionTrackList& outTracks, noxmediatypes::TimeDisplay& outTimeDisplay,
              ProgressCallbacks* inProgress)
{
    TtmlDocumentReader reader;
    if (!reader.Read(inText, inProgress))
        return false;
    // A document without a caption to show is still a successful read and sets an empty list.
    outTracks.SetCaptionList(kStreamFormat_TTML, std::make_shared<const CaptionList>(reader.TakeCaptions()));
    if (const auto display = reader.GetTimeDisplay())
        outTimeDisplay = *display;
    return true;
}
} // namespace noxcaptioning::detail
