#pragma once
// The XMP object model: one tree of metadata properties, read from and written to RDF/XML packets.
#include "Core/Export.h"
#include "XMP/XMPDateTime.h"
#include "XMP/XMPError.h"
#include "XMP/XMPOptions.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

/// The tree behind an SXMPMeta. Opaque to callers; passed between libraries as an XMPMetaRef.
struct __XMPMeta__;
using XMPMetaRef = __XMPMeta__*;

/// One XMP tree: top-level properties by namespace URI and name, each a simple value, a structure of fields or an
/// array of items, any of them with qualifiers (xml:lang among them).
///
/// Handle semantics: an SXMPMeta refers to a tree, and copies refer to the same tree, so a change through one copy
/// is seen through all; the tree lives while any handle to it lives. Clone() makes an independent tree. An
/// XMPMetaRef from GetInternalRef() wraps back into a handle of the same tree.
///
/// Paths name a node below a top-level property: "Name", "Name/ns:field", "Name[2]", "Name[last()]/ns:field",
/// "Name/?ns:qualifier". The first step is in the namespace given with the path (its prefix may be left out); every
/// later step names its namespace by a registered prefix. Array indices start at 1.
///
/// Values are UTF-8. A packet is untrusted input: ParseFromBuffer refuses document type declarations and entity
/// definitions, bounds the nesting depth, and raises XMP_Error for anything it cannot read, leaving the object as it
/// was. Nothing here reads or writes files.
///
/// Threads: an object, and all handles of one tree, must be used by one thread at a time; the caller's lock guards
/// it. The namespace registry is process-wide and takes any thread.
class NOX_PLATFORM_API SXMPMeta
{
public:
    /// An empty tree.
    SXMPMeta();
    /// A tree parsed from a packet; an empty buffer gives an empty tree.
    SXMPMeta(const char* inBuffer, std::size_t inSize);
    /// Another handle of the tree of a reference that GetInternalRef() gave out.
    explicit SXMPMeta(XMPMetaRef inTree);
    SXMPMeta(const SXMPMeta&) noexcept;
    SXMPMeta& operator=(const SXMPMeta&) noexcept;
    ~SXMPMeta();

    XMPMetaRef GetInternalRef() const { return mTree.get(); }
    /// A new, independent tree with the same content.
    SXMPMeta Clone() const;

    /// Replaces the whole content with the packet's. An empty buffer gives an empty tree. On failure the content
    /// is unchanged.
    void ParseFromBuffer(const char* inBuffer, std::size_t inSize, XMP_OptionBits inOptions = kXMP_NoOptions);
    /// Writes the tree as a packet in UTF-8, wrapped in xpacket processing instructions and followed by white space
    /// for in-place updates (inPadding bytes; 0 means 2048). An empty tree still gives a complete packet. A tree
    /// nested deeper than a packet may be raises XMP_Error (kXMPErr_BadXMP) rather than write what cannot be read.
    void SerializeToBuffer(std::string* outPacket, XMP_OptionBits inOptions = kXMP_NoOptions,
                           std::uint32_t inPadding = 0) const;

    /// Registers a namespace under a prefix (a trailing ':' is ignored). A URI registered already keeps its prefix;
    /// a prefix in use for another URI gets a number appended. outRegisteredPrefix (may be null) receives the
    /// prefix in force; the answer is whether it is the suggested one.
    static bool RegisterNamespace(std::string_view inNamespaceURI, std::string_view inSuggestedPrefix,
                                  std::string* outRegisteredPrefix);

    // Reading. A getter answers false when nothing stands at the path; outValue and outOptions (each may be null)
    // are then untouched. A structure or an array reads as an empty value with its form in the options.
    bool GetProperty(std::string_view inSchemaNS, std::string_view inPath, std::string* outValue,
                     XMP_OptionBits* outOptions) const;
    bool DoesPropertyExist(std::string_view inSchemaNS, std::string_view inPath) const;
    // The typed getters raise XMP_Error (kXMPErr_BadValue) for a text that does not read as the type, and
    // kXMPErr_BadXPath for a node that is not a simple value.
    // The typed forms keep the object model's own names, Kind after an underscore.
    // NOLINTBEGIN(readability-identifier-naming)
    /// "True" or "False" (any case), or "1" or "0".
    bool GetProperty_Bool(std::string_view inSchemaNS, std::string_view inPath, bool* outValue,
                          XMP_OptionBits* outOptions) const;
    bool GetProperty_Int(std::string_view inSchemaNS, std::string_view inPath, std::int32_t* outValue,
                         XMP_OptionBits* outOptions) const;
    bool GetProperty_Int64(std::string_view inSchemaNS, std::string_view inPath, std::int64_t* outValue,
                           XMP_OptionBits* outOptions) const;
    bool GetProperty_Float(std::string_view inSchemaNS, std::string_view inPath, double* outValue,
                           XMP_OptionBits* outOptions) const;
    /// ISO 8601 text, as SXMPUtils::ConvertToDate reads it.
    bool GetProperty_Date(std::string_view inSchemaNS, std::string_view inPath, XMP_DateTime* outValue,
                          XMP_OptionBits* outOptions) const;
    // NOLINTEND(readability-identifier-naming)
    bool GetStructField(std::string_view inSchemaNS, std::string_view inStructName, std::string_view inFieldNS,
                        std::string_view inFieldName, std::string* outValue, XMP_OptionBits* outOptions) const;
    /// The number of items; 0 when the array does not exist.
    std::int32_t CountArrayItems(std::string_view inSchemaNS, std::string_view inArrayName) const;

    // Writing. A set makes the structures that lead to the path when they are missing. It does not change the form
    // of a node that exists: a simple value over a structure or an array raises kXMPErr_BadXPath unless
    // kXMP_DeleteExisting is given. inOptions may also carry kXMP_PropValueIsURI for a simple value, or the
    // structure and array bits with an empty value to make an empty composite.
    void SetProperty(std::string_view inSchemaNS, std::string_view inPath, std::string_view inValue,
                     XMP_OptionBits inOptions = kXMP_NoOptions);
    // NOLINTBEGIN(readability-identifier-naming)
    void SetProperty_Int(std::string_view inSchemaNS, std::string_view inPath, std::int32_t inValue,
                         XMP_OptionBits inOptions = kXMP_NoOptions);
    void SetProperty_Int64(std::string_view inSchemaNS, std::string_view inPath, std::int64_t inValue,
                           XMP_OptionBits inOptions = kXMP_NoOptions);
    /// The shortest text that reads back as the same number.
    void SetProperty_Float(std::string_view inSchemaNS, std::string_view inPath, double inValue,
                           XMP_OptionBits inOptions = kXMP_NoOptions);
    void SetProperty_Date(std::string_view inSchemaNS, std::string_view inPath, const XMP_DateTime& inValue,
                          XMP_OptionBits inOptions = kXMP_NoOptions);
    // NOLINTEND(readability-identifier-naming)
    void SetStructField(std::string_view inSchemaNS, std::string_view inStructName, std::string_view inFieldNS,
                        std::string_view inFieldName, std::string_view inValue,
                        XMP_OptionBits inOptions = kXMP_NoOptions);
    /// Appends an item, making the array with inArrayOptions (which must name an array form) when it is missing.
    void AppendArrayItem(std::string_view inSchemaNS, std::string_view inArrayName, XMP_OptionBits inArrayOptions,
                         std::string_view inItemValue, XMP_OptionBits inItemOptions = kXMP_NoOptions);
    /// Removes the node at the path and everything below it; nothing there is not an error.
    void DeleteProperty(std::string_view inSchemaNS, std::string_view inPath);

    // Language alternatives: an rdf:Alt of texts, each with an xml:lang. Languages compare without regard to case.
    /// Chooses the item of inSpecificLang, else the first of inGenericLang ("en" for "en-GB"), else "x-default",
    /// else the first item. outActualLang (may be null) receives the chosen item's language.
    bool GetLocalizedText(std::string_view inSchemaNS, std::string_view inAltTextName, std::string_view inGenericLang,
                          std::string_view inSpecificLang, std::string* outActualLang, std::string* outValue,
                          XMP_OptionBits* outOptions) const;
    /// Sets the item of inSpecificLang, making the array and its "x-default" item when they are missing. The
    /// "x-default" item follows a change of the item whose text it held. inGenericLang is not needed to set.
    void SetLocalizedText(std::string_view inSchemaNS, std::string_view inAltTextName, std::string_view inGenericLang,
                          std::string_view inSpecificLang, std::string_view inValue,
                          XMP_OptionBits inOptions = kXMP_NoOptions);

private:
    explicit SXMPMeta(std::shared_ptr<__XMPMeta__> inTree);

    std::shared_ptr<__XMPMeta__> mTree; // never empty
};

using TXMPMeta = SXMPMeta;
