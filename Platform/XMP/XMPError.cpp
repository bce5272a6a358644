/*
 * Keeps an error's number and text; what() points into the stored text.
 */
#include "XMP/XMPError.h"

XMP_Error::XMP_Error(XMP_Int32 inID, std::string inMessage) : mID(inID), mMessage(std::move(inMessage)) {}

XMP_Error::~XMP_Error() = default;

const char* XMP_Error::what() const noexcept
{
    return mMessage.c_str();
}
