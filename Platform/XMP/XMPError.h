#pragma once
// The one exception of the XMP object model, and its error numbers.
#include "Core/Export.h"

#include <cstdint>
#include <exception>
#include <string>

using XMP_Int32 = std::int32_t;

/// Error numbers carried by XMP_Error. Callers compare with these names, never with the numbers.
enum : XMP_Int32
{
    kXMPErr_Unknown = 0,
    /// An operation on an object that is not ready for it (document operations with no XMP bound).
    kXMPErr_BadObject = 3,
    /// A malformed argument: an empty name, an invalid prefix, a null out-pointer where one is required.
    kXMPErr_BadParam = 4,
    /// A value that cannot be converted: a number, a boolean or a date text that does not read.
    kXMPErr_BadValue = 5,
    /// A failure outside the object model, such as a file that is in use. Raised by the file handlers.
    kXMPErr_ExternalFailure = 11,
    /// A namespace URI or prefix that is not registered.
    kXMPErr_BadSchema = 101,
    /// A path that does not parse, or that leads through a node of the wrong form.
    kXMPErr_BadXPath = 102,
    /// Option bits that the operation does not take.
    kXMPErr_BadOptions = 103,
    /// An array index out of range.
    kXMPErr_BadIndex = 104,
    /// A file whose structure is inconsistent. Raised by the file handlers.
    kXMPErr_BadFileFormat = 108,
    /// A packet that is not well-formed XML, or that uses a document type declaration, or nests too deeply.
    kXMPErr_BadXML = 201,
    /// Well-formed XML that is not valid RDF as XMP writes it.
    kXMPErr_BadRDF = 202,
    /// Valid RDF that breaks the XMP data model: a duplicate property, no rdf:RDF, mismatched subjects.
    kXMPErr_BadXMP = 203,
    /// Text that is not valid UTF-8.
    kXMPErr_BadUnicode = 205,
};

/// Raised by every operation of the XMP object model that fails. Carries one of the numbers above and a message
/// in English for logs. Copyable; any thread may catch it.
// NOLINTNEXTLINE(readability-identifier-naming): the object model's own name
class NOX_PLATFORM_API XMP_Error : public std::exception
{
public:
    XMP_Error(XMP_Int32 inID, std::string inMessage);
    ~XMP_Error() override;

    XMP_Int32 GetID() const noexcept { return mID; }
    const char* GetErrMsg() const noexcept { return mMessage.c_str(); }
    const char* what() const noexcept override;

private:
    XMP_Int32 mID;
    std::string mMessage;
};
