#pragma once
// Input and output contracts: a failed check reports the expression, source file, function and line to the
// contract dialog, then throws the localized contract error.
//
//     NOX_INPUT_CONTRACT(inModule != NULL);
//     NOX_OUTPUT_CONTRACT(sperr == kHVNoError);
//
// The dialog is a replaceable callback; by default it writes one line on standard error. When breaking into a
// debugger is turned on and a debugger is attached, the report also stops there. The callback may be called from
// any thread and must not throw.
#include "Core/Export.h"
#include "Core/Text.h"

#include <functional>
#include <stdexcept>
#include <string>

namespace noxcore::contract
{
enum class ContractKind
{
    Input,
    Output,
};

/// What the dialog is told about a violation.
struct ContractViolation
{
    ContractKind kind = ContractKind::Input;
    std::string expression; // as written in the source
    std::string file;       // the source file's name, without its folders
    std::string function;   // qualified name, such as "IntakeHub::Initialize"
    int line = 0;
};

using ContractDialogCallback = std::function<void(const ContractViolation&)>;

/// Replaces the dialog; an empty callback brings back the default. Returns the one that was installed.
NOX_PLATFORM_API ContractDialogCallback SetContractDialogCallback(ContractDialogCallback inCallback);
/// Whether a report stops in an attached debugger (off by default).
NOX_PLATFORM_API void SetBreakIntoDebugger(bool inBreak);

/// The localized error that a violated contract raises. what() is the text in UTF-8.
class NOX_PLATFORM_API ContractError : public std::runtime_error
{
public:
    ContractError(ContractKind inKind, const UTF16String& inText);
    ContractKind GetKind() const { return mKind; }
    const UTF16String& GetText() const { return mText; }

private:
    ContractKind mKind;
    UTF16String mText;
};

constexpr const char* kInputContractViolationText =
    "$$$/noxcore/utility/Error/Contract/InputContractViolation=An input contract violation has occurred!";
constexpr const char* kOutputContractViolationText =
    "$$$/noxcore/utility/Error/Contract/OutputContractViolation=An output contract violation has occurred!";

/// Reports and throws ContractError. inPrettyFunction is the compiler's full signature; the report names only the
/// qualified function.
[[noreturn]] NOX_PLATFORM_API void ReportViolation(ContractKind inKind, const char* inExpression, const char* inFile,
                                                   const char* inPrettyFunction, int inLine);

/// "noxcore::Result IntakeHub::Initialize()" gives "IntakeHub::Initialize".
NOX_PLATFORM_API std::string QualifiedFunctionName(const char* inPrettyFunction);
} // namespace noxcore::contract

#define NOX_INPUT_CONTRACT(inExpression)                                                                               \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!(inExpression))                                                                                           \
            ::noxcore::contract::ReportViolation(::noxcore::contract::ContractKind::Input, #inExpression, __FILE__,    \
                                                 __PRETTY_FUNCTION__, __LINE__);                                       \
    } while (false)

#define NOX_OUTPUT_CONTRACT(inExpression)                                                                              \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!(inExpression))                                                                                           \
            ::noxcore::contract::ReportViolation(::noxcore::contract::ContractKind::Output, #inExpression, __FILE__,   \
                                                 __PRETTY_FUNCTION__, __LINE__);                                       \
    } while (false)

/// For checks whose reported expression or function must read differently from the code that tests it.
#define NOX_INPUT_CONTRACT_NAMED(inCondition, inExpressionText, inFunctionName)                                        \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!(inCondition))                                                                                            \
            ::noxcore::contract::ReportViolation(::noxcore::contract::ContractKind::Input, inExpressionText, __FILE__, \
                                                 inFunctionName "()", __LINE__);                                       \
    } while (false)

#define NOX_OUTPUT_CONTRACT_NAMED(inCondition, inExpressionText, inFunctionName)                                       \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!(inCondition))                                                                                            \
            ::noxcore::contract::ReportViolation(::noxcore::contract::ContractKind::Output, inExpressionText,          \
                                                 __FILE__, inFunctionName "()", __LINE__);                             \
    } while (false)
