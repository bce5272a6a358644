#pragma once
// Creator atoms: what a rendered media file's XMP says of the document it was made from (its extension) and of the
// application that edits such documents, so that an editor can offer edit-original: start the program registered
// for that extension (MediaLayer/OpenCommands.h) on the original document.
//
// The XMP is untrusted: it chooses a registered program through the extension and nothing more. The program starts
// with an argument vector and no shell: the atom's flags (only when they are those of a known atom of the extension
// or those registered for it), then the absolute document path as one argument.
//
// The functions take the raw reference of an XMP object (SXMPMeta::GetInternalRef) and run on the caller's thread;
// the caller guards the object.
#include "Core/Text.h"
#include "IntakeHub/Export.h"
#include "XMP/XMPMeta.h"

#include <cstdint>
#include <exception>
#include <string>

/// One creator atom, as the creatorAtom namespace holds it: the "windowsAtom" structure (extension, flags) and the
/// "macAtom" structure (four-character codes as XMP integers).
class INTAKEHUB_API CreatorAtom
{
public:
    // The two exceptions keep the names that callers catch them by.
    /// Writing an atom that has neither an extension nor an application code.
    class invalid_creator_atom_exception : public std::exception // NOLINT(readability-identifier-naming)
    {
    public:
        const char* what() const noexcept override { return "CreatorAtom: an atom needs an extension or a code"; }
    };
    /// Any failure of a launch.
    class launch_failed_exception : public std::exception // NOLINT(readability-identifier-naming)
    {
    public:
        const char* what() const noexcept override { return "CreatorAtom: the creator could not be launched"; }
    };

    CreatorAtom() = default;
    /// A null text gives an empty one. The codes are four characters packed big-endian; 0 is none.
    CreatorAtom(const char* inExtension, const char* inInvocationFlags, std::uint32_t inApplicationCode,
                std::uint32_t inInvocationAppleEvent);
    virtual ~CreatorAtom() = default;

    /// Reads the four atom fields and, when all are there, the creator tool (xmp:CreatorTool). True when the
    /// four fields were there. Throws XMP_Error for a code that is not an integer.
    bool ReadFromXMP(const SXMPMeta& inXMP);
    /// Writes the four atom fields; throws invalid_creator_atom_exception for an atom without extension and code.
    void WriteToXMP(SXMPMeta& ioXMP) const;
    /// An open command is registered for the extension, and the atom's flags may be passed to it.
    bool CanLaunch() const;
    /// Starts the registered program on inDocumentPath (the flags alone when the path is empty); throws
    /// launch_failed_exception.
    void Launch(const UTF16String& inDocumentPath) const;

    std::uint32_t mApplicationCode = 0;
    std::uint32_t mInvocationAppleEvent = 0;
    std::string mExtension;       // with its dot
    std::string mInvocationFlags; // placed before the document path
    std::string mCreatorTool;     // read only

private:
    /// The flags are none, or those of the known atom of the extension, or those registered for it.
    bool FlagsArePermitted(const std::string& inRegisteredFlags) const;
};

/// The atom of the compositing application.
class INTAKEHUB_API MaravexEditOriginal : public CreatorAtom
{
public:
    MaravexEditOriginal();
};

/// The atom of the audio application: no application code.
class INTAKEHUB_API WavelornEditOriginal : public CreatorAtom
{
public:
    WavelornEditOriginal();
};

/// The atom of the editor; its flags and invocation event are the caller's.
class INTAKEHUB_API CinefoldEditOriginal : public CreatorAtom
{
public:
    CinefoldEditOriginal(const char* inInvocationFlags, std::uint32_t inInvocationAppleEvent);
};

namespace ML
{
/// Writes the running application's atom (by CFM::GetApplicationType); other applications and a null reference
/// leave the XMP alone.
INTAKEHUB_API void EmbedCreatorAtom(XMPMetaRef inXMP);
/// The XMP holds a complete atom that can be launched.
INTAKEHUB_API bool CanInvokeEmbeddedCreator(XMPMetaRef inXMP);
/// The creator tool of an atom that can be launched; empty otherwise.
INTAKEHUB_API UTF16String GetEmbeddedCreatorName(XMPMetaRef inXMP);
/// 0 when the creator was started on inDocumentPath; 0xA00F0001 for a null reference, an incomplete atom, no
/// registered command, flags that may not be passed, or a start that failed.
INTAKEHUB_API std::int32_t InvokeEmbeddedCreator(XMPMetaRef inXMP, const UTF16String& inDocumentPath);
} // namespace ML
