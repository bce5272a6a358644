#pragma once
#include "IntakeHub/Export.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace ML
{
/// The file of rules, in the localized plug-ins folder (ZEP::kDirectoryPluginsLocalized).
constexpr const char16_t* kInterpretationRulesFileName = u"Interpretation Rules.txt";

/// Maps a frame size to a pixel aspect ratio by the rules of "Interpretation Rules.txt". Each line of the file that
/// is not a comment (#) reads
///     720, 480 = 0.9/1/"D1/DV NTSC"
/// a width, a height and, after an equals sign, numerator/denominator/"name"; text between the height and the
/// equals sign is ignored, and so is the name. Lines end at CR, LF or CR LF. A ratio is kept as two whole numbers of
/// at most 65,535; a line whose numbers do not read, are not finite or do not fit, or whose ratio lies outside
/// 0.1 to 10, is left out.
///
/// The file is read once, by the constructor; a missing or unreadable file gives no rules. Each user makes its own
/// object (the importers make one for every pixel-aspect-ratio read, so a changed file counts at the next read);
/// an object is not shared between threads.
class INTAKEHUB_API InterpretationRules
{
public:
    struct InterpretationRule
    {
        std::int32_t width = 0;
        std::int32_t height = 0;
        std::uint32_t numerator = 1;
        std::uint32_t denominator = 1;
    };

    InterpretationRules();
    ~InterpretationRules();
    InterpretationRules(const InterpretationRules&) = delete;
    InterpretationRules& operator=(const InterpretationRules&) = delete;

    /// The first rule, in file order, for exactly this size: writes its ratio and answers true. Otherwise answers
    /// false and leaves both values as they were, so a caller's preset stands.
    bool LookupAspect(int inWidth, int inHeight, unsigned int& ioNumerator, unsigned int& ioDenominator) const;

private:
    void LoadInterpretationRules();
    void ParseRules(std::string_view inText);
    /// Rejects a ratio, or rewrites it as whole numbers of at most 65,535.
    static bool NormalizeAspectRatio(double& ioNumerator, double& ioDenominator);

    std::vector<InterpretationRule> mRules; // in file order; duplicates kept
};
} // namespace ML
