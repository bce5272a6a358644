#pragma once
// An importer module stands for one importer plug-in library: the one road into the plug-in, what the plug-in can
// do (its capability record, learnt at initialisation or restored from the registry cache) and the file types that
// it opens.
//
// Modules are made by the importer factory, one for each plug-in library that exports "xImportEntry", and live
// while the plug-in support library and the factory's module list hold them. The rest of the library reaches a
// module through ML::IMediaModule.
#include "Core/Result.h"
#include "Core/Text.h"
#include "Foundation/Object.h"
#include "IntakeHub/Export.h"

#include <cstdint>
#include <vector>

namespace ML
{
/// Bits of FileDesc::mFlags. A plug-in declares most of them itself; the module adds kFileTypeFlagExtra and
/// kFileTypeFlagCanWriteMetadata from two fields of the plug-in's file-type record.
constexpr std::uint32_t kFileTypeFlagAudioOnly = 1u << 2;
constexpr std::uint32_t kFileTypeFlagAudioVideo = 1u << 3;
constexpr std::uint32_t kFileTypeFlagStill = 1u << 4;
/// Set when the plug-in's file-type record marks the type with its extra flag; kept, read by nothing here.
constexpr std::uint32_t kFileTypeFlagExtra = 1u << 9;
constexpr std::uint32_t kFileTypeFlagCanWriteMetadata = 1u << 10;

/// One subtype name of a file type, as the plug-in lists it.
struct FileSubtype
{
    std::uint32_t mCode = 0;
    UTF16String mName;

    bool operator==(const FileSubtype&) const = default;
};

/// A module's description of one file type that it opens.
struct FileDesc
{
    /// The plug-in's file-type code (in practice a four-character code).
    std::uint32_t mFileType = 0;
    /// Text for file dialogs: "Movie (*.mov,*.qt)", or the library's display name for a type without extensions.
    UTF16String mDisplayName;
    /// Each extension as "*." and the extension in upper case, joined by ";" ("*.MOV;*.QT"); empty for a type
    /// without extensions.
    UTF16String mExtensionFilter;
    /// kFileTypeFlag* bits.
    std::uint32_t mFlags = 0;
    std::vector<FileSubtype> mSubtypes;

    bool operator==(const FileDesc&) const = default;
};

using FileDescList = std::vector<FileDesc>;

/// What the importer factory, the importers and the console listing ask of an importer module. Every operation
/// may be called from any thread; none of them enters the plug-in except where said.
struct IMediaModule : ZEP::ZEPUnknown
{
    ZEP_INTERFACE(IMediaModule, ZEP::ZEPUnknown, "{4E5BBA10-B31D-401C-898E-951FC30B46FE}")

    /// The plug-in library's match name.
    virtual UTF16String GetMatchName() const = 0;
    /// The plug-in library's display name.
    virtual UTF16String GetDisplayName() const = 0;
    /// A copy of the module's file types, in the plug-in's order.
    virtual void GetSupportedFileTypes(FileDescList& outFileTypes) const = 0;
    /// Appends each file type as a signed decimal number, in order.
    virtual void GetSupportedInstanceStrings(std::vector<UTF16String>& outInstanceStrings) const = 0;
    virtual std::int32_t GetPriority() const = 0;
    virtual bool CheckPriority(std::int32_t inPriority) const = 0;
    /// The plug-in's four-character code.
    virtual std::uint32_t GetImporterID() const = 0;
    /// The plug-in has a setup dialog and the application is not headless.
    virtual bool HasSetup() const = 0;
    virtual bool CanValidatePrefs() const = 0;
    /// The plug-in makes synthetic media and opens no files.
    virtual bool IsNoFile() const = 0;
    /// True when inText is the decimal importer ID, in either byte order; "0" and text that is not a number are
    /// never a match.
    virtual bool MatchesImporterID(const UTF16String& inText) const = 0;
};
} // namespace ML
