// Packets come from files that anyone may have written. A damaged one must raise XMP_Error with a code that says
// what is wrong, must never read as an empty object, and must leave the object it was read into unchanged.
#include "XMP/XMP.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Builds packets as text, most of them broken in one particular way, and hands them to SXMPMeta
// through ParseFromBuffer and the parsing constructor. The helpers wrap a fragment in the same
// envelope, so a table entry spells out little more than its fault. The table feeds two
// parameterized tests: one checks the error code and the untouched target, the other the
// constructor. The remaining tests cover the accepted side of the limits. The strings are
// initialized at run time in the order written, so a constant must stay below the ones it is built
// from.
const std::string kRDFOpen = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                             "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>";
const std::string kRDFClose = "</rdf:RDF></x:xmpmeta>";
const std::string kDescriptionOpen = "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'>";

// The fragment goes in unescaped, which lets a caller pass markup that is itself malformed. Only
// the rdf, x and dc prefixes are declared around it.
std::string InDescription(const std::string& inProperties)
{
    return kRDFOpen + kDescriptionOpen + inProperties + "</rdf:Description>" + kRDFClose;
}

const std::string kValidPacket = InDescription("<dc:format>video/mp4</dc:format>");

/// Structures inside structures, inLevels deep below the top-level property.
std::string NestedStructures(int inLevels)
{
    // The first level is the top-level property itself: NestedStructures(2) gives one dc:a inside
    // another, and the innermost one is empty.
    std::string open;
    std::string close;
    for (int level = 0; level < inLevels; ++level)
    {
        open += "<dc:a rdf:parseType='Resource'>";
        close.insert(0, "</dc:a>");
    }
    return InDescription(open + close);
}

/// Elements nested deeper than any XMP tree needs: arrays of arrays, two elements a level.
std::string NestedElements(int inLevels)
{
    // Each level adds a Bag and its li, so 1000 levels make 2000 elements inside dc:a.
    std::string open;
    std::string close;
    for (int level = 0; level < inLevels; ++level)
    {
        open += "<rdf:Bag><rdf:li>";
        close.insert(0, "</rdf:li></rdf:Bag>");
    }
    return InDescription("<dc:a>" + open + close + "</dc:a>");
}

std::string EntityExpansion()
{
    // The declarations must precede the root element, hence the text in front of InDescription.
    // lol3 is ten lol2 and each of those ten lol, so the value would expand to 10 * 10 * 3 = 300
    // characters.
    return "<?xml version='1.0'?><!DOCTYPE lol [<!ENTITY lol 'lol'>"
           "<!ENTITY lol2 '&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;'>"
           "<!ENTITY lol3 '&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;'>]>" +
           InDescription("<dc:format>&lol3;</dc:format>");
}

// One packet with the code it must raise; mFault is only used to label failures.
struct DamagedCase
{
    const char* mFault;
    std::string mPacket;
    XMP_Int32 mExpectedID;
};

// Cutting three characters leaves the final tag as "</x:xmpme". The two depth entries hit
// different bounds: 1000 nested arrays must fail as XML, while 150 structures, 153 elements deep
// with the envelope, must get through the XML stage and fail as XMP.
const DamagedCase kDamaged[] = {
    {"truncated in the middle", kValidPacket.substr(0, kValidPacket.size() / 2), kXMPErr_BadXML},
    {"truncated before the last close tag", kValidPacket.substr(0, kValidPacket.size() - 3), kXMPErr_BadXML},
    {"only the packet wrapper", "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><?xpacket end='w'?>",
     kXMPErr_BadXML},
    {"white space only", "   \n  ", kXMPErr_BadXML},
    {"mismatched nesting", kRDFOpen + kDescriptionOpen + "<dc:format>x</rdf:Description></dc:format>" + kRDFClose,
     kXMPErr_BadXML},
    {"a document type declaration", "<!DOCTYPE x:xmpmeta>" + kValidPacket, kXMPErr_BadXML},
    {"entity definitions that expand", EntityExpansion(), kXMPErr_BadXML},
    {"an external entity",
     "<!DOCTYPE x [<!ENTITY e SYSTEM 'file:///etc/passwd'>]>" + InDescription("<dc:format>&e;</dc:format>"),
     kXMPErr_BadXML},
    {"an undefined entity", InDescription("<dc:format>&undefined;</dc:format>"), kXMPErr_BadXML},
    {"elements nested deeper than the bound", NestedElements(1000), kXMPErr_BadXML},
    {"properties nested deeper than the bound", NestedStructures(150), kXMPErr_BadXMP},
    {"junk after the packet", kValidPacket + "<extra/>", kXMPErr_BadXML},
    {"invalid UTF-8", InDescription("<dc:format>\xC3\x28</dc:format>"), kXMPErr_BadXML},
    {"not an XMP packet", "<html><body/></html>", kXMPErr_BadXMP},
    {"x:xmpmeta without rdf:RDF", "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>", kXMPErr_BadXMP},
    {"a duplicate property", InDescription("<dc:format>a</dc:format><dc:format>b</dc:format>"), kXMPErr_BadXMP},
    {"a property twice, as attribute and element",
     kRDFOpen +
         "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/' dc:format='a'>"
         "<dc:format>b</dc:format></rdf:Description>" +
         kRDFClose,
     kXMPErr_BadXMP},
    {"descriptions of different subjects",
     kRDFOpen + "<rdf:Description rdf:about='a'/><rdf:Description rdf:about='b'/>" + kRDFClose, kXMPErr_BadXMP},
    {"text mixed with elements", InDescription("<dc:subject>words<rdf:Bag/></dc:subject>"), kXMPErr_BadRDF},
    {"a literal XML value", InDescription("<dc:format rdf:parseType='Literal'><b>x</b></dc:format>"), kXMPErr_BadRDF},
    {"an element without a namespace", InDescription("<format>x</format>"), kXMPErr_BadRDF},
    {"an array item outside an array", InDescription("<dc:subject><rdf:Bag><dc:x/></rdf:Bag></dc:subject>"),
     kXMPErr_BadRDF},
    {"something other than a description in rdf:RDF", kRDFOpen + "<rdf:Bag/>" + kRDFClose, kXMPErr_BadRDF},
};

class XMPDamagedPacketTest : public ::testing::TestWithParam<DamagedCase>
{
};

TEST_P(XMPDamagedPacketTest, RaisesWithItsCodeAndLeavesTheObjectAsItWas)
{
    const DamagedCase& damaged = GetParam();
    SXMPMeta xmp;
    // Several packets carry a dc:format of their own, so a value left over from a partial read
    // would replace "before" and show up below.
    xmp.SetProperty(kXMP_NS_DC, "format", "before");
    try
    {
        xmp.ParseFromBuffer(damaged.mPacket.data(), damaged.mPacket.size());
        // ADD_FAILURE does not end the test, so the state of the object is still checked after a
        // read that wrongly succeeds.
        ADD_FAILURE() << damaged.mFault << ": read without an error";
    }
    catch (const XMP_Error& error)
    {
        EXPECT_EQ(error.GetID(), damaged.mExpectedID) << damaged.mFault << ": " << error.GetErrMsg();
        EXPECT_STRNE(error.GetErrMsg(), "");
    }
    std::string format;
    EXPECT_TRUE(xmp.GetProperty(kXMP_NS_DC, "format", &format, nullptr)) << damaged.mFault;
    EXPECT_EQ(format, "before") << damaged.mFault;
}

TEST_P(XMPDamagedPacketTest, RaisesFromTheParsingConstructorToo)
{
    const DamagedCase& damaged = GetParam();
    EXPECT_THROW(SXMPMeta(damaged.mPacket.data(), damaged.mPacket.size()), XMP_Error) << damaged.mFault;
}

INSTANTIATE_TEST_SUITE_P(Faults, XMPDamagedPacketTest, ::testing::ValuesIn(kDamaged));

TEST(XMPPacketLimitsTest, TheDeepestTreeThatReadsAlsoWritesAndReadsBack)
{
    const std::string packet = NestedStructures(100); // the top-level property among them
    const SXMPMeta xmp(packet.data(), packet.size());
    std::string written;
    xmp.SerializeToBuffer(&written);
    // Reading back what was written shows that the writer's own layout does not push a tree of the
    // greatest tested depth over the reader's bound.
    EXPECT_NO_THROW(SXMPMeta(written.data(), written.size()));
}

TEST(XMPPacketLimitsTest, ATreeTooDeepToReadBackIsNotWritten)
{
    SXMPMeta xmp;
    // "a" plus 100 steps makes 101 levels, one more than the tree that reads above. SetProperty
    // stands outside the try block because building such a tree is allowed; the refusal belongs to
    // the serializer.
    std::string path = "a";
    for (int level = 0; level < 100; ++level)
        path += "/dc:a";
    xmp.SetProperty(kXMP_NS_DC, path, "deep");
    std::string written;
    try
    {
        xmp.SerializeToBuffer(&written);
        ADD_FAILURE() << "a tree of 101 levels was written";
    }
    catch (const XMP_Error& error)
    {
        EXPECT_EQ(error.GetID(), kXMPErr_BadXMP);
    }
}

TEST(XMPPacketLimitsTest, AnEmptyBufferIsAnEmptyObject)
{
    SXMPMeta xmp;
    xmp.SetProperty(kXMP_NS_DC, "format", "before");
    // Zero bytes clear the object without an error, unlike a buffer of white space, which is
    // kXMPErr_BadXML in the table.
    xmp.ParseFromBuffer("", 0);
    EXPECT_FALSE(xmp.DoesPropertyExist(kXMP_NS_DC, "format"));
}

TEST(XMPPacketLimitsTest, AWellFormedPacketWithTheWrapperReads)
{
    // The byte order mark appears twice, ahead of the packet and as the value of begin. A hex
    // escape takes in every hex digit that follows it, so the character after \xBF must not be
    // one; here it is '<' or a quote.
    const std::string packet = "\xEF\xBB\xBF<?xpacket begin='\xEF\xBB\xBF' id='W5M0MpCehiHzreSzNTczkc9d'?>\n" +
                               kValidPacket + "\n      \n<?xpacket end='w'?>";
    const SXMPMeta xmp(packet.data(), packet.size());
    std::string format;
    EXPECT_TRUE(xmp.GetProperty(kXMP_NS_DC, "format", &format, nullptr));
    EXPECT_EQ(format, "video/mp4");
}
} // namespace
