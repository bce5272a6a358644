// 708 caption data: caption channel packets cut into cc_data entries, running on across blocks at any times.
#include "CaptionDataFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* inData, std::size_t inSize)
{
    return FuzzSupport::FuzzCaptionData(inData, inSize, noxcaptioning::kStreamFormat_CEA708);
}
