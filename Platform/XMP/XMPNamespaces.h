#pragma once
// Namespace URIs of the XMP properties that the library reads and writes. The standard ones are registered under
// their usual prefixes before the first use of the object model; others are registered with
// SXMPMeta::RegisterNamespace.

inline constexpr char kXMP_NS_XML[] = "http://www.w3.org/XML/1998/namespace";
inline constexpr char kXMP_NS_RDF[] = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
/// The packet's outer element, x:xmpmeta.
inline constexpr char kXMP_NS_Meta[] = "adobe:ns:meta/";

/// Dublin Core (dc).
inline constexpr char kXMP_NS_DC[] = "http://purl.org/dc/elements/1.1/";
/// XMP basic (xmp).
inline constexpr char kXMP_NS_XMP[] = "http://ns.adobe.com/xap/1.0/";
/// XMP Media Management (xmpMM).
inline constexpr char kXMP_NS_XMP_MM[] = "http://ns.adobe.com/xap/1.0/mm/";
/// XMP Dynamic Media (xmpDM).
inline constexpr char kXMP_NS_DM[] = "http://ns.adobe.com/xmp/1.0/DynamicMedia/";
/// Dimensions structure (stDim).
inline constexpr char kXMP_NS_XMP_Dimensions[] = "http://ns.adobe.com/xap/1.0/sType/Dimensions#";
/// Resource event structure (stEvt), the items of xmpMM:History.
inline constexpr char kXMP_NS_XMP_ResourceEvent[] = "http://ns.adobe.com/xap/1.0/sType/ResourceEvent#";
/// Resource reference structure (stRef), as in xmpMM:DerivedFrom.
inline constexpr char kXMP_NS_XMP_ResourceRef[] = "http://ns.adobe.com/xap/1.0/sType/ResourceRef#";
/// Broadcast wave bext chunk (bext).
inline constexpr char kXMP_NS_BWF[] = "http://ns.adobe.com/bwf/bext/1.0/";

/// IntakeHub's own namespace of creator atoms: which application made a file and how to start it again. Not
/// registered here: the library registers it under the prefix "creatorAtom" when it starts.
inline constexpr char kXMP_NS_CreatorAtom[] = "http://ns.intakehub.org/creatorAtom/1.0/";
