// Creator atoms in XMP, and the start of the program that edits the atom's original document.
#include "ML/Inc/Importer/CreatorAtom.h"

#include "Core/GeneralResults.h"
#include "Foundation/PathUtils.h"
#include "Importer/Metadata/CreatorAtomNamespace.h"
#include "MainModule/MainModule.h"
#include "MediaLayer/OpenCommands.h"
#include "XMP/XMPNamespaces.h"
#include "XMP/XMPUtils.h"

#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace
{
// These names are part of the stored format. Reading and writing share them, so changing one would
// make the atoms in existing files incomplete for ReadFromXMP.
constexpr char kWindowsAtom[] = "windowsAtom";
constexpr char kMacAtom[] = "macAtom";
constexpr char kExtensionField[] = "extension";
constexpr char kInvocationFlagsField[] = "invocationFlags";
constexpr char kApplicationCodeField[] = "applicationCode";
constexpr char kInvocationAppleEventField[] = "invocationAppleEvent";
// Unlike the atom's fields, this property is read from the general XMP namespace.
constexpr char kCreatorToolProperty[] = "CreatorTool";

// Packs four characters with the first in the highest byte: "Mrvx" gives 0x4D727678. The parameter
// takes four characters and the closing zero, so a literal of another length does not compile.
// Going through unsigned char keeps a character above 0x7F from spreading its sign into the higher
// bytes.
constexpr std::uint32_t FourCharCode(const char (&inCode)[5])
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(inCode[0])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(inCode[1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(inCode[2])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(inCode[3]));
}

constexpr char kMaravexExtension[] = ".mvp";
constexpr char kMaravexFlags[] = "-ep";
constexpr char kWavelornExtension[] = ".wvs";
constexpr char kWavelornFlags[] = "-EIW "; // the trailing blank is part of the stored text
constexpr char kCinefoldExtension[] = ".cfproj";
constexpr char kCinefoldFlags[] = "/L";
constexpr std::uint32_t kMaravexCode = FourCharCode("Mrvx");
constexpr std::uint32_t kCinefoldCode = FourCharCode("Cnfd");
constexpr std::uint32_t kEditOriginalEvent = FourCharCode("Cr8r");
constexpr std::uint32_t kCinefoldEditOriginalEvent = FourCharCode("CRCf");

/// The flags that the atoms of the library's applications pass, by extension: an atom that names one of these
/// extensions may ask for exactly these.
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kKnownAtomFlags{{
    {kMaravexExtension, kMaravexFlags},
    {kWavelornExtension, kWavelornFlags},
    {kCinefoldExtension, kCinefoldFlags},
}};

std::string FieldPath(const char* inStruct, const char* inField)
{
    // The XMP toolkit refuses to compose a path in an unregistered namespace. Each read and write
    // of an atom field gets its path here, so none of them has to register the namespace itself.
    ML::RegisterCreatorAtomNamespace();
    std::string path;
    SXMPUtils::ComposeStructFieldPath(kXMP_NS_CreatorAtom, inStruct, kXMP_NS_CreatorAtom, inField, &path);
    return path;
}

std::optional<std::string> ReadText(const SXMPMeta& inXMP, const char* inStruct, const char* inField)
{
    std::string value;
    // An absent field gives no value, while a field that is present but empty gives an empty text.
    // ReadFromXMP depends on the difference.
    if (!inXMP.GetProperty(kXMP_NS_CreatorAtom, FieldPath(inStruct, inField), &value, nullptr))
        return std::nullopt;
    return value;
}

std::optional<std::uint32_t> ReadCode(const SXMPMeta& inXMP, const char* inStruct, const char* inField)
{
    // Read as 64 bits and cut to 32, so both spellings of a code give the same bits: -1 and
    // 4294967295 each become 0xFFFFFFFF.
    std::int64_t value = 0;
    if (!inXMP.GetProperty_Int64(kXMP_NS_CreatorAtom, FieldPath(inStruct, inField), &value, nullptr))
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

/// Flags as separate arguments: a blank separates, and nothing else is interpreted.
std::vector<std::string> SplitFlags(std::string_view inFlags)
{
    std::vector<std::string> flags;
    while (!inFlags.empty())
    {
        // Runs of blanks and tabs make no empty arguments. "-EIW " gives the one argument "-EIW",
        // and the blank left over ends the loop here. Quotes do not group: a quoted text with a
        // blank inside is split in two.
        const std::size_t start = inFlags.find_first_not_of(" \t");
        if (start == std::string_view::npos)
            break;
        inFlags.remove_prefix(start);
        const std::size_t end = inFlags.find_first_of(" \t");
        flags.emplace_back(inFlags.substr(0, end));
        // After the last flag, end is npos; remove_prefix must not be given more than the view's
        // length, so the whole rest is removed instead.
        inFlags.remove_prefix(end == std::string_view::npos ? inFlags.size() : end);
    }
    return flags;
}

/// The atom of an XMP object, when it holds a complete one.
std::optional<CreatorAtom> ReadAtom(XMPMetaRef inXMP)
{
    if (inXMP == nullptr)
        return std::nullopt;
    CreatorAtom atom;
    if (!atom.ReadFromXMP(SXMPMeta(inXMP)))
        return std::nullopt;
    return atom;
}
} // namespace

// A null text becomes an empty one, since a std::string must not be built from a null pointer.
CreatorAtom::CreatorAtom(const char* inExtension, const char* inInvocationFlags, std::uint32_t inApplicationCode,
                         std::uint32_t inInvocationAppleEvent)
    : mApplicationCode(inApplicationCode), mInvocationAppleEvent(inInvocationAppleEvent),
      mExtension(inExtension != nullptr ? inExtension : ""),
      mInvocationFlags(inInvocationFlags != nullptr ? inInvocationFlags : "")
{
}

// All four atom fields are required, and reading stops at the first one missing. Fields read
// before that are already assigned, so after a false answer the atom may be a mixture of old and
// new values; ReadAtom drops it in that case.
bool CreatorAtom::ReadFromXMP(const SXMPMeta& inXMP)
{
    std::optional<std::string> extension = ReadText(inXMP, kWindowsAtom, kExtensionField);
    if (!extension)
        return false;
    mExtension = std::move(*extension);
    std::optional<std::string> flags = ReadText(inXMP, kWindowsAtom, kInvocationFlagsField);
    if (!flags)
        return false;
    mInvocationFlags = std::move(*flags);
    const std::optional<std::uint32_t> code = ReadCode(inXMP, kMacAtom, kApplicationCodeField);
    if (!code)
        return false;
    mApplicationCode = *code;
    const std::optional<std::uint32_t> event = ReadCode(inXMP, kMacAtom, kInvocationAppleEventField);
    if (!event)
        return false;
    mInvocationAppleEvent = *event;
    // The result is ignored on purpose of completeness: an atom without a tool name still counts
    // as complete, and GetEmbeddedCreatorName then answers an empty name.
    inXMP.GetProperty(kXMP_NS_XMP, kCreatorToolProperty, &mCreatorTool, nullptr);
    return true;
}

void CreatorAtom::WriteToXMP(SXMPMeta& ioXMP) const
{
    // Either an extension or an application code is enough. The test precedes the first write, so
    // a refused atom leaves the XMP as it was.
    if (mExtension.empty() && mApplicationCode == 0)
        throw invalid_creator_atom_exception();
    ioXMP.SetProperty(kXMP_NS_CreatorAtom, FieldPath(kWindowsAtom, kExtensionField), mExtension);
    ioXMP.SetProperty(kXMP_NS_CreatorAtom, FieldPath(kWindowsAtom, kInvocationFlagsField), mInvocationFlags);
    // XMP integers are signed: a code with its high bit set is stored as the negative number of the same bits.
    ioXMP.SetProperty_Int(kXMP_NS_CreatorAtom, FieldPath(kMacAtom, kApplicationCodeField),
                          static_cast<std::int32_t>(mApplicationCode));
    ioXMP.SetProperty_Int(kXMP_NS_CreatorAtom, FieldPath(kMacAtom, kInvocationAppleEventField),
                          static_cast<std::int32_t>(mInvocationAppleEvent));
}

bool CreatorAtom::FlagsArePermitted(const std::string& inRegisteredFlags) const
{
    // The flags come from the media file: a crafted file must not choose what a program is told to do.
    if (mInvocationFlags.empty() || mInvocationFlags == inRegisteredFlags)
        return true;
    // Extension and flags must match as a pair and to the character: ".wvs" with "-EIW " passes
    // here, but ".wvs" with "-EIW" or ".mvp" with "/L" does not.
    for (const auto& [extension, flags] : kKnownAtomFlags)
        if (mExtension == extension && mInvocationFlags == flags)
            return true;
    return false;
}

// True means that a command is registered for the extension and that the atom's flags are
// permitted. Whether the program can be found and started shows only in Launch.
bool CreatorAtom::CanLaunch() const
{
    if (mExtension.empty())
        return false;
    const std::optional<ML::OpenCommands::OpenCommand> command = ML::OpenCommands::Find(mExtension);
    return command && FlagsArePermitted(command->mFlags);
}

void CreatorAtom::Launch(const UTF16String& inDocumentPath) const
{
    // Looked up and tested again, because Launch does not require an earlier CanLaunch and the
    // registration may have changed since one.
    const std::optional<ML::OpenCommands::OpenCommand> command = ML::OpenCommands::Find(mExtension);
    if (!command || !FlagsArePermitted(command->mFlags))
        throw launch_failed_exception();
    // The registered command's own arguments are not used: the program gets the atom's flags and the document.
    const std::optional<std::string> program = ML::OpenCommands::ProgramPathOf(command->mCommand);
    if (!program)
        throw launch_failed_exception();

    // Each flag is an element of its own and the document, if there is one, comes last. The path
    // is added after the splitting, so blanks in it do not break it apart.
    std::vector<std::string> arguments = SplitFlags(mInvocationFlags);
    if (!inDocumentPath.empty())
        arguments.push_back(noxcore::utility::UTF16to8(ZEP::PathUtils::ToNormalizedPath(inDocumentPath)));
    if (noxcore::Failed(
            ML::OpenCommands::StartProgram(*program, arguments, ML::OpenCommands::WorkingFolderOf(*program))))
        throw launch_failed_exception();
}

MaravexEditOriginal::MaravexEditOriginal()
    : CreatorAtom(kMaravexExtension, kMaravexFlags, kMaravexCode, kEditOriginalEvent)
{
}

// The application code is zero, so this atom passes the test in WriteToXMP by its extension alone.
WavelornEditOriginal::WavelornEditOriginal() : CreatorAtom(kWavelornExtension, kWavelornFlags, 0, kEditOriginalEvent) {}

// Flags and event are the caller's choice. Flags other than "/L" can be launched only if they are
// empty or equal the registered ones.
CinefoldEditOriginal::CinefoldEditOriginal(const char* inInvocationFlags, std::uint32_t inInvocationAppleEvent)
    : CreatorAtom(kCinefoldExtension, inInvocationFlags, kCinefoldCode, inInvocationAppleEvent)
{
}

namespace ML
{
void RegisterCreatorAtomNamespace()
{
    // The initializer of a local static runs once, and threads that arrive meanwhile wait for it.
    // If it throws, the next call tries again.
    static const bool sRegistered = SXMPMeta::RegisterNamespace(kXMP_NS_CreatorAtom, "creatorAtom", nullptr);
    static_cast<void>(sRegistered);
}

void EmbedCreatorAtom(XMPMetaRef inXMP)
{
    if (inXMP == nullptr)
        return;
    // A second handle on the caller's XMP object, not a copy, so the caller sees the properties
    // written through it.
    SXMPMeta xmp(inXMP);
    // Both Cinefold types write the same atom. For any other application nothing is written, and
    // an atom already present stays. Exceptions from WriteToXMP reach the caller, unlike in the
    // three functions below.
    switch (CFM::GetApplicationType())
    {
    case CFM::kApplicationTypeMaravex:
        MaravexEditOriginal().WriteToXMP(xmp);
        break;
    case CFM::kApplicationTypeWavelorn:
        WavelornEditOriginal().WriteToXMP(xmp);
        break;
    case CFM::kApplicationTypeCinefold:
    case CFM::kApplicationTypeCinefoldSuite:
        CinefoldEditOriginal(kCinefoldFlags, kCinefoldEditOriginalEvent).WriteToXMP(xmp);
        break;
    default:
        break;
    }
}

bool CanInvokeEmbeddedCreator(XMPMetaRef inXMP)
{
    try
    {
        const std::optional<CreatorAtom> atom = ReadAtom(inXMP);
        return atom && atom->CanLaunch();
    }
    catch (...)
    {
        // Whatever is thrown while the atom is read or its command looked up counts as "cannot be
        // invoked".
        return false;
    }
}

UTF16String GetEmbeddedCreatorName(XMPMetaRef inXMP)
{
    try
    {
        const std::optional<CreatorAtom> atom = ReadAtom(inXMP);
        // The name is given only for an atom that can be launched, so an empty answer may mean no
        // atom, one that cannot be launched, or one without a tool name.
        if (atom && atom->CanLaunch())
            return noxcore::utility::UTF8to16(atom->mCreatorTool);
    }
    catch (...)
    {
    }
    return {};
}

// Every failure gives kResultBusy, be it a missing or incomplete atom, flags that are not
// permitted, or an exception from Launch, so the caller cannot tell them apart.
std::int32_t InvokeEmbeddedCreator(XMPMetaRef inXMP, const UTF16String& inDocumentPath)
{
    try
    {
        const std::optional<CreatorAtom> atom = ReadAtom(inXMP);
        if (!atom || !atom->CanLaunch())
            return noxcore::kResultBusy;
        atom->Launch(inDocumentPath);
        return noxcore::kResultSuccess;
    }
    catch (...)
    {
        return noxcore::kResultBusy;
    }
}
} // namespace ML
