/*
 * Reads and changes the nodes of a metadata tree that several handles may share. A property call
 * has its path parsed by XMPInternal, looks up or makes the node there, and then works on its
 * value, options or children. The typed getters and setters convert around the same text storage,
 * so a number or a date is kept as a string. The writers check options, UTF-8 and form before they
 * let the tree create nodes, so that a refused value leaves no new node behind. Parsing and
 * cloning fill a separate tree first.
 */
#include "XMP/XMPMeta.h"

#include "XMP/XMPNamespaceRegistry.h"
#include "XMP/XMPNamespaces.h"
#include "XMP/XMPParser.h"
#include "XMP/XMPPath.h"
#include "XMP/XMPSerializer.h"
#include "XMP/XMPTree.h"
#include "XMP/XMPUtils.h"
#include "XMP/XMPValueText.h"

#include <algorithm>
#include <limits>

using XMPInternal::XMPNode;

namespace
{
// The bits that may describe an array. AppendArrayItem uses them as the mask for its array
// options; the same set is the full form of a language alternative, because alt-text implies the
// other three.
constexpr XMP_OptionBits kArrayForms =
    kXMP_PropValueIsArray | kXMP_PropArrayIsOrdered | kXMP_PropArrayIsAlternate | kXMP_PropArrayIsAltText;
constexpr XMP_OptionBits kAltTextArray = kArrayForms;
constexpr std::string_view kDefaultLanguage = "x-default";

/// The form bits of a caller's options, with the bits that a form implies: alt-text is an alternative, an
/// alternative is ordered, and each of these is an array.
XMP_OptionBits NormalizedForm(XMP_OptionBits inOptions)
{
    XMP_OptionBits form = inOptions & kXMP_PropFormMask;
    // The implications run from the narrowest form to the widest, so one pass is enough:
    // kXMP_PropArrayIsAltText alone picks up the alternative bit, then the ordered bit, then the
    // array bit. In another order, a bit added late would not pass on what it implies.
    if (form & kXMP_PropArrayIsAltText)
        form |= kXMP_PropArrayIsAlternate;
    if (form & kXMP_PropArrayIsAlternate)
        form |= kXMP_PropArrayIsOrdered;
    if (form & kXMP_PropArrayIsOrdered)
        form |= kXMP_PropValueIsArray;
    // Tested once the implied bits are in, so that a structure combined with
    // kXMP_PropArrayIsOrdered is refused too: the ordered bit has by then added the array bit. The
    // URI bit goes with simple values and clashes with either composite.
    const bool composite = (form & (kXMP_PropValueIsStruct | kXMP_PropValueIsArray)) != 0;
    if (((form & kXMP_PropValueIsStruct) && (form & kXMP_PropValueIsArray)) ||
        (composite && (form & kXMP_PropValueIsURI)))
        throw XMP_Error(kXMPErr_BadOptions, "a node cannot have two forms");
    return form;
}

// Raises for a bit outside inAllowed instead of ignoring it. With kXMP_NoOptions as the mask, an
// operation takes no options at all.
void CheckOptions(XMP_OptionBits inOptions, XMP_OptionBits inAllowed)
{
    if (inOptions & ~inAllowed)
        throw XMP_Error(kXMPErr_BadOptions, "unsupported option bits");
}

/// Gives a node its form and value: a new node takes whatever it is given, an existing one keeps its form.
void ShapeNode(XMPNode& ioNode, bool inCreated, std::string_view inValue, XMP_OptionBits inForm)
{
    const bool composite = (inForm & (kXMP_PropValueIsStruct | kXMP_PropValueIsArray)) != 0;
    if (composite && !inValue.empty())
        throw XMP_Error(kXMPErr_BadParam, "a structure or an array has no value of its own");
    if (inCreated)
    {
        // Only the form bits are replaced. Other bits stay, such as the qualifier mark that
        // SetProperty carries over.
        ioNode.mOptions = (ioNode.mOptions & ~kXMP_PropFormMask) | inForm;
        ioNode.mValue = inValue;
        return;
    }
    if (composite)
    {
        // Only structure against array is compared. Asking for an ordered array where an unordered
        // one exists therefore passes, and the node keeps its unordered form and its items. A
        // simple node has neither bit and is refused.
        const XMP_OptionBits existing = ioNode.mOptions & (kXMP_PropValueIsStruct | kXMP_PropValueIsArray);
        if (existing != (inForm & (kXMP_PropValueIsStruct | kXMP_PropValueIsArray)))
            throw XMP_Error(kXMPErr_BadXPath, "the node exists in another form");
        return;
    }
    if (!ioNode.IsSimple())
        throw XMP_Error(kXMPErr_BadXPath, "a structure or an array cannot take a simple value");
    ioNode.mValue = inValue;
    // The URI mark follows the latest set: writing without kXMP_PropValueIsURI turns a URI value
    // back into plain text.
    ioNode.mOptions = (ioNode.mOptions & ~kXMP_PropValueIsURI) | (inForm & kXMP_PropValueIsURI);
}

// Null means that nothing stands at the path, while a composite there raises, so that callers can
// tell a missing property from one of the wrong form.
const XMPNode* SimpleNode(__XMPMeta__& inTree, std::string_view inSchemaNS, std::string_view inPath)
{
    const XMPNode* node = XMPInternal::FindNode(inTree, XMPInternal::ParsePath(inSchemaNS, inPath));
    if (node && !node->IsSimple())
        throw XMP_Error(kXMPErr_BadXPath, "\"" + std::string(inPath) + "\" is not a simple value");
    return node;
}

// Shared body of the typed getters: inRead turns the node's text into a T and raises when it
// cannot.
template <class T, class Read>
bool GetTyped(__XMPMeta__& inTree, std::string_view inSchemaNS, std::string_view inPath, T* outValue,
              XMP_OptionBits* outOptions, Read inRead)
{
    const XMPNode* node = SimpleNode(inTree, inSchemaNS, inPath);
    if (!node)
        return false;
    // Converted before either output is written, and even when outValue is null. A text that does
    // not read thus leaves both outputs untouched, and raises also for a caller that only wants
    // the options.
    const T value = inRead(node->mValue);
    if (outValue)
        *outValue = value;
    if (outOptions)
        *outOptions = node->mOptions;
    return true;
}

XMPNode LanguageQualifier(std::string_view inLanguage)
{
    XMPNode lang;
    lang.mNamespace = kXMP_NS_XML;
    lang.mName = "lang";
    lang.mValue = inLanguage;
    return lang;
}

// Changes only ASCII A to Z, so the result does not depend on the locale, and the bytes of other
// UTF-8 characters pass through: "en-US" gives "en-us".
std::string LowerCased(std::string_view inText)
{
    std::string lower(inText);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char inChar) { return (inChar >= 'A' && inChar <= 'Z') ? inChar - 'A' + 'a' : inChar; });
    return lower;
}

// Items without a language are passed over. The pointer leads into inArray.mChildren, so it must
// not be used once items have been added.
XMPNode* ItemOfLanguage(XMPNode& inArray, std::string_view inLanguage)
{
    for (XMPNode& item : inArray.mChildren)
        if (const std::string* lang = item.Language(); lang && XMPInternal::LanguagesEqual(*lang, inLanguage))
            return &item;
    return nullptr;
}

XMPNode* FirstItemOfGenericLanguage(XMPNode& inArray, std::string_view inGeneric)
{
    for (XMPNode& item : inArray.mChildren)
    {
        const std::string* lang = item.Language();
        if (!lang)
            continue;
        // A longer tag matches only where the generic part ends at a hyphen: for "en", "en-GB" has
        // '-' at index 2 and matches, while "eng" has 'g' there and does not. The size test comes
        // first to keep the index inside the text.
        if (XMPInternal::LanguagesEqual(*lang, inGeneric) ||
            (lang->size() > inGeneric.size() && (*lang)[inGeneric.size()] == '-' &&
             XMPInternal::LanguagesEqual(std::string_view(*lang).substr(0, inGeneric.size()), inGeneric)))
            return &item;
    }
    return nullptr;
}
} // namespace

SXMPMeta::SXMPMeta() : mTree(std::make_shared<__XMPMeta__>()) {}

SXMPMeta::SXMPMeta(const char* inBuffer, std::size_t inSize) : SXMPMeta()
{
    ParseFromBuffer(inBuffer, inSize);
}

SXMPMeta::SXMPMeta(XMPMetaRef inTree)
{
    if (!inTree)
        throw XMP_Error(kXMPErr_BadParam, "a null XMP reference");
    // Joins the ownership that the existing handles hold. A new shared_ptr made from the raw
    // pointer would count on its own and delete the tree a second time. The reference does not
    // keep the tree alive, so some handle must still exist here.
    mTree = inTree->shared_from_this();
}

SXMPMeta::SXMPMeta(std::shared_ptr<__XMPMeta__> inTree) : mTree(std::move(inTree)) {}

// Declaring the copy operations leaves the class without move operations, so std::move on a handle
// copies it. The source keeps its tree, and mTree stays non-null as the other methods expect.
SXMPMeta::SXMPMeta(const SXMPMeta&) noexcept = default;
SXMPMeta& SXMPMeta::operator=(const SXMPMeta&) noexcept = default;
SXMPMeta::~SXMPMeta() = default;

SXMPMeta SXMPMeta::Clone() const
{
    // The content is copied into a tree of its own, so later changes to either one do not show in
    // the other.
    auto copy = std::make_shared<__XMPMeta__>();
    copy->AssignContent(*mTree);
    return SXMPMeta(std::move(copy));
}

void SXMPMeta::ParseFromBuffer(const char* inBuffer, std::size_t inSize, XMP_OptionBits inOptions)
{
    CheckOptions(inOptions, kXMP_NoOptions);
    // The packet is read into a local tree, so that an exception from the parser leaves the
    // current content alone. Only the content is then moved over: mTree still points to the same
    // tree, and the other handles see the new content too.
    __XMPMeta__ parsed;
    if (inSize > 0)
    {
        if (!inBuffer)
            throw XMP_Error(kXMPErr_BadParam, "a null packet buffer");
        XMPInternal::ParsePacket(inBuffer, inSize, parsed);
    }
    mTree->TakeContent(std::move(parsed));
}

// The packet is complete before it is assigned, so a failure while it is written leaves the
// caller's string as it was.
void SXMPMeta::SerializeToBuffer(std::string* outPacket, XMP_OptionBits inOptions, std::uint32_t inPadding) const
{
    CheckOptions(inOptions, kXMP_NoOptions);
    if (!outPacket)
        throw XMP_Error(kXMPErr_BadParam, "a null output string");
    *outPacket = XMPInternal::SerializePacket(*mTree, inPadding);
}

bool SXMPMeta::RegisterNamespace(std::string_view inNamespaceURI, std::string_view inSuggestedPrefix,
                                 std::string* outRegisteredPrefix)
{
    return XMPInternal::NamespaceRegistry::Register(inNamespaceURI, inSuggestedPrefix, outRegisteredPrefix);
}

bool SXMPMeta::GetProperty(std::string_view inSchemaNS, std::string_view inPath, std::string* outValue,
                           XMP_OptionBits* outOptions) const
{
    const XMPNode* node = XMPInternal::FindNode(*mTree, XMPInternal::ParsePath(inSchemaNS, inPath));
    if (!node)
        return false;
    if (outValue)
        *outValue = node->IsSimple() ? node->mValue : std::string();
    if (outOptions)
        *outOptions = node->mOptions;
    return true;
}

// A structure, an array or an empty value counts as existing, because only the node's presence
// decides the answer.
bool SXMPMeta::DoesPropertyExist(std::string_view inSchemaNS, std::string_view inPath) const
{
    return GetProperty(inSchemaNS, inPath, nullptr, nullptr);
}

bool SXMPMeta::GetProperty_Bool(std::string_view inSchemaNS, std::string_view inPath, bool* outValue,
                                XMP_OptionBits* outOptions) const
{
    return GetTyped(*mTree, inSchemaNS, inPath, outValue, outOptions, XMPInternal::ReadBool);
}

bool SXMPMeta::GetProperty_Int(std::string_view inSchemaNS, std::string_view inPath, std::int32_t* outValue,
                               XMP_OptionBits* outOptions) const
{
    return GetTyped(*mTree, inSchemaNS, inPath, outValue, outOptions, [](std::string_view inText) {
        // Read at 64 bits first, so that a number that is too large is refused rather than cut:
        // "2147483648" is one above the largest int32_t and raises kXMPErr_BadValue.
        const std::int64_t value = XMPInternal::ReadInt64(inText);
        if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
            throw XMP_Error(kXMPErr_BadValue, "\"" + std::string(inText) + "\" does not fit in 32 bits");
        return static_cast<std::int32_t>(value);
    });
}

bool SXMPMeta::GetProperty_Int64(std::string_view inSchemaNS, std::string_view inPath, std::int64_t* outValue,
                                 XMP_OptionBits* outOptions) const
{
    return GetTyped(*mTree, inSchemaNS, inPath, outValue, outOptions, XMPInternal::ReadInt64);
}

bool SXMPMeta::GetProperty_Float(std::string_view inSchemaNS, std::string_view inPath, double* outValue,
                                 XMP_OptionBits* outOptions) const
{
    return GetTyped(*mTree, inSchemaNS, inPath, outValue, outOptions, XMPInternal::ReadDouble);
}

bool SXMPMeta::GetProperty_Date(std::string_view inSchemaNS, std::string_view inPath, XMP_DateTime* outValue,
                                XMP_OptionBits* outOptions) const
{
    return GetTyped(*mTree, inSchemaNS, inPath, outValue, outOptions, [](std::string_view inText) {
        XMP_DateTime date;
        SXMPUtils::ConvertToDate(inText, &date);
        return date;
    });
}

bool SXMPMeta::GetStructField(std::string_view inSchemaNS, std::string_view inStructName, std::string_view inFieldNS,
                              std::string_view inFieldName, std::string* outValue, XMP_OptionBits* outOptions) const
{
    std::string path;
    SXMPUtils::ComposeStructFieldPath(inSchemaNS, inStructName, inFieldNS, inFieldName, &path);
    return GetProperty(inSchemaNS, path, outValue, outOptions);
}

std::int32_t SXMPMeta::CountArrayItems(std::string_view inSchemaNS, std::string_view inArrayName) const
{
    const XMPNode* node = XMPInternal::FindNode(*mTree, XMPInternal::ParsePath(inSchemaNS, inArrayName));
    if (!node)
        return 0;
    // A missing array counts as 0, but a simple value or a structure raises, so a wrong path is
    // not mistaken for an empty array.
    if (!node->IsArray())
        throw XMP_Error(kXMPErr_BadXPath, "\"" + std::string(inArrayName) + "\" is not an array");
    return static_cast<std::int32_t>(node->mChildren.size());
}

void SXMPMeta::SetProperty(std::string_view inSchemaNS, std::string_view inPath, std::string_view inValue,
                           XMP_OptionBits inOptions)
{
    CheckOptions(inOptions, kXMP_PropFormMask | kXMP_DeleteExisting);
    const XMP_OptionBits form = NormalizedForm(inOptions);
    XMPInternal::CheckUTF8(inValue);
    // ShapeNode makes the same test, but only after the node has been created or emptied. Testing
    // here keeps a refused call from changing the tree.
    if ((form & (kXMP_PropValueIsStruct | kXMP_PropValueIsArray)) && !inValue.empty())
        throw XMP_Error(kXMPErr_BadParam, "a structure or an array has no value of its own");
    const XMPInternal::Path path = XMPInternal::ParsePath(inSchemaNS, inPath);
    // Without kXMP_DeleteExisting, or when nothing stands at the path, this stays null and the
    // call goes on to find or create the node below.
    XMPNode* existing = (inOptions & kXMP_DeleteExisting) ? XMPInternal::FindNode(*mTree, path) : nullptr;
    if (existing)
    {
        // Made new in place, so that an array item keeps its position and a qualifier its owner.
        XMPNode fresh;
        fresh.mNamespace = std::move(existing->mNamespace);
        fresh.mName = std::move(existing->mName);
        // Name, namespace and the qualifier mark are what survives. The old value, form, children
        // and the node's own qualifiers, such as an item's xml:lang, are dropped.
        fresh.mOptions = existing->mOptions & kXMP_PropIsQualifier;
        *existing = std::move(fresh);
        // Passed as created, because the emptied node has no form left to protect and may change,
        // for instance, from an array to a simple value.
        return ShapeNode(*existing, true, inValue, form);
    }
    bool created = false;
    XMPNode& node = XMPInternal::FindOrCreateNode(*mTree, path, created);
    // A node made by this call takes the form asked for; one that was there before must already
    // fit it, or ShapeNode raises.
    ShapeNode(node, created, inValue, form);
}

void SXMPMeta::SetProperty_Int(std::string_view inSchemaNS, std::string_view inPath, std::int32_t inValue,
                               XMP_OptionBits inOptions)
{
    SetProperty(inSchemaNS, inPath, std::to_string(inValue), inOptions);
}

void SXMPMeta::SetProperty_Int64(std::string_view inSchemaNS, std::string_view inPath, std::int64_t inValue,
                                 XMP_OptionBits inOptions)
{
    SetProperty(inSchemaNS, inPath, std::to_string(inValue), inOptions);
}

void SXMPMeta::SetProperty_Float(std::string_view inSchemaNS, std::string_view inPath, double inValue,
                                 XMP_OptionBits inOptions)
{
    SetProperty(inSchemaNS, inPath, XMPInternal::WriteDouble(inValue), inOptions);
}

void SXMPMeta::SetProperty_Date(std::string_view inSchemaNS, std::string_view inPath, const XMP_DateTime& inValue,
                                XMP_OptionBits inOptions)
{
    std::string text;
    SXMPUtils::ConvertFromDate(inValue, &text);
    SetProperty(inSchemaNS, inPath, text, inOptions);
}

void SXMPMeta::SetStructField(std::string_view inSchemaNS, std::string_view inStructName, std::string_view inFieldNS,
                              std::string_view inFieldName, std::string_view inValue, XMP_OptionBits inOptions)
{
    std::string path;
    SXMPUtils::ComposeStructFieldPath(inSchemaNS, inStructName, inFieldNS, inFieldName, &path);
    SetProperty(inSchemaNS, path, inValue, inOptions);
}

void SXMPMeta::AppendArrayItem(std::string_view inSchemaNS, std::string_view inArrayName, XMP_OptionBits inArrayOptions,
                               std::string_view inItemValue, XMP_OptionBits inItemOptions)
{
    CheckOptions(inArrayOptions, kArrayForms);
    CheckOptions(inItemOptions, kXMP_PropFormMask);
    // The array bit is added before the implied bits are worked out, so a structure bit could
    // never slip through as the array's form. The result is used only when the array is created;
    // an existing array keeps its own kind.
    const XMP_OptionBits arrayForm = NormalizedForm(inArrayOptions | kXMP_PropValueIsArray);
    const XMP_OptionBits itemForm = NormalizedForm(inItemOptions);
    XMPInternal::CheckUTF8(inItemValue);
    if ((itemForm & (kXMP_PropValueIsStruct | kXMP_PropValueIsArray)) && !inItemValue.empty())
        throw XMP_Error(kXMPErr_BadParam, "a structure or an array has no value of its own");

    // The argument checks stand above this point because the next call may add nodes to the tree.
    bool created = false;
    XMPNode& array = XMPInternal::FindOrCreateNode(*mTree, XMPInternal::ParsePath(inSchemaNS, inArrayName), created);
    if (created)
        ShapeNode(array, true, {}, arrayForm);
    else if (!array.IsArray())
        throw XMP_Error(kXMPErr_BadXPath, "\"" + std::string(inArrayName) + "\" is not an array");
    // The item is built in place at the end, so its 1-based index is the new item count: appending
    // to an array of two items makes item 3.
    XMPNode& item = array.mChildren.emplace_back();
    item.mOptions = itemForm;
    item.mValue = inItemValue;
}

void SXMPMeta::DeleteProperty(std::string_view inSchemaNS, std::string_view inPath)
{
    XMPInternal::RemoveNode(*mTree, XMPInternal::ParsePath(inSchemaNS, inPath));
}

bool SXMPMeta::GetLocalizedText(std::string_view inSchemaNS, std::string_view inAltTextName,
                                std::string_view inGenericLang, std::string_view inSpecificLang,
                                std::string* outActualLang, std::string* outValue, XMP_OptionBits* outOptions) const
{
    XMPNode* array = XMPInternal::FindNode(*mTree, XMPInternal::ParsePath(inSchemaNS, inAltTextName));
    if (!array)
        return false;
    if (!(array->mOptions & kXMP_PropArrayIsAlternate))
        throw XMP_Error(kXMPErr_BadXPath, "\"" + std::string(inAltTextName) + "\" is not a language alternative");

    // Each later choice runs only while no item has been found. With items "x-default", "en-US"
    // and "fr", a request for "en-GB" with the generic "en" finds no exact match and takes
    // "en-US"; without the generic language it falls to "x-default".
    XMPNode* item = inSpecificLang.empty() ? nullptr : ItemOfLanguage(*array, inSpecificLang);
    if (!item && !inGenericLang.empty())
        item = FirstItemOfGenericLanguage(*array, inGenericLang);
    if (!item)
        item = ItemOfLanguage(*array, kDefaultLanguage);
    if (!item && !array->mChildren.empty())
        item = &array->mChildren.front();
    // An empty array, or a chosen item that is a structure or an array, answers false with the
    // outputs untouched. No other item is tried in its place.
    if (!item || !item->IsSimple())
        return false;
    if (outActualLang)
    {
        // The first item may have been chosen without a language, in which case the caller gets an
        // empty string.
        const std::string* lang = item->Language();
        *outActualLang = lang ? *lang : std::string();
    }
    if (outValue)
        *outValue = item->mValue;
    if (outOptions)
        *outOptions = item->mOptions;
    return true;
}

void SXMPMeta::SetLocalizedText(std::string_view inSchemaNS, std::string_view inAltTextName,
                                std::string_view /*inGenericLang*/, std::string_view inSpecificLang,
                                std::string_view inValue, XMP_OptionBits inOptions)
{
    CheckOptions(inOptions, kXMP_NoOptions);
    if (inSpecificLang.empty())
        throw XMP_Error(kXMPErr_BadParam, "a language is required");
    XMPInternal::CheckUTF8(inValue);

    bool created = false;
    XMPNode& array = XMPInternal::FindOrCreateNode(*mTree, XMPInternal::ParsePath(inSchemaNS, inAltTextName), created);
    if (created)
        ShapeNode(array, true, {}, kAltTextArray);
    else if (!(array.mOptions & kXMP_PropArrayIsAlternate))
        throw XMP_Error(kXMPErr_BadXPath, "\"" + std::string(inAltTextName) + "\" is not a language alternative");
    // The whole array is checked before anything in it changes, so that a refusal leaves the texts
    // and the array's form as they were.
    for (const XMPNode& item : array.mChildren)
        if (!item.IsSimple())
            throw XMP_Error(kXMPErr_BadXPath, "\"" + std::string(inAltTextName) + "\" holds an item that is not text");
    // An array that was only marked as an alternative becomes a language alternative from here on.
    array.mOptions |= kAltTextArray;

    // Builds an item with the new text and a lower-case language tag. An item that exists already
    // keeps its tag as written, since only its text is replaced.
    auto newItem = [&](std::string_view inLanguage) {
        XMPNode item;
        item.mValue = inValue;
        item.AddQualifier(LanguageQualifier(LowerCased(inLanguage)));
        return item;
    };
    XMPNode* fallback = ItemOfLanguage(array, kDefaultLanguage);
    if (XMPInternal::LanguagesEqual(inSpecificLang, kDefaultLanguage))
    {
        // Setting "x-default" itself changes that item alone; the texts of the other languages are
        // not touched. A new one goes to the front.
        if (fallback)
            fallback->mValue = inValue;
        else
            array.mChildren.insert(array.mChildren.begin(), newItem(kDefaultLanguage));
        return;
    }

    if (XMPNode* item = ItemOfLanguage(array, inSpecificLang))
    {
        // Compared before the item is overwritten, while its old text is still there. If
        // "x-default" and "en-us" both hold "Hello", setting "en-US" to "Hi" changes both; if
        // "x-default" holds "Hello" and "fr" holds "Bonjour", a new "fr" text leaves "x-default"
        // alone.
        if (fallback && fallback->mValue == item->mValue)
            fallback->mValue = inValue;
        item->mValue = inValue;
        return;
    }
    // Noted before the array grows, because the fallback pointer leads into the items and must not
    // be relied on afterwards. Setting "fr" in an empty array gives "x-default" and then "fr",
    // both with the same text, so the next change of "fr" carries "x-default" along.
    const bool needsFallback = fallback == nullptr;
    array.mChildren.push_back(newItem(inSpecificLang));
    if (needsFallback)
        array.mChildren.insert(array.mChildren.begin(), newItem(kDefaultLanguage));
}
