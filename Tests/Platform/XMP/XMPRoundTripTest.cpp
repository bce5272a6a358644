// Packets read into the object model and written back: both RDF forms, every node form, and the details that a
// careless writer loses (blanks, qualifiers, namespaces it does not know).
#include "XMP/XMP.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace
{
using ::testing::HasSubstr;
using ::testing::Not;

// No test here registers this URI, so the prefix acme can only come from the packet that declares
// it.
constexpr char kUnknownNS[] = "http://example.com/ns/unknown/1.0/";

SXMPMeta Parse(const std::string& inPacket)
{
    return SXMPMeta(inPacket.data(), inPacket.size());
}

// Writes with the default options and padding, so texts from two calls can be compared directly.
std::string Serialize(const SXMPMeta& inXMP)
{
    std::string packet;
    inXMP.SerializeToBuffer(&packet);
    return packet;
}

// One write and one read. Tests use it to compare contents; those that care about the written text
// itself call Serialize.
SXMPMeta RoundTrip(const SXMPMeta& inXMP)
{
    return Parse(Serialize(inXMP));
}

// Reads a property that must exist. If it is missing, the check records a failure with the path
// and the test carries on with an empty string; ASSERT_TRUE would not compile here, as it needs a
// function that returns void.
std::string Value(const SXMPMeta& inXMP, const char* inNS, const std::string& inPath)
{
    std::string value;
    EXPECT_TRUE(inXMP.GetProperty(inNS, inPath, &value, nullptr)) << inPath;
    return value;
}

// Declares the rdf prefix for everything inside, so the descriptions passed in need to declare
// only their own namespaces. The result has no xpacket lines around it, which the parser has to
// accept.
std::string Wrap(const std::string& inDescriptions)
{
    return "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>" +
           inDescriptions + "</rdf:RDF></x:xmpmeta>";
}

// The same metadata in the two forms of RDF/XML: properties and fields as attributes, or as elements.
const std::string kAttributeForm = Wrap(R"(
  <rdf:Description rdf:about='' xmlns:xmpDM='http://ns.adobe.com/xmp/1.0/DynamicMedia/'
      xmlns:stDim='http://ns.adobe.com/xap/1.0/sType/Dimensions#'
      xmpDM:videoFieldOrder='Upper' xmpDM:tapeName='Reel 7'>
    <xmpDM:videoFrameSize stDim:w='1920' stDim:h='1080' stDim:unit='pixel'/>
  </rdf:Description>)");

// Here the structure is a nested rdf:Description that declares stDim itself, so the prefix is
// known only inside it. The values match the attribute form exactly, which lets one set of checks
// serve both.
const std::string kElementForm = Wrap(R"(
  <rdf:Description rdf:about='' xmlns:xmpDM='http://ns.adobe.com/xmp/1.0/DynamicMedia/'>
    <xmpDM:videoFieldOrder>Upper</xmpDM:videoFieldOrder>
    <xmpDM:tapeName>Reel 7</xmpDM:tapeName>
    <xmpDM:videoFrameSize>
      <rdf:Description xmlns:stDim='http://ns.adobe.com/xap/1.0/sType/Dimensions#'>
        <stDim:w>1920</stDim:w><stDim:h>1080</stDim:h><stDim:unit>pixel</stDim:unit>
      </rdf:Description>
    </xmpDM:videoFrameSize>
  </rdf:Description>)");

// Runs the same checks on four objects: each of the two forms as parsed, and again after a write
// and a read.
TEST(XMPRoundTripTest, AttributeAndElementFormsReadAlikeAndSurviveAWrite)
{
    for (const std::string* packet : {&kAttributeForm, &kElementForm})
    {
        for (const SXMPMeta& xmp : {Parse(*packet), RoundTrip(Parse(*packet))})
        {
            EXPECT_EQ(Value(xmp, kXMP_NS_DM, "videoFieldOrder"), "Upper");
            EXPECT_EQ(Value(xmp, kXMP_NS_DM, "tapeName"), "Reel 7");
            std::string width;
            // The width is read through the structure call and the unit below through a composed
            // path, so both ways to a field are covered.
            EXPECT_TRUE(xmp.GetStructField(kXMP_NS_DM, "videoFrameSize", kXMP_NS_XMP_Dimensions, "w", &width, nullptr));
            EXPECT_EQ(width, "1920");
            EXPECT_EQ(Value(xmp, kXMP_NS_DM, "videoFrameSize/stDim:unit"), "pixel");
        }
    }
}

// Both descriptions have the same empty rdf:about and so describe one resource; their properties
// must end up in one object instead of the second replacing the first.
TEST(XMPRoundTripTest, PropertiesSplitOverSeveralDescriptionsMerge)
{
    const SXMPMeta xmp = Parse(Wrap(R"(
        <rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/' dc:format='video/mp4'/>
        <rdf:Description rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmp:CreatorTool='Cutter'/>)"));
    EXPECT_EQ(Value(xmp, kXMP_NS_DC, "format"), "video/mp4");
    EXPECT_EQ(Value(xmp, kXMP_NS_XMP, "CreatorTool"), "Cutter");
}

// An XML reader turns a bare carriage return, or one before a line feed, into a line feed, and
// turns tabs and line breaks inside attributes into blanks. The writer must escape them, or these
// values would come back changed.
TEST(XMPRoundTripTest, BlanksAndMarkupInValuesSurviveExactly)
{
    const std::string values[] = {
        "  leading and trailing  ",
        "line one\nline two\r\nline three\rend",
        "\ttabbed\t",
        " ",
        "a < b && c > \"d\" 'e'",
        "",
    };
    for (const std::string& value : values)
    {
        // Each value is stored both as a property and as a structure's field, so that both places
        // are tested. The empty one must come back as an existing property, since Value fails on a
        // missing one.
        SXMPMeta xmp;
        xmp.SetProperty(kXMP_NS_DM, "logComment", value);
        xmp.SetStructField(kXMP_NS_DM, "startTimecode", kXMP_NS_DM, "timeValue", value);
        const SXMPMeta back = RoundTrip(xmp);
        EXPECT_EQ(Value(back, kXMP_NS_DM, "logComment"), value);
        EXPECT_EQ(Value(back, kXMP_NS_DM, "startTimecode/xmpDM:timeValue"), value);
    }
}

// Blanks between elements are mere layout, but here they are the whole content of a property:
// three blanks must not be taken for an empty value, nor the double blank inside a text be
// narrowed to one.
TEST(XMPRoundTripTest, BlanksOfAPacketSurviveAParse)
{
    const SXMPMeta xmp = Parse(Wrap("<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'>"
                                    "<dc:source>   </dc:source><dc:rights> two  blanks </dc:rights>"
                                    "</rdf:Description>"));
    EXPECT_EQ(Value(RoundTrip(xmp), kXMP_NS_DC, "source"), "   ");
    EXPECT_EQ(Value(RoundTrip(xmp), kXMP_NS_DC, "rights"), " two  blanks ");
}

// XML 1.0 cannot hold these two characters even as character references, so writing them as they
// are would make a packet that no reader accepts.
TEST(XMPRoundTripTest, ControlCharactersThatXMLCannotCarryBecomeBlanks)
{
    SXMPMeta xmp;
    xmp.SetProperty(kXMP_NS_DM, "logComment", std::string("bell\x07 and nul\x01"));
    // Each character becomes one blank and is not dropped: after "bell" come the replaced
    // character and the blank that was there already, hence two.
    EXPECT_EQ(Value(RoundTrip(xmp), kXMP_NS_DM, "logComment"), "bell  and nul ");
}

// Covers an attribute, an array and a structure in a namespace known only from the packet.
TEST(XMPRoundTripTest, UnknownNamespacesKeepTheirPrefixAndValues)
{
    const SXMPMeta xmp = Parse(Wrap(R"(
        <rdf:Description rdf:about='' xmlns:acme='http://example.com/ns/unknown/1.0/' acme:rating='4'>
          <acme:crew><rdf:Bag><rdf:li>Ada</rdf:li><rdf:li>Grace</rdf:li></rdf:Bag></acme:crew>
          <acme:shot rdf:parseType='Resource'><acme:take>3</acme:take></acme:shot>
        </rdf:Description>)"));
    // The text is kept for the prefix checks: properties are looked up by URI, so reading them
    // back could not show that the prefix had changed.
    const std::string packet = Serialize(xmp);
    EXPECT_THAT(packet, HasSubstr("xmlns:acme=\"http://example.com/ns/unknown/1.0/\""));

    const SXMPMeta back = Parse(packet);
    EXPECT_EQ(Value(back, kUnknownNS, "rating"), "4");
    EXPECT_EQ(back.CountArrayItems(kUnknownNS, "crew"), 2);
    EXPECT_EQ(Value(back, kUnknownNS, "crew[2]"), "Grace");
    XMP_OptionBits form = 0;
    ASSERT_TRUE(back.GetProperty(kUnknownNS, "shot", nullptr, &form));
    EXPECT_TRUE(form & kXMP_PropValueIsStruct);
    EXPECT_THAT(packet, HasSubstr("<acme:take>3</acme:take>"));
}

// A namespace is its URI, and the prefix only stands for it. This packet binds dc to another URI,
// so the writer must choose another prefix; otherwise the title would turn into a Dublin Core one
// on the next read.
TEST(XMPRoundTripTest, AnUnknownNamespaceThatClaimsARegisteredPrefixIsRenamed)
{
    const SXMPMeta xmp = Parse(Wrap("<rdf:Description rdf:about='' xmlns:dc='http://example.com/not-dublin-core/' "
                                    "dc:title='plain'/>"));
    const std::string packet = Serialize(xmp);
    EXPECT_THAT(packet, Not(HasSubstr("xmlns:dc=\"http://example.com/not-dublin-core/\"")));
    EXPECT_EQ(Value(Parse(packet), "http://example.com/not-dublin-core/", "title"), "plain");
    EXPECT_FALSE(Parse(packet).DoesPropertyExist(kXMP_NS_DC, "title"));
}

// In RDF a qualified value is written as a structure whose rdf:value is the value and whose other
// fields are its qualifiers. The reader must undo this, so creator[1] is a plain text and not a
// structure.
TEST(XMPRoundTripTest, QualifiersSurviveOnSimpleValuesStructsAndItems)
{
    const SXMPMeta xmp = Parse(Wrap(R"(
        <rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'
            xmlns:q='http://example.com/ns/qual/' xmlns:xmpDM='http://ns.adobe.com/xmp/1.0/DynamicMedia/'>
          <dc:creator><rdf:Seq>
            <rdf:li rdf:parseType='Resource'><rdf:value>Ada</rdf:value><q:role>director</q:role></rdf:li>
            <rdf:li>Grace</rdf:li>
          </rdf:Seq></dc:creator>
          <dc:source xml:lang='fr'><rdf:Description><rdf:value>Bobine</rdf:value><q:note>n</q:note></rdf:Description></dc:source>
          <xmpDM:altTimecode rdf:parseType='Resource'>
            <rdf:value rdf:parseType='Resource'><xmpDM:timeValue>01:00:00:00</xmpDM:timeValue></rdf:value>
            <q:origin>camera</q:origin>
          </xmpDM:altTimecode>
        </rdf:Description>)"));
    // The paths below name qualifiers by this prefix, and a path with an unregistered prefix
    // throws kXMPErr_BadSchema.
    SXMPMeta::RegisterNamespace("http://example.com/ns/qual/", "q", nullptr);

    // Checks the object after no, one and two round trips; the second starts from the writer's own
    // output, where a qualifier wrapped once too often would show.
    for (const SXMPMeta& current : {xmp, RoundTrip(xmp), RoundTrip(RoundTrip(xmp))})
    {
        EXPECT_EQ(Value(current, kXMP_NS_DC, "creator[1]"), "Ada");
        EXPECT_EQ(Value(current, kXMP_NS_DC, "creator[1]/?q:role"), "director");
        EXPECT_EQ(Value(current, kXMP_NS_DC, "creator[2]"), "Grace");
        EXPECT_EQ(Value(current, kXMP_NS_DC, "source"), "Bobine");
        EXPECT_EQ(Value(current, kXMP_NS_DC, "source/?xml:lang"), "fr");
        EXPECT_EQ(Value(current, kXMP_NS_DC, "source/?q:note"), "n");
        // The rdf:value of this property is itself a structure. Its fields must be found directly
        // below altTimecode, with no extra step for rdf:value.
        EXPECT_EQ(Value(current, kXMP_NS_DM, "altTimecode/xmpDM:timeValue"), "01:00:00:00");
        EXPECT_EQ(Value(current, kXMP_NS_DM, "altTimecode/?q:origin"), "camera");
        XMP_OptionBits options = 0;
        current.GetProperty(kXMP_NS_DC, "source", nullptr, &options);
        // The source has a language and another qualifier, so both bits must be set; comparing the
        // whole mask catches either one missing.
        EXPECT_EQ(options & (kXMP_PropHasQualifiers | kXMP_PropHasLang), kXMP_PropHasQualifiers | kXMP_PropHasLang);
    }
}

// The packet only says rdf:Alt; the languages on its items are what make it a language
// alternative, and that form must survive together with the three texts.
TEST(XMPRoundTripTest, LanguageAlternativesKeepEveryLanguage)
{
    const SXMPMeta xmp = Parse(Wrap(R"(
        <rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'>
          <dc:title><rdf:Alt>
            <rdf:li xml:lang='x-default'>Harbour</rdf:li>
            <rdf:li xml:lang='en-GB'>Harbour</rdf:li>
            <rdf:li xml:lang='de'>Hafen</rdf:li>
          </rdf:Alt></dc:title>
        </rdf:Description>)"));
    const SXMPMeta back = RoundTrip(xmp);
    XMP_OptionBits form = 0;
    ASSERT_TRUE(back.GetProperty(kXMP_NS_DC, "title", nullptr, &form));
    EXPECT_TRUE(form & kXMP_PropArrayIsAltText);
    std::string language;
    std::string text;
    ASSERT_TRUE(back.GetLocalizedText(kXMP_NS_DC, "title", "", "de", &language, &text, nullptr));
    EXPECT_EQ(text, "Hafen");
    // There is no American text, so the generic "en" leads to the British one. Its tag keeps the
    // packet's spelling, "en-GB", whereas a tag stored through SetLocalizedText comes back in
    // lower case.
    ASSERT_TRUE(back.GetLocalizedText(kXMP_NS_DC, "title", "en", "en-US", &language, &text, nullptr));
    EXPECT_EQ(language, "en-GB");
}

// The language on the description passes down to properties written as attributes and as elements
// alike, but an element's own xml:lang wins: format stays "en" while the other two become "fr".
TEST(XMPRoundTripTest, ALanguageOnTheDescriptionQualifiesItsTextsOnly)
{
    const SXMPMeta xmp = Parse(Wrap(R"(
        <rdf:Description rdf:about='' xml:lang='fr' xmlns:dc='http://purl.org/dc/elements/1.1/' dc:rights='Tous'>
          <dc:source>Bobine</dc:source>
          <dc:format xml:lang='en'>video</dc:format>
        </rdf:Description>)"));
    for (const SXMPMeta& current : {xmp, RoundTrip(xmp)})
    {
        EXPECT_EQ(Value(current, kXMP_NS_DC, "rights/?xml:lang"), "fr");
        EXPECT_EQ(Value(current, kXMP_NS_DC, "source/?xml:lang"), "fr");
        EXPECT_EQ(Value(current, kXMP_NS_DC, "format/?xml:lang"), "en");
        EXPECT_EQ(Value(current, kXMP_NS_DC, "format"), "video");
    }
}

// Each of these forms is easily lost: a URI looks like any other text, and an empty array or
// structure has no items or fields from which a reader could tell what it is. The written packet
// has to state the form.
TEST(XMPRoundTripTest, URIValuesAndEmptyCompositesKeepTheirForm)
{
    SXMPMeta xmp;
    xmp.SetProperty(kXMP_NS_DC, "relation", "http://example.com/clip", kXMP_PropValueIsURI);
    xmp.SetProperty(kXMP_NS_DC, "subject", "", kXMP_PropValueIsArray);
    xmp.SetProperty(kXMP_NS_DM, "projectRef", "", kXMP_PropValueIsStruct);
    const SXMPMeta back = RoundTrip(xmp);

    std::string value;
    XMP_OptionBits options = 0;
    ASSERT_TRUE(back.GetProperty(kXMP_NS_DC, "relation", &value, &options));
    EXPECT_EQ(value, "http://example.com/clip");
    EXPECT_TRUE(options & kXMP_PropValueIsURI);
    ASSERT_TRUE(back.GetProperty(kXMP_NS_DC, "subject", nullptr, &options));
    EXPECT_TRUE(options & kXMP_PropValueIsArray);
    EXPECT_EQ(back.CountArrayItems(kXMP_NS_DC, "subject"), 0);
    ASSERT_TRUE(back.GetProperty(kXMP_NS_DM, "projectRef", nullptr, &options));
    EXPECT_TRUE(options & kXMP_PropValueIsStruct);
}

// Even without properties the packet has its header, RDF root and trailer; end="w" marks it as one
// that may be updated in place. Writing it again after a read must give the same bytes, padding
// included.
TEST(XMPRoundTripTest, AnEmptyObjectSerializesToACompletePacketThatReadsBackEmpty)
{
    const std::string packet = Serialize(SXMPMeta());
    EXPECT_THAT(packet, HasSubstr("<?xpacket begin="));
    EXPECT_THAT(packet, HasSubstr("<rdf:RDF"));
    EXPECT_THAT(packet, HasSubstr("<?xpacket end=\"w\"?>"));

    const SXMPMeta back = Parse(packet);
    std::string reserialized;
    back.SerializeToBuffer(&reserialized);
    EXPECT_EQ(reserialized, packet);
}

TEST(XMPRoundTripTest, PaddingIsTheRequestedWhiteSpaceBeforeTheTrailer)
{
    std::string withDefault;
    std::string withTen;
    // A padding of 0 asks for the default, which is 2048 characters and not none; another number,
    // such as 10, is taken as it is.
    SXMPMeta().SerializeToBuffer(&withDefault, kXMP_NoOptions, 0);
    SXMPMeta().SerializeToBuffer(&withTen, kXMP_NoOptions, 10);
    const std::string trailer = "<?xpacket end=\"w\"?>";
    // Cuts out what lies between the line that closes the last x:xmpmeta and the trailer. The line
    // break after that tag is not counted, and the trailer must be the very end of the packet.
    const auto padding = [&](const std::string& inPacket) {
        const std::size_t end = inPacket.size() - trailer.size();
        const std::size_t start = inPacket.rfind("</x:xmpmeta>\n") + std::string("</x:xmpmeta>\n").size();
        return inPacket.substr(start, end - start);
    };
    EXPECT_EQ(padding(withDefault).size(), 2048u);
    EXPECT_EQ(padding(withTen).size(), 10u);
    // Finding no other character means that the padding is made of blanks and line breaks alone.
    EXPECT_EQ(padding(withDefault).find_first_not_of(" \n"), std::string::npos);
}

// The first write may lay things out differently from the packet that was parsed. From then on,
// reading and writing must change nothing, so files saved repeatedly do not drift.
TEST(XMPRoundTripTest, AWrittenPacketIsStableUnderAnotherReadAndWrite)
{
    const SXMPMeta xmp = Parse(kElementForm);
    const std::string first = Serialize(xmp);
    EXPECT_EQ(Serialize(Parse(first)), first);
}
} // namespace
