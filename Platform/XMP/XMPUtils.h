#pragma once
// Utilities of the XMP object model: path composition and date-times.
#include "Core/Export.h"
#include "XMP/XMPDateTime.h"

#include <string>
#include <string_view>

/// Stateless utilities; any thread may call them.
class NOX_PLATFORM_API SXMPUtils
{
public:
    /// "Struct/prefix:Field", the path of a structure's field, with the registered prefix of inFieldNS. Raises
    /// XMP_Error (kXMPErr_BadSchema) for an unregistered namespace.
    static void ComposeStructFieldPath(std::string_view inSchemaNS, std::string_view inStructName,
                                       std::string_view inFieldNS, std::string_view inFieldName, std::string* outPath);

    /// ISO 8601 text: "YYYY", "YYYY-MM", "YYYY-MM-DD", then "Thh:mm:ss" when the time is present, a fraction of up
    /// to nine digits when there are nanoseconds, and "Z" or "+hh:mm" when the zone is present. A time without a
    /// date is written "Thh:mm:ss...".
    static void ConvertFromDate(const XMP_DateTime& inDate, std::string* outText);
    /// Reads the forms above; seconds and the zone may be left out. Raises XMP_Error (kXMPErr_BadValue) for a text
    /// that is not one of them or holds a field out of range.
    static void ConvertToDate(std::string_view inText, XMP_DateTime* outDate);
    /// -1, 0 or 1 as inLeft is earlier than, the same as or later than inRight. When both carry a time zone they
    /// are compared as UTC; otherwise field by field.
    static int CompareDateTime(const XMP_DateTime& inLeft, const XMP_DateTime& inRight);
    /// Now, local time with its zone, to the nanosecond.
    static void CurrentDateTime(XMP_DateTime* outNow);
};
