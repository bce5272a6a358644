/*
 * Turns a failed check into a report followed by a ContractError. The raw macro arguments become a
 * violation with a short file name and a qualified function name, which goes to the installed
 * callback or, without one, to standard error. A trap may follow if a debugger is attached, and
 * the throw comes last. Callback and break flag share one mutex, held only while they are copied
 * or replaced.
 */
#include "Core/Contract.h"

#include "Core/Localizer.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>

namespace noxcore::contract
{
namespace
{
std::mutex sDialogMutex;
ContractDialogCallback sDialog;  // guarded by sDialogMutex; empty means the default
bool sBreakIntoDebugger = false; // guarded by sDialogMutex

void ShowDefaultDialog(const ContractViolation& inViolation)
{
    std::fprintf(stderr, "%s contract violation: %s in %s (%s:%d)\n",
                 inViolation.kind == ContractKind::Input ? "Input" : "Output", inViolation.expression.c_str(),
                 inViolation.function.c_str(), inViolation.file.c_str(), inViolation.line);
    std::fflush(stderr);
}

// Linux lists the tracing process in this file, with id 0 when there is none. strtol skips the
// white space after the colon. If the file cannot be opened, the loop ends at once and the answer
// is false.
bool IsDebuggerAttached()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("TracerPid:"))
            return std::strtol(line.c_str() + std::strlen("TracerPid:"), nullptr, 10) != 0;
    return false;
}

std::string BaseName(const char* inPath)
{
    const char* slash = std::strrchr(inPath, '/');
    return slash ? slash + 1 : inPath;
}
} // namespace

ContractDialogCallback SetContractDialogCallback(ContractDialogCallback inCallback)
{
    std::lock_guard lock(sDialogMutex);
    // The old callback moves out to the caller, so it is not destroyed under the lock.
    ContractDialogCallback previous = std::move(sDialog);
    sDialog = std::move(inCallback);
    return previous;
}

void SetBreakIntoDebugger(bool inBreak)
{
    std::lock_guard lock(sDialogMutex);
    sBreakIntoDebugger = inBreak;
}

// The base class holds the UTF-8 form for what(), while mText keeps the UTF-16 text unconverted.
ContractError::ContractError(ContractKind inKind, const UTF16String& inText)
    : std::runtime_error(utility::UTF16to8(inText)), mKind(inKind), mText(inText)
{
}

// Works in two walks: the first cuts the text at the parameter list, the second drops everything
// up to the last blank outside angle brackets. For "std::map<int, int> A::B(int)" the first leaves
// "std::map<int, int> A::B"; the blank after the comma lies at depth 1 and is ignored, so the
// result is "A::B". Text without a parameter list is not cut.
std::string QualifiedFunctionName(const char* inPrettyFunction)
{
    std::string_view text(inPrettyFunction);
    // The name ends where the outermost parameter list opens; template arguments and the return type may hold
    // blanks and parentheses of their own, so walk by nesting depth.
    std::size_t end = std::string_view::npos;
    int angleDepth = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (c == '<')
            ++angleDepth;
        else if (c == '>' && angleDepth > 0)
            --angleDepth;
        else if (c == '(' && angleDepth == 0)
        {
            // "operator()" keeps its own parentheses.
            if (text.substr(0, i).ends_with("operator") && i + 1 < text.size() && text[i + 1] == ')')
            {
                // Steps onto the closing parenthesis, so the next one to open starts the parameter
                // list: "A::operator()(int)" gives "A::operator()".
                ++i;
                continue;
            }
            end = i;
            break;
        }
    }
    std::string_view name = text.substr(0, end);
    std::size_t start = 0;
    angleDepth = 0;
    for (std::size_t i = 0; i < name.size(); ++i)
    {
        if (name[i] == '<')
            ++angleDepth;
        else if (name[i] == '>' && angleDepth > 0)
            --angleDepth;
        else if (name[i] == ' ' && angleDepth == 0)
            start = i + 1;
    }
    return std::string(name.substr(start));
}

void ReportViolation(ContractKind inKind, const char* inExpression, const char* inFile, const char* inPrettyFunction,
                     int inLine)
{
    const ContractViolation violation{.kind = inKind,
                                      .expression = inExpression,
                                      .file = BaseName(inFile),
                                      .function = QualifiedFunctionName(inPrettyFunction),
                                      .line = inLine};
    // The local copy stays valid even if another thread replaces the callback during the call.
    ContractDialogCallback dialog;
    bool breakIntoDebugger = false;
    {
        std::lock_guard lock(sDialogMutex);
        dialog = sDialog;
        breakIntoDebugger = sBreakIntoDebugger;
    }
    // The dialog runs outside the lock: it may itself check contracts or replace the callback.
    if (dialog)
        dialog(violation);
    else
        ShowDefaultDialog(violation);
    // Without a debugger, SIGTRAP would by default end the process before the throw below.
    if (breakIntoDebugger && IsDebuggerAttached())
        std::raise(SIGTRAP);

    const char* literal = inKind == ContractKind::Input ? kInputContractViolationText : kOutputContractViolationText;
    throw ContractError(inKind, config::Localizer::Get().Lookup(literal));
}
} // namespace noxcore::contract
