#pragma once
// Option bits of the XMP object model: what a property node is, and how an operation should treat it.
#include <cstdint>

using XMP_OptionBits = std::uint32_t;

/// No option: a simple property, or the default behaviour of an operation.
inline constexpr XMP_OptionBits kXMP_NoOptions = 0x00000000;

// Property forms, as a node reports them and as a caller asks for them when it creates one.
/// The simple value is a URI, written as rdf:resource.
inline constexpr XMP_OptionBits kXMP_PropValueIsURI = 0x00000002;
/// The node carries qualifiers.
inline constexpr XMP_OptionBits kXMP_PropHasQualifiers = 0x00000010;
/// The node is itself a qualifier of another node.
inline constexpr XMP_OptionBits kXMP_PropIsQualifier = 0x00000020;
/// One of the node's qualifiers is xml:lang.
inline constexpr XMP_OptionBits kXMP_PropHasLang = 0x00000040;
/// The node is a structure of named fields.
inline constexpr XMP_OptionBits kXMP_PropValueIsStruct = 0x00000100;
/// The node is an array (rdf:Bag unless one of the next bits says otherwise).
inline constexpr XMP_OptionBits kXMP_PropValueIsArray = 0x00000200;
/// The array's order matters (rdf:Seq).
inline constexpr XMP_OptionBits kXMP_PropArrayIsOrdered = 0x00000400;
/// The array holds alternatives (rdf:Alt).
inline constexpr XMP_OptionBits kXMP_PropArrayIsAlternate = 0x00000800;
/// The array holds one text per language (rdf:Alt with an xml:lang on every item).
inline constexpr XMP_OptionBits kXMP_PropArrayIsAltText = 0x00001000;

/// The bits that describe a node's form; a caller may pass these when it creates a property.
inline constexpr XMP_OptionBits kXMP_PropFormMask = kXMP_PropValueIsURI | kXMP_PropValueIsStruct |
                                                    kXMP_PropValueIsArray | kXMP_PropArrayIsOrdered |
                                                    kXMP_PropArrayIsAlternate | kXMP_PropArrayIsAltText;

// Operation options.
/// A set first removes whatever node stands at the path, whatever its form, and then makes the new one.
inline constexpr XMP_OptionBits kXMP_DeleteExisting = 0x20000000;
