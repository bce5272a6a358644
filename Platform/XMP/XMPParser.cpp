/*
 * Turns a serialized XMP packet into the property tree of an __XMPMeta__, in two passes. Expat's
 * callbacks first build a plain tree of elements, attributes and text; a recursive descent over
 * that tree then makes nodes with values, forms and qualifiers. The second pass starts only when
 * the whole buffer has been parsed, so malformed XML leaves the output untouched. The xml:lang in
 * force travels down the descent as a parameter and ends up as a qualifier on simple values.
 * Errors leave as XMP_Error, with separate codes for bad XML, bad RDF and a broken data model.
 */
#include "XMP/XMPParser.h"

#include "XMP/XMPError.h"
#include "XMP/XMPNamespaceRegistry.h"
#include "XMP/XMPNamespaces.h"

#include <expat.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace XMPInternal
{
namespace
{
// Expat reports a namespaced name as "URI<sep>local<sep>prefix". The separator cannot occur in XML text.
constexpr char kNameSeparator = '\x01';
// XML_Parse takes its length as an int, so a buffer goes in by pieces of at most 65536 bytes and
// the cast cannot overflow.
constexpr std::size_t kChunkSize = 1 << 16;

struct XMLName
{
    std::string mURI;
    std::string mLocal;
    std::string mPrefix;

    bool Is(std::string_view inURI, std::string_view inLocal) const { return mURI == inURI && mLocal == inLocal; }
};

struct XMLAttribute
{
    XMLName mName;
    std::string mValue;
};

struct XMLElement
{
    XMLName mName;
    std::vector<XMLAttribute> mAttributes;
    std::vector<XMLElement> mChildren;
    std::string mText; // all character data directly inside, in order
};

// The number of parts varies. A prefixed rdf:li gives the RDF URI, "li" and "rdf"; an element in a
// default namespace gives two parts and an empty mPrefix; an unprefixed attribute gives its local
// name alone, and mURI stays empty.
XMLName SplitName(const char* inExpatName)
{
    const std::string_view text(inExpatName);
    XMLName name;
    const std::size_t first = text.find(kNameSeparator);
    if (first == std::string_view::npos)
    {
        name.mLocal = text;
        return name;
    }
    name.mURI = text.substr(0, first);
    const std::size_t second = text.find(kNameSeparator, first + 1);
    name.mLocal =
        text.substr(first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1);
    if (second != std::string_view::npos)
        name.mPrefix = text.substr(second + 1);
    return name;
}

bool IsBlank(std::string_view inText)
{
    return inText.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

/// Builds a small element tree from Expat's events, refusing what an XMP packet never needs.
class XMLReader
{
public:
    XMLElement Read(const char* inBuffer, std::size_t inSize)
    {
        std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(XML_ParserCreateNS(nullptr, kNameSeparator),
                                                                            &XML_ParserFree);
        if (!parser)
            throw XMP_Error(kXMPErr_BadXML, "the XML parser could not be created");
        mParser = parser.get();
        // Adds the prefix as the third part of a name. Without it mPrefix would stay empty, and
        // error messages and mPacketPrefixes would lose the packet's own prefixes.
        XML_SetReturnNSTriplet(mParser, 1);
        XML_SetParamEntityParsing(mParser, XML_PARAM_ENTITY_PARSING_NEVER);
        XML_SetUserData(mParser, this);
        XML_SetElementHandler(mParser, &XMLReader::OnStart, &XMLReader::OnEnd);
        XML_SetCharacterDataHandler(mParser, &XMLReader::OnText);
        XML_SetStartDoctypeDeclHandler(mParser, &XMLReader::OnDoctype);
        XML_SetEntityDeclHandler(mParser, &XMLReader::OnEntity);

        std::size_t done = 0;
        // The body runs at least once, so an empty buffer also reaches Expat and is reported as an
        // error. 150000 bytes go in as 65536, 65536 and 18928, with the last flag set on the third
        // call; without that flag Expat would not report a packet that breaks off.
        do
        {
            const std::size_t chunk = std::min(kChunkSize, inSize - done);
            const bool last = done + chunk == inSize;
            if (XML_Parse(mParser, inBuffer + done, static_cast<int>(chunk), last) != XML_STATUS_OK)
                Fail();
            done += chunk;
        } while (done < inSize);
        if (!mRoot)
            throw XMP_Error(kXMPErr_BadXML, "the packet holds no element");
        return std::move(*mRoot);
    }

private:
    [[noreturn]] void Fail()
    {
        // Stopping the parser makes XML_Parse fail with a general "aborted" code, so a recorded
        // refusal goes first because it names the actual reason.
        if (mRefusal)
            throw XMP_Error(kXMPErr_BadXML, *mRefusal);
        throw XMP_Error(kXMPErr_BadXML, std::string("the packet is not well-formed XML: ") +
                                            XML_ErrorString(XML_GetErrorCode(mParser)) + " at line " +
                                            std::to_string(XML_GetCurrentLineNumber(mParser)));
    }

    // Handlers run inside Expat's C code, so a refusal is recorded here and thrown by Fail once
    // XML_Parse has returned. The first reason is kept, since a few callbacks can still arrive
    // after the stop.
    void Refuse(std::string inWhy)
    {
        if (!mRefusal)
            mRefusal = std::move(inWhy);
        XML_StopParser(mParser, XML_FALSE);
    }

    static void OnStart(void* inSelf, const XML_Char* inName, const XML_Char** inAttributes)
    {
        auto& self = *static_cast<XMLReader*>(inSelf);
        if (self.mRefusal)
            return;
        // mOpen holds the ancestors of the new element, so its size is the number of levels above
        // it. The limit also bounds the recursion of RDFReader and of XMLElement's destructor,
        // both of which follow the nesting.
        if (static_cast<int>(self.mOpen.size()) >= kMaxElementDepth)
            return self.Refuse("elements nest deeper than " + std::to_string(kMaxElementDepth) + " levels");

        XMLElement element;
        element.mName = SplitName(inName);
        // Expat passes names and values in turn and ends the array with a null pointer.
        for (const XML_Char** attribute = inAttributes; *attribute; attribute += 2)
            element.mAttributes.push_back({SplitName(attribute[0]), attribute[1]});

        // Only the root finds mOpen empty, because Expat rejects a second outer element as an
        // error.
        if (self.mOpen.empty())
        {
            self.mRoot = std::make_unique<XMLElement>(std::move(element));
            self.mOpen.push_back(self.mRoot.get());
        }
        else
        {
            // Only the innermost open element grows, so the pointers to its ancestors stay valid.
            self.mOpen.push_back(&self.mOpen.back()->mChildren.emplace_back(std::move(element)));
        }
    }

    static void OnEnd(void* inSelf, const XML_Char*)
    {
        auto& self = *static_cast<XMLReader*>(inSelf);
        // After a refusal in OnStart, Expat can still report the end of an empty element that was
        // not pushed. The pop may then take its parent instead, which no longer matters because
        // Read throws and drops the tree.
        if (!self.mOpen.empty())
            self.mOpen.pop_back();
    }

    static void OnText(void* inSelf, const XML_Char* inText, int inLength)
    {
        auto& self = *static_cast<XMLReader*>(inSelf);
        // Expat may deliver one run of text in several calls, for example around a character
        // reference or at the border of two chunks, so the pieces are appended. inText is not
        // null-terminated; only inLength bounds it.
        if (!self.mOpen.empty())
            self.mOpen.back()->mText.append(inText, static_cast<std::size_t>(inLength));
    }

    static void OnDoctype(void* inSelf, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        static_cast<XMLReader*>(inSelf)->Refuse("the packet has a document type declaration");
    }

    // Entities can be declared only inside a document type declaration, which OnDoctype refuses
    // first, and that first reason is the one reported. Predefined ones such as &amp; need no
    // declaration and still work.
    static void OnEntity(void* inSelf, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                         const XML_Char*, const XML_Char*)
    {
        static_cast<XMLReader*>(inSelf)->Refuse("the packet declares an entity");
    }

    XML_Parser mParser = nullptr;
    std::unique_ptr<XMLElement> mRoot;
    // The path from the root to the innermost open element. The pointers lead into the tree that
    // mRoot owns.
    std::vector<XMLElement*> mOpen;
    std::optional<std::string> mRefusal;
};

// For structure that RDF or XMP's subset of it does not allow, such as stray text, typed nodes or
// unexpected attributes.
[[noreturn]] void BadRDF(const std::string& inWhy)
{
    throw XMP_Error(kXMPErr_BadRDF, inWhy);
}

// For packets whose RDF can be read but whose content breaks the data model, such as duplicate
// names, differing subjects or too much depth, and for a wrong outer structure.
[[noreturn]] void BadXMP(const std::string& inWhy)
{
    throw XMP_Error(kXMPErr_BadXMP, inWhy);
}

std::string Spell(const XMLName& inName)
{
    return inName.mPrefix.empty() ? inName.mLocal : inName.mPrefix + ":" + inName.mLocal;
}

/// The attributes of a property element, sorted by their role.
struct PropertyAttributes
{
    // The pointers lead into the element, which must outlive this struct. Null means that the
    // attribute is absent, not that it is empty: an empty rdf:resource still makes a URI node.
    const std::string* mLanguage = nullptr;
    const std::string* mResource = nullptr;
    const std::string* mParseType = nullptr;
    std::vector<const XMLAttribute*> mProperties; // attributes that are fields or qualifiers
};

/// Turns the element tree of an RDF/XML packet into the XMP data model.
class RDFReader
{
public:
    explicit RDFReader(__XMPMeta__& outTree) : mTree(outTree) {}

    void ReadPacket(const XMLElement& inRoot)
    {
        const XMLElement* rdf = nullptr;
        if (inRoot.mName.Is(kXMP_NS_RDF, "RDF"))
        {
            rdf = &inRoot;
        }
        else if (inRoot.mName.Is(kXMP_NS_Meta, "xmpmeta") || inRoot.mName.Is(kXMP_NS_Meta, "xapmeta"))
        {
            for (const XMLElement& child : inRoot.mChildren)
            {
                if (!child.mName.Is(kXMP_NS_RDF, "RDF"))
                    BadXMP("unexpected element " + Spell(child.mName) + " in " + Spell(inRoot.mName));
                if (rdf)
                    BadXMP("more than one rdf:RDF");
                rdf = &child;
            }
            if (!rdf)
                BadXMP(Spell(inRoot.mName) + " holds no rdf:RDF");
        }
        else
        {
            BadXMP("not an XMP packet: the outer element is " + Spell(inRoot.mName));
        }
        ReadRDF(*rdf);
        // Runs after all descriptions are read, because a subject's properties may be spread over
        // several rdf:Description elements and the same name in two of them is a duplicate too.
        CheckUnique(mTree.mProperties, "property");
        // Counts nodes, not XML elements, so this limit is separate from kMaxElementDepth. A
        // property holding a simple array takes three nested elements (property, rdf:Bag, rdf:li)
        // but only two levels of nodes.
        for (const XMPNode& property : mTree.mProperties)
            if (NodeDepth(property, kMaxNodeDepth + 1) > kMaxNodeDepth)
                BadXMP("properties nest deeper than " + std::to_string(kMaxNodeDepth) + " levels");
    }

private:
    void ReadRDF(const XMLElement& inRDF)
    {
        if (!IsBlank(inRDF.mText))
            BadRDF("text directly in rdf:RDF");
        bool first = true;
        for (const XMLElement& description : inRDF.mChildren)
        {
            if (!description.mName.Is(kXMP_NS_RDF, "Description"))
                BadRDF("rdf:RDF may hold only rdf:Description, not " + Spell(description.mName));
            ReadTopDescription(description, first);
            first = false;
        }
    }

    void ReadTopDescription(const XMLElement& inDescription, bool inFirst)
    {
        std::string about;
        std::string language;
        // Property attributes are set aside until the loop ends, because xml:lang applies to them
        // as well and may come after them.
        std::vector<const XMLAttribute*> properties;
        for (const XMLAttribute& attribute : inDescription.mAttributes)
        {
            if (attribute.mName.Is(kXMP_NS_RDF, "about"))
                about = attribute.mValue;
            else if (attribute.mName.Is(kXMP_NS_XML, "lang"))
                language = attribute.mValue;
            else if (!IsIgnoredAttribute(attribute))
                properties.push_back(&attribute);
        }
        // The first description sets the subject and later ones must repeat it exactly. A missing
        // rdf:about reads as empty, so it matches another missing one but not a named subject.
        if (inFirst)
            mTree.mAbout = about;
        else if (about != mTree.mAbout)
            BadXMP("the rdf:Description elements describe different subjects");
        if (!IsBlank(inDescription.mText))
            BadRDF("text directly in rdf:Description");

        for (const XMLAttribute* attribute : properties)
            mTree.mProperties.push_back(SimpleFromAttribute(*attribute, language));
        for (const XMLElement& element : inDescription.mChildren)
            mTree.mProperties.push_back(ReadNamedProperty(element, language));
    }

    /// rdf:ID, rdf:nodeID and rdf:datatype carry nothing that XMP keeps; the other xml: attributes neither.
    static bool IsIgnoredAttribute(const XMLAttribute& inAttribute)
    {
        const XMLName& name = inAttribute.mName;
        // xml:lang is left out because it carries meaning; the callers handle it themselves.
        if (name.mURI == kXMP_NS_XML)
            return name.mLocal != "lang";
        return name.Is(kXMP_NS_RDF, "ID") || name.Is(kXMP_NS_RDF, "nodeID") || name.Is(kXMP_NS_RDF, "datatype");
    }

    /// Names must be unique among the properties of the subject, the fields of a structure and the qualifiers of
    /// a node. Checked once a list is complete, by sorting, so that a packet of many names costs n log n.
    static void CheckUnique(const std::vector<XMPNode>& inNodes, const char* inWhat)
    {
        // Sorts views into the nodes, so the nodes keep the packet's order. Names are compared by
        // URI: two prefixes bound to one URI still give a duplicate.
        std::vector<std::pair<std::string_view, std::string_view>> names;
        names.reserve(inNodes.size());
        for (const XMPNode& node : inNodes)
            names.emplace_back(node.mNamespace, node.mName);
        std::sort(names.begin(), names.end());
        const auto duplicate = std::adjacent_find(names.begin(), names.end());
        if (duplicate != names.end())
            BadXMP(std::string("duplicate ") + inWhat + " " + std::string(duplicate->second));
    }

    void NameNode(const XMLName& inName, XMPNode& outNode)
    {
        // An unprefixed attribute has no namespace even where a default one is declared. A plain
        // "about" on rdf:Description is therefore not taken for rdf:about and ends here.
        if (inName.mURI.empty())
            BadRDF("the name " + inName.mLocal + " has no namespace");
        if (inName.mURI == kXMP_NS_RDF)
            BadRDF("rdf:" + inName.mLocal + " cannot name a property");
        // A prefix for a URI that the registry does not know is remembered with this tree only, so
        // reading a packet does not change the process-wide registry. try_emplace keeps the first
        // prefix when the packet uses several for one URI.
        if (!inName.mPrefix.empty() && !NamespaceRegistry::PrefixOf(inName.mURI))
            mTree.mPacketPrefixes.try_emplace(inName.mURI, inName.mPrefix);
        outNode.mNamespace = inName.mURI;
        outNode.mName = inName.mLocal;
    }

    /// A property attribute is a simple literal; the xml:lang in force applies to it as to an element's text.
    XMPNode SimpleFromAttribute(const XMLAttribute& inAttribute, const std::string& inLanguage)
    {
        XMPNode node;
        NameNode(inAttribute.mName, node);
        node.mValue = inAttribute.mValue;
        if (!inLanguage.empty())
            node.AddQualifier(LanguageQualifier(inLanguage));
        return node;
    }

    static XMPNode LanguageQualifier(const std::string& inLanguage)
    {
        XMPNode lang;
        lang.mNamespace = kXMP_NS_XML;
        lang.mName = "lang";
        lang.mValue = inLanguage;
        return lang;
    }

    XMPNode ReadNamedProperty(const XMLElement& inElement, const std::string& inLanguage)
    {
        XMPNode node;
        NameNode(inElement.mName, node);
        ReadPropertyContent(inElement, inLanguage, node);
        return node;
    }

    PropertyAttributes SortAttributes(const XMLElement& inElement)
    {
        PropertyAttributes sorted;
        for (const XMLAttribute& attribute : inElement.mAttributes)
        {
            const XMLName& name = attribute.mName;
            if (name.Is(kXMP_NS_XML, "lang"))
                sorted.mLanguage = &attribute.mValue;
            else if (name.Is(kXMP_NS_RDF, "resource"))
                sorted.mResource = &attribute.mValue;
            else if (name.Is(kXMP_NS_RDF, "parseType"))
                sorted.mParseType = &attribute.mValue;
            else if (IsIgnoredAttribute(attribute))
                continue;
            else if (name.mURI == kXMP_NS_RDF)
                BadRDF("unexpected attribute rdf:" + name.mLocal + " on " + Spell(inElement.mName));
            else
                sorted.mProperties.push_back(&attribute);
        }
        return sorted;
    }

    /// Fills the value, form and qualifiers of a property element (or an array item) into ioNode.
    void ReadPropertyContent(const XMLElement& inElement, const std::string& inLanguage, XMPNode& ioNode)
    {
        const PropertyAttributes attributes = SortAttributes(inElement);
        // An element's own xml:lang becomes its node's qualifier; what lies inside does not repeat it.
        static const std::string kNoLanguage;
        // Under a description with xml:lang "en", a plain dc:format gets the qualifier "en" from
        // its literal. One with its own "de" passes an empty language inward, and only "de" is
        // added at the end. The empty string is static so that the reference has something lasting
        // to bind to.
        const std::string& language = attributes.mLanguage ? kNoLanguage : inLanguage;

        if (attributes.mParseType)
        {
            if (*attributes.mParseType != "Resource")
                BadRDF("rdf:parseType=\"" + *attributes.mParseType + "\" is not used in XMP");
            if (attributes.mResource || !attributes.mProperties.empty() || !IsBlank(inElement.mText))
                BadRDF(Spell(inElement.mName) + " mixes rdf:parseType=\"Resource\" with other content");
            // The child elements are the fields themselves, with no rdf:Description around them.
            // The attribute list is empty because the check above has refused property attributes.
            ReadResourceContent({}, inElement.mChildren, language, ioNode);
        }
        else if (inElement.mChildren.empty())
        {
            ReadEmptyOrLiteral(inElement, attributes, language, ioNode);
        }
        else
        {
            if (!IsBlank(inElement.mText))
                BadRDF(Spell(inElement.mName) + " mixes text and elements");
            if (attributes.mResource || !attributes.mProperties.empty())
                BadRDF(Spell(inElement.mName) + " has both attributes and a child element");
            // The one child is the rdf:Bag, rdf:Seq, rdf:Alt or rdf:Description that holds the
            // actual content.
            if (inElement.mChildren.size() != 1)
                BadRDF(Spell(inElement.mName) + " must hold one node element");
            ReadNodeElement(inElement.mChildren.front(), language, ioNode);
        }

        if (attributes.mLanguage)
            ioNode.AddQualifier(LanguageQualifier(*attributes.mLanguage));
        CheckUnique(ioNode.mQualifiers, "qualifier");
    }

    void ReadEmptyOrLiteral(const XMLElement& inElement, const PropertyAttributes& inAttributes,
                            const std::string& inLanguage, XMPNode& ioNode)
    {
        // Beside rdf:resource, other attributes qualify the URI; without it, the branch below
        // makes them fields of a structure. The inherited language is not applied to a URI.
        if (inAttributes.mResource)
        {
            if (!IsBlank(inElement.mText))
                BadRDF(Spell(inElement.mName) + " has both rdf:resource and text");
            ioNode.mValue = *inAttributes.mResource;
            ioNode.mOptions |= kXMP_PropValueIsURI;
            for (const XMLAttribute* attribute : inAttributes.mProperties)
                ioNode.AddQualifier(SimpleFromAttribute(*attribute, {}));
            return;
        }
        if (!inAttributes.mProperties.empty())
        {
            if (!IsBlank(inElement.mText))
                BadRDF(Spell(inElement.mName) + " has both property attributes and text");
            // For example, an xmpMM:DerivedFrom with two stRef attributes and no content becomes a
            // structure of two fields.
            ReadResourceContent(inAttributes.mProperties, {}, inLanguage, ioNode);
            return;
        }
        ioNode.mValue = inElement.mText; // kept exactly, blanks and all
        if (!inLanguage.empty())
            ioNode.AddQualifier(LanguageQualifier(inLanguage));
    }

    /// The content of rdf:Description or of rdf:parseType="Resource": fields of a structure, or, when rdf:value is
    /// among them, a value and its qualifiers.
    void ReadResourceContent(const std::vector<const XMLAttribute*>& inAttributes,
                             const std::vector<XMLElement>& inElements, const std::string& inLanguage, XMPNode& ioNode)
    {
        const auto value = std::find_if(inElements.begin(), inElements.end(), [](const XMLElement& inElement) {
            return inElement.mName.Is(kXMP_NS_RDF, "value");
        });
        if (value != inElements.end())
        {
            // The value is read into the same node, which thus takes its form, be it simple, array
            // or structure. An rdf:value of "5" beside an a:unit of "mm" gives one node with the
            // value "5" and the qualifier a:unit "mm".
            ReadPropertyContent(*value, inLanguage, ioNode);
            for (const XMLAttribute* attribute : inAttributes)
                ioNode.AddQualifier(SimpleFromAttribute(*attribute, {}));
            for (auto element = inElements.begin(); element != inElements.end(); ++element)
                if (element != value)
                    ioNode.AddQualifier(ReadNamedProperty(*element, inLanguage));
            return;
        }
        // Set even when no field follows, so an empty rdf:Description yields an empty structure
        // and not an empty text.
        ioNode.mOptions |= kXMP_PropValueIsStruct;
        for (const XMLAttribute* attribute : inAttributes)
            ioNode.mChildren.push_back(SimpleFromAttribute(*attribute, inLanguage));
        for (const XMLElement& element : inElements)
            ioNode.mChildren.push_back(ReadNamedProperty(element, inLanguage));
        CheckUnique(ioNode.mChildren, "field");
    }

    void ReadNodeElement(const XMLElement& inNode, const std::string& inLanguage, XMPNode& ioNode)
    {
        const XMLName& name = inNode.mName;
        if (name.Is(kXMP_NS_RDF, "Bag") || name.Is(kXMP_NS_RDF, "Seq") || name.Is(kXMP_NS_RDF, "Alt"))
            return ReadArray(inNode, inLanguage, ioNode);
        if (!name.Is(kXMP_NS_RDF, "Description"))
            BadRDF("typed node " + Spell(name) + " is not used in XMP");
        if (!IsBlank(inNode.mText))
            BadRDF("text directly in a nested rdf:Description");
        std::vector<const XMLAttribute*> fields;
        // Unlike on a property element, xml:lang here does not become a qualifier of the
        // structure. It replaces the inherited language for the values inside, and an empty one
        // cancels it.
        const std::string* language = &inLanguage;
        for (const XMLAttribute& attribute : inNode.mAttributes)
        {
            if (attribute.mName.Is(kXMP_NS_XML, "lang"))
                language = &attribute.mValue;
            if (IsIgnoredAttribute(attribute) || attribute.mName.Is(kXMP_NS_RDF, "about") ||
                attribute.mName.Is(kXMP_NS_XML, "lang"))
                continue;
            if (attribute.mName.mURI == kXMP_NS_RDF || attribute.mName.mURI == kXMP_NS_XML)
                BadRDF("unexpected attribute " + Spell(attribute.mName) + " on a nested rdf:Description");
            fields.push_back(&attribute);
        }
        ReadResourceContent(fields, inNode.mChildren, *language, ioNode);
    }

    void ReadArray(const XMLElement& inArray, const std::string& inLanguage, XMPNode& ioNode)
    {
        if (!IsBlank(inArray.mText))
            BadRDF("text directly in rdf:" + inArray.mName.mLocal);
        // The form bits add up: rdf:Bag gives 0x200, rdf:Seq 0x600 and rdf:Alt 0xE00. An rdf:Alt
        // whose items all carry a language ends as 0x1E00.
        ioNode.mOptions |= kXMP_PropValueIsArray;
        if (inArray.mName.mLocal != "Bag")
            ioNode.mOptions |= kXMP_PropArrayIsOrdered;
        const bool alternate = inArray.mName.mLocal == "Alt";
        if (alternate)
            ioNode.mOptions |= kXMP_PropArrayIsAlternate;

        // Starts false for an array without items, so an empty rdf:Alt is not marked as alt text.
        bool everyItemHasLanguage = !inArray.mChildren.empty();
        for (const XMLElement& element : inArray.mChildren)
        {
            if (!element.mName.Is(kXMP_NS_RDF, "li"))
                BadRDF("rdf:" + inArray.mName.mLocal + " may hold only rdf:li, not " + Spell(element.mName));
            // Items stay unnamed; NameNode would refuse rdf:li. The reference holds because
            // reading the item adds nothing to ioNode.mChildren, which grows again only in the
            // next round.
            XMPNode& item = ioNode.mChildren.emplace_back();
            ReadPropertyContent(element, inLanguage, item);
            everyItemHasLanguage = everyItemHasLanguage && item.IsSimple() && item.Language();
        }
        if (alternate && everyItemHasLanguage)
            ioNode.mOptions |= kXMP_PropArrayIsAltText;
    }

    __XMPMeta__& mTree;
};
} // namespace

// Expects an empty outTree, since properties are appended to what it already holds. When the
// second pass throws, whatever was read before the error remains in it. root must outlive the
// RDFReader, which works with pointers into it.
void ParsePacket(const char* inBuffer, std::size_t inSize, __XMPMeta__& outTree)
{
    const XMLElement root = XMLReader().Read(inBuffer, inSize);
    RDFReader(outTree).ReadPacket(root);
}
} // namespace XMPInternal
