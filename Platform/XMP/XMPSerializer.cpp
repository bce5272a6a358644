/*
 * Writes a node tree as an XMP packet: header, RDF/XML, white space and trailer, appended in that
 * order to one string. SerializePacket first rejects trees that are too deep, which also bounds
 * the recursion of everything after it. PacketWriter then builds a PrefixTable from the whole tree
 * before it writes an element, because the namespace declarations stand on the rdf:Description
 * that encloses all properties. WriteNode and WriteValue call each other to descend, the first
 * dealing with qualifiers and the second with the form of the value.
 */
#include "XMP/XMPSerializer.h"

#include "XMP/XMPError.h"
#include "XMP/XMPNamespaceRegistry.h"
#include "XMP/XMPNamespaces.h"

#include <set>
#include <vector>

namespace XMPInternal
{
namespace
{
// The packet wrapper: the begin attribute holds U+FEFF, and the id is fixed for every XMP packet.
constexpr std::string_view kPacketHeader = "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n";
constexpr std::string_view kPacketTrailer = "<?xpacket end=\"w\"?>";
// Counts the line feed that ends the line.
constexpr std::size_t kPaddingLineLength = 100;

// Where a value is going. An XML reader turns a literal tab or line feed in an attribute into a
// blank, so there they are written as character references; in text they survive as they are.
enum class Escape
{
    Text,
    Attribute,
};

/// Appends a value escaped for XML. Characters that XML 1.0 cannot carry at all (C0 controls other than tab,
/// line feed and carriage return, U+FFFE, U+FFFF) become blanks.
void AppendEscaped(std::string& ioOut, std::string_view inValue, Escape inEscape)
{
    for (std::size_t i = 0; i < inValue.size(); ++i)
    {
        const char c = inValue[i];
        switch (c)
        {
        case '&':
            ioOut += "&amp;";
            continue;
        case '<':
            ioOut += "&lt;";
            continue;
        case '>':
            ioOut += "&gt;";
            continue;
        case '\r':
            ioOut += "&#xD;"; // a bare carriage return would be read back as a line feed
            continue;
        case '"':
            ioOut += inEscape == Escape::Attribute ? "&quot;" : "\"";
            continue;
        case '\n':
            ioOut += inEscape == Escape::Attribute ? "&#xA;" : "\n";
            continue;
        case '\t':
            ioOut += inEscape == Escape::Attribute ? "&#x9;" : "\t";
            continue;
        default:
            break;
        }
        // Unsigned, because a plain char may be negative for UTF-8 bytes from 0x80 up and would
        // then pass for a control character.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20)
        {
            ioOut += ' ';
        }
        else if (byte == 0xEF && i + 2 < inValue.size() && static_cast<unsigned char>(inValue[i + 1]) == 0xBF &&
                 (static_cast<unsigned char>(inValue[i + 2]) & 0xFEu) == 0xBE)
        {
            ioOut += ' ';
            // U+FFFE and U+FFFF are EF BF BE and EF BF BF; the mask drops the one bit in which
            // they differ. The three bytes yield one blank, with the loop's own step passing the
            // third.
            i += 2;
        }
        else
        {
            ioOut += c;
        }
    }
}

/// Chooses one prefix per namespace for this packet: the registered one, else the one the parsed packet used,
/// else "ns"; a number is appended where a prefix is taken.
class PrefixTable
{
public:
    explicit PrefixTable(const __XMPMeta__& inTree)
        : mRegistered(NamespaceRegistry::Snapshot()), mPacketPrefixes(inTree.mPacketPrefixes)
    {
        // Must be complete before Collect runs. It holds back every registered prefix, even of
        // namespaces this tree does not use, from the unregistered ones.
        for (const auto& [uri, prefix] : mRegistered)
            mRegisteredPrefixes.insert(prefix);
        for (const XMPNode& property : inTree.mProperties)
            Collect(property);
    }

    // Throws std::out_of_range for a URI that Collect did not meet, the empty one included. Array
    // items have no namespace, and are written as rdf:li without asking here.
    const std::string& PrefixOf(const std::string& inURI) const { return mChosen.at(inURI); }
    const std::vector<std::pair<std::string, std::string>>& Declarations() const { return mDeclarations; }

private:
    void Collect(const XMPNode& inNode)
    {
        if (!inNode.mNamespace.empty())
            Choose(inNode.mNamespace);
        for (const XMPNode& child : inNode.mChildren)
            Collect(child);
        for (const XMPNode& qualifier : inNode.mQualifiers)
            Collect(qualifier);
    }

    void Choose(const std::string& inURI)
    {
        if (mChosen.contains(inURI))
            return;
        std::string prefix;
        if (auto registered = mRegistered.find(inURI); registered != mRegistered.end())
        {
            // Taken without a look at mUsed: the prefixes made up below avoid all registered ones,
            // so none of them can hold it already.
            prefix = registered->second;
        }
        else
        {
            auto seen = mPacketPrefixes.find(inURI);
            const std::string base = seen != mPacketPrefixes.end() ? seen->second : "ns";
            prefix = base;
            // With no packet prefix known, three unregistered namespaces get "ns", "ns1" and
            // "ns2", provided these are free.
            for (int suffix = 1; mRegisteredPrefixes.contains(prefix) || mUsed.contains(prefix); ++suffix)
                prefix = base + std::to_string(suffix);
        }
        mUsed.insert(prefix);
        mChosen.emplace(inURI, prefix);
        // XML itself binds the xml prefix, and WriteRDF declares rdf on the enclosing rdf:RDF.
        if (inURI != kXMP_NS_XML && inURI != kXMP_NS_RDF)
            mDeclarations.emplace_back(prefix, inURI);
    }

    std::map<std::string, std::string, std::less<>> mRegistered;
    // Refers to the map inside the tree, so the tree must outlive this table.
    const std::map<std::string, std::string>& mPacketPrefixes;
    std::set<std::string> mRegisteredPrefixes;
    std::set<std::string> mUsed;
    std::map<std::string, std::string> mChosen;
    std::vector<std::pair<std::string, std::string>> mDeclarations; // prefix, URI, in first-use order
};

class PacketWriter
{
public:
    PacketWriter(const __XMPMeta__& inTree, std::string& outPacket) : mTree(inTree), mPrefixes(inTree), mOut(outPacket)
    {
    }

    void WriteRDF()
    {
        mOut += "<x:xmpmeta xmlns:x=\"";
        mOut += kXMP_NS_Meta;
        mOut += "\">\n <rdf:RDF xmlns:rdf=\"";
        mOut += kXMP_NS_RDF;
        mOut += "\">\n  <rdf:Description rdf:about=\"";
        AppendEscaped(mOut, mTree.mAbout, Escape::Attribute);
        mOut += '"';
        // Every namespace is declared here once, so the elements below need no declarations of
        // their own.
        for (const auto& [prefix, uri] : mPrefixes.Declarations())
        {
            mOut += "\n    xmlns:" + prefix + "=\"";
            AppendEscaped(mOut, uri, Escape::Attribute);
            mOut += '"';
        }
        if (mTree.mProperties.empty())
        {
            mOut += "/>\n";
        }
        else
        {
            mOut += ">\n";
            // Level 3, since x:xmpmeta, rdf:RDF and rdf:Description take levels 0 to 2.
            for (const XMPNode& property : mTree.mProperties)
                WriteNode(property, QualifiedName(property), 3);
            mOut += "  </rdf:Description>\n";
        }
        mOut += " </rdf:RDF>\n</x:xmpmeta>\n";
    }

private:
    std::string QualifiedName(const XMPNode& inNode) const
    {
        return mPrefixes.PrefixOf(inNode.mNamespace) + ":" + inNode.mName;
    }

    void Indent(int inLevel) { mOut.append(static_cast<std::size_t>(inLevel), ' '); }

    /// A node with its qualifiers. xml:lang is an attribute; other qualifiers need the rdf:value form.
    void WriteNode(const XMPNode& inNode, const std::string& inElement, int inLevel)
    {
        // A value "Hi" whose only qualifier is xml:lang "en" becomes one element with
        // xml:lang="en" around Hi. Any other qualifier turns the element into a resource that
        // holds rdf:value with Hi, followed by an element per such qualifier; the language stays
        // on the outer element.
        std::string attributes;
        bool otherQualifiers = false;
        for (const XMPNode& qualifier : inNode.mQualifiers)
        {
            if (qualifier.IsNamed(kXMP_NS_XML, "lang"))
            {
                attributes += " xml:lang=\"";
                AppendEscaped(attributes, qualifier.mValue, Escape::Attribute);
                attributes += '"';
            }
            else
            {
                otherQualifiers = true;
            }
        }
        if (!otherQualifiers)
            return WriteValue(inNode, inElement, attributes, inLevel);

        Indent(inLevel);
        mOut += "<" + inElement + attributes + " rdf:parseType=\"Resource\">\n";
        // The attributes are empty because the language is already on the outer element. A
        // qualified array shows the most elements one level can take: its own, rdf:value and the
        // rdf:Bag, rdf:Seq or rdf:Alt.
        WriteValue(inNode, "rdf:value", {}, inLevel + 1);
        for (const XMPNode& qualifier : inNode.mQualifiers)
            if (!qualifier.IsNamed(kXMP_NS_XML, "lang"))
                WriteNode(qualifier, QualifiedName(qualifier), inLevel + 1);
        Indent(inLevel);
        mOut += "</" + inElement + ">\n";
    }

    /// A node's value in its form, without its qualifiers.
    void WriteValue(const XMPNode& inNode, const std::string& inElement, const std::string& inAttributes, int inLevel)
    {
        Indent(inLevel);
        mOut += "<" + inElement + inAttributes;
        if (inNode.IsStruct())
        {
            // The parseType has to be written even without fields, or the element would look like
            // an empty simple value.
            if (inNode.mChildren.empty())
            {
                mOut += " rdf:parseType=\"Resource\"/>\n";
                return;
            }
            mOut += " rdf:parseType=\"Resource\">\n";
            for (const XMPNode& field : inNode.mChildren)
                WriteNode(field, QualifiedName(field), inLevel + 1);
        }
        else if (inNode.IsArray())
        {
            // Alternate is tested first, so an array with both bits set becomes rdf:Alt; one with
            // neither becomes rdf:Bag.
            const char* form = (inNode.mOptions & kXMP_PropArrayIsAlternate) ? "rdf:Alt"
                               : (inNode.mOptions & kXMP_PropArrayIsOrdered) ? "rdf:Seq"
                                                                             : "rdf:Bag";
            mOut += ">\n";
            Indent(inLevel + 1);
            mOut += std::string("<") + form;
            if (inNode.mChildren.empty())
            {
                mOut += "/>\n";
            }
            else
            {
                mOut += ">\n";
                for (const XMPNode& item : inNode.mChildren)
                    WriteNode(item, "rdf:li", inLevel + 2);
                Indent(inLevel + 1);
                mOut += std::string("</") + form + ">\n";
            }
        }
        else if (inNode.mOptions & kXMP_PropValueIsURI)
        {
            mOut += " rdf:resource=\"";
            AppendEscaped(mOut, inNode.mValue, Escape::Attribute);
            mOut += "\"/>\n";
            return;
        }
        else
        {
            mOut += ">";
            // No line break or indent goes between the tags and the text, since it would become
            // part of the value.
            AppendEscaped(mOut, inNode.mValue, Escape::Text);
            mOut += "</" + inElement + ">\n";
            return;
        }
        Indent(inLevel);
        mOut += "</" + inElement + ">\n";
    }

    const __XMPMeta__& mTree;
    PrefixTable mPrefixes;
    std::string& mOut;
};

void AppendPadding(std::string& ioOut, std::uint32_t inPadding)
{
    // Each line ends in a line feed that counts towards the total: 2048 bytes are 20 lines of 100
    // and one of 48, the last being 47 blanks and a line feed. As line is at least 1 in the loop,
    // line - 1 cannot wrap around.
    std::size_t left = inPadding;
    while (left > 0)
    {
        const std::size_t line = std::min(left, kPaddingLineLength);
        ioOut.append(line - 1, ' ');
        ioOut += '\n';
        left -= line;
    }
}
} // namespace

std::string SerializePacket(const __XMPMeta__& inTree, std::uint32_t inPadding)
{
    // What is written must read back, and a read accepts no deeper tree.
    for (const XMPNode& property : inTree.mProperties)
        if (NodeDepth(property, kMaxNodeDepth + 1) > kMaxNodeDepth)
            throw XMP_Error(kXMPErr_BadXMP, "property " + property.mName + " nests deeper than " +
                                                std::to_string(kMaxNodeDepth) + " levels");
    std::string packet(kPacketHeader);
    PacketWriter(inTree, packet).WriteRDF();
    // Zero selects the default, so a packet without any padding cannot be asked for.
    AppendPadding(packet, inPadding == 0 ? kDefaultPadding : inPadding);
    packet += kPacketTrailer;
    return packet;
}
} // namespace XMPInternal
