// The interpretation rules file: any text gives rules or none, and every rule that is kept holds a ratio of whole
// numbers of at most 65,535 that lies within 0.1 to 10.
#include "FuzzSupport.h"
#include "ML/Inc/Importer/InterpretationRules.h"

#include "Core/Text.h"
#include "Foundation/DirectoryRegistry.h"

namespace
{
struct FrameSize
{
    int width;
    int height;
};

/// The sizes that the seeds' rules name, and a few that only a mutation reaches.
constexpr FrameSize kLookedUp[] = {{720, 480}, {720, 576}, {1440, 1080}, {0, 0}, {-1, -1}, {1, 1}, {2147483647, 1}};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* inData, std::size_t inSize)
{
    using namespace FuzzSupport;
    static const std::string sRulesPath = [] {
        const std::filesystem::path folder = ScratchFolder() / "Plugins";
        std::filesystem::create_directories(folder);
        ZEP::DirectoryRegistry::RegisterDirectory(ZEP::kDirectoryPluginsLocalized,
                                                  noxcore::utility::UTF8to16(folder.string()));
        return (folder / noxcore::utility::UTF16to8(ML::kInterpretationRulesFileName)).string();
    }();
    WriteFile(sRulesPath, {inData, inSize});

    const ML::InterpretationRules rules;
    for (const FrameSize& size : kLookedUp)
    {
        unsigned int numerator = 0;
        unsigned int denominator = 0;
        if (!rules.LookupAspect(size.width, size.height, numerator, denominator))
        {
            FUZZ_CHECK(numerator == 0 && denominator == 0);
            continue;
        }
        constexpr unsigned int kLargestTerm = 65535;
        FUZZ_CHECK(numerator >= 1 && numerator <= kLargestTerm && denominator >= 1 && denominator <= kLargestTerm);
        const double ratio = static_cast<double>(numerator) / denominator;
        // Cutting a ratio down to terms of 16 bits moves it by less than one part in 6,553.
        FUZZ_CHECK(ratio >= 0.1 * (1 - 1e-3) && ratio <= 10 * (1 + 1e-3));
    }
    return 0;
}
