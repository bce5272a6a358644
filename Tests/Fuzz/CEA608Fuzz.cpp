// 608 caption data: byte pairs of both fields, with and without their parity, in blocks at any times.
#include "CaptionDataFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* inData, std::size_t inSize)
{
    return FuzzSupport::FuzzCaptionData(inData, inSize, noxcaptioning::kStreamFormat_CEA608);
}
