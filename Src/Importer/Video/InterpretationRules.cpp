#include "ML/Inc/Importer/InterpretationRules.h"

#include "Foundation/DirectoryRegistry.h"
#include "Foundation/PathUtils.h"
#include "ML/Inc/Importer/FileObject.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

namespace ML
{
namespace
{
/// Sizes of rules file that are read; an empty file has no rules.
constexpr std::uint64_t kLargestRulesFile = 4294967294;
/// Lines shorter than this cannot hold a rule.
constexpr std::size_t kShortestRuleLine = 7;
/// Fields a line needs to be a rule: width, height, numerator and denominator (the name is optional).
constexpr int kRuleFields = 4;
/// The largest numerator or denominator that a rule keeps.
constexpr double kLargestRatioTerm = 65535.0;
constexpr std::uint32_t kLargestRatioTermInteger = 65535;
constexpr double kLargestRatio = 10.0;
constexpr double kSmallestRatio = 0.1;

bool IsSpace(char inChar)
{
    return inChar == ' ' || inChar == '\t' || inChar == '\n' || inChar == '\v' || inChar == '\f' || inChar == '\r';
}

/// Reads one line field by field, as a conversion of the C library's formatted input would, but without the
/// locale: whitespace is skipped before numbers and where the line's pattern has a blank; other characters of the
/// pattern must match exactly. Numbers must fit their type and be finite.
class LineScanner
{
public:
    explicit LineScanner(std::string_view inLine) : mRest(inLine) {}

    void SkipSpace()
    {
        while (!mRest.empty() && IsSpace(mRest.front()))
            mRest.remove_prefix(1);
    }

    bool Literal(char inChar)
    {
        if (mRest.empty() || mRest.front() != inChar)
            return false;
        mRest.remove_prefix(1);
        return true;
    }

    /// An optional sign and decimal digits, fitting 32 bits.
    bool Integer(std::int32_t& outValue)
    {
        SkipSpace();
        std::string_view text = mRest;
        bool negative = false;
        if (!text.empty() && (text.front() == '+' || text.front() == '-'))
        {
            negative = text.front() == '-';
            text.remove_prefix(1);
        }
        std::int64_t value = 0;
        std::size_t digits = 0;
        for (; digits < text.size() && text[digits] >= '0' && text[digits] <= '9'; ++digits)
        {
            value = value * 10 + (text[digits] - '0');
            if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1)
                return false;
        }
        if (digits == 0)
            return false;
        value = negative ? -value : value;
        if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
            return false;
        outValue = static_cast<std::int32_t>(value);
        mRest = text.substr(digits);
        return true;
    }

    /// A decimal number with optional fraction and exponent; a finite double.
    bool Decimal(double& outValue)
    {
        SkipSpace();
        std::string_view text = mRest;
        if (!text.empty() && text.front() == '+')
        {
            text.remove_prefix(1);
            if (!text.empty() && text.front() == '-')
                return false;
        }
        double value = 0.0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc() || !std::isfinite(value))
            return false;
        outValue = value;
        mRest = text.substr(static_cast<std::size_t>(end - text.data()));
        return true;
    }

    /// One or more characters other than inStop.
    bool SkipUntil(char inStop)
    {
        const std::size_t length = std::min(mRest.find(inStop), mRest.size());
        if (length == 0)
            return false;
        mRest.remove_prefix(length);
        return true;
    }

private:
    std::string_view mRest;
};

struct RuleFields
{
    std::int32_t width = 0;
    std::int32_t height = 0;
    double numerator = 0.0;
    double denominator = 0.0;
};

/// The ratio and name after the equals sign: "numerator/denominator/"name"". Adds the fields read to ioCount.
void ScanRatio(LineScanner& ioScanner, RuleFields& outFields, int& ioCount)
{
    ioScanner.SkipSpace();
    if (!ioScanner.Decimal(outFields.numerator))
        return;
    ++ioCount;
    if (!ioScanner.Literal('/') || !ioScanner.Decimal(outFields.denominator))
        return;
    ++ioCount;
    if (!ioScanner.Literal('/') || !ioScanner.Literal('"') || !ioScanner.SkipUntil('"'))
        return;
    ++ioCount; // the name, which no rule uses
}

/// Width, comma, height; then either anything up to the equals sign (inAnythingBeforeEquals) or blanks only.
/// Answers how many fields were read.
int ScanRule(std::string_view inLine, bool inAnythingBeforeEquals, RuleFields& outFields)
{
    LineScanner scanner(inLine);
    int count = 0;
    if (!scanner.Integer(outFields.width))
        return count;
    ++count;
    if (!scanner.Literal(','))
        return count;
    scanner.SkipSpace();
    if (!scanner.Integer(outFields.height))
        return count;
    ++count;
    if (inAnythingBeforeEquals)
    {
        if (!scanner.SkipUntil('='))
            return count;
    }
    else
        scanner.SkipSpace();
    if (!scanner.Literal('='))
        return count;
    ScanRatio(scanner, outFields, count);
    return count;
}

/// The lines of the text: each begins at its first character that is not white space and ends at the next CR,
/// or, where no CR remains, at the next LF.
template <class Visit>
void ForEachLine(std::string_view inText, Visit&& inVisit)
{
    std::size_t at = 0;
    while (true)
    {
        while (at < inText.size() && IsSpace(inText[at]))
            ++at;
        if (at >= inText.size())
            return;
        std::size_t end = inText.find('\r', at);
        if (end == std::string_view::npos)
            end = inText.find('\n', at);
        if (end == std::string_view::npos)
            end = inText.size();
        inVisit(inText.substr(at, end - at));
        at = end;
    }
}
} // namespace

InterpretationRules::InterpretationRules()
{
    LoadInterpretationRules();
}

InterpretationRules::~InterpretationRules() = default;

bool InterpretationRules::LookupAspect(int inWidth, int inHeight, unsigned int& ioNumerator,
                                       unsigned int& ioDenominator) const
{
    for (const InterpretationRule& rule : mRules)
    {
        if (rule.width == inWidth && rule.height == inHeight)
        {
            ioNumerator = rule.numerator;
            ioDenominator = rule.denominator;
            return true;
        }
    }
    return false;
}

void InterpretationRules::LoadInterpretationRules()
{
    const UTF16String folder = ZEP::DirectoryRegistry::FindDirectory(ZEP::kDirectoryPluginsLocalized);
    if (folder.empty())
        return;
    const ZEP::InterfaceRef<BE::IFile> file =
        FileObject::Create(ZEP::PathUtils::AddTrailingSlash(folder) + kInterpretationRulesFileName);
    const ZEP::InterfaceRef<FileObject> fileObject(file);
    if (!fileObject || noxcore::Failed(file->OpenForRead(ZEP::FileAccessFlags::kRead)))
        return;

    std::uint64_t size = 0;
    if (noxcore::Succeeded(fileObject->GetFile()->SizeOnDisk(size)) && size >= 1 && size <= kLargestRulesFile)
    {
        try
        {
            std::vector<char> buffer(static_cast<std::size_t>(size) + 1, '\0');
            std::uint64_t read = 0;
            if (noxcore::Succeeded(fileObject->GetFile()->Read(buffer.data(), size, read)) && read == size)
            {
                // The text ends at its first NUL, or at the end of the file.
                const std::string_view text(buffer.data());
                ParseRules(text);
            }
        }
        catch (const std::bad_alloc&)
        {
            mRules.clear();
        }
    }
    file->Close();
}

void InterpretationRules::ParseRules(std::string_view inText)
{
    ForEachLine(inText, [this](std::string_view inLine) {
        if (inLine.front() == '#' || inLine.size() < kShortestRuleLine)
            return;
        RuleFields fields;
        int count = ScanRule(inLine, true, fields);
        if (count == 2)
        {
            fields = RuleFields{};
            count = ScanRule(inLine, false, fields);
        }
        if (count < kRuleFields || !(fields.numerator > 0.0) || !(fields.denominator >= 0.0))
            return;
        if (!NormalizeAspectRatio(fields.numerator, fields.denominator))
            return;
        mRules.push_back(InterpretationRule{fields.width, fields.height, static_cast<std::uint32_t>(fields.numerator),
                                            static_cast<std::uint32_t>(fields.denominator)});
    });
}

bool InterpretationRules::NormalizeAspectRatio(double& ioNumerator, double& ioDenominator)
{
    if (ioNumerator == 0.0)
        return false;
    if (ioDenominator == 0.0)
        ioDenominator = 1.0;
    const double ratio = ioNumerator / ioDenominator;
    if (!std::isfinite(ratio) || ratio > kLargestRatio || ratio < kSmallestRatio)
        return false;

    const bool whole = std::floor(ioNumerator) == ioNumerator && std::floor(ioDenominator) == ioDenominator;
    if (whole)
    {
        // Whole terms beyond 32 bits do not fit a rule.
        constexpr double kLargest32 = static_cast<double>(std::numeric_limits<std::uint32_t>::max());
        if (ioNumerator > kLargest32 || ioDenominator > kLargest32)
            return false;
        auto numerator = static_cast<std::uint32_t>(ioNumerator);
        auto denominator = static_cast<std::uint32_t>(ioDenominator);
        while (numerator > kLargestRatioTermInteger || denominator > kLargestRatioTermInteger)
        {
            numerator >>= 1;
            denominator >>= 1;
        }
        ioNumerator = numerator;
        ioDenominator = denominator;
        return true;
    }
    if (ratio == 1.0)
    {
        ioNumerator = 1.0;
        ioDenominator = 1.0;
    }
    else if (ratio < 1.0)
    {
        ioNumerator = std::trunc(ratio * kLargestRatioTerm);
        ioDenominator = std::trunc(ioNumerator / ratio);
    }
    else
    {
        ioDenominator = std::trunc(kLargestRatioTerm / ratio);
        ioNumerator = std::trunc(ioDenominator * ratio);
    }
    return true;
}
} // namespace ML
