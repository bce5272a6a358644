#pragma once
// Open commands for document extensions: which program opens documents of an extension, kept in the registry
// (Foundation/RegistryKey.h), and the start of such a program.
//
// Registry layout, under the root's "Classes" key:
//     Classes/<extension>                  default value (name ""): the program ID
//     Classes/<program ID>/shell/open/command
//                                          default value: the command, a program path first (in double quotes when
//                                          it holds blanks) and then arguments of its own, which starts ignore;
//                                          value "Flags": the flags that a document's own metadata may ask for
// A program ID of 128 bytes or more, or a command of 260 bytes or more (UTF-8), counts as no registration.
//
// A program is started with an argument vector and no shell: no argument is ever split, quoted or expanded again.
// The library does not wait for it; its end is collected by the system. Any thread.
#include "Core/Export.h"
#include "Core/Result.h"
#include "Core/Text.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ML::OpenCommands
{
/// The open command registered for an extension, as UTF-8 texts.
struct OpenCommand
{
    std::string mCommand;
    std::string mFlags; // empty when none are registered
};

/// Registers inProgramID for inExtension (with its dot) and its open command and flags.
NOX_PLATFORM_API noxcore::Result Register(const UTF16String& inExtension, const UTF16String& inProgramID,
                                          const UTF16String& inCommand, const UTF16String& inFlags);

/// The extension's open command; nothing when none is registered or a value is too long.
NOX_PLATFORM_API std::optional<OpenCommand> Find(std::string_view inExtension);

/// The program of a command: from after a leading double quote to the closing one, else up to the first blank; the
/// end of the text also ends it. Nothing when it is empty or 260 bytes or longer.
NOX_PLATFORM_API std::optional<std::string> ProgramPathOf(std::string_view inCommand);

/// The folder of a program path, without its last '/'; empty when it has none.
NOX_PLATFORM_API std::string WorkingFolderOf(std::string_view inProgramPath);

/// Starts inProgram with inArguments after its own name, in inWorkingFolder (the current folder when empty). A
/// relative program path is taken from the current folder, whatever inWorkingFolder is; a bare name is looked for
/// on PATH alone. 0 once the program runs; kResultBusy when it cannot be started (not found, not executable, no
/// such folder).
NOX_PLATFORM_API noxcore::Result StartProgram(const std::string& inProgram, const std::vector<std::string>& inArguments,
                                              const std::string& inWorkingFolder);
} // namespace ML::OpenCommands
