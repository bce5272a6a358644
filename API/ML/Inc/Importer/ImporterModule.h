#pragma once
// An importer module stands for one importer plug-in library: the one road into the plug-in, what the plug-in can
// do (its capability record, learnt at initialisation or restored from the registry cache) and the file types that
// it opens.
//
// Modules are made by the importer factory, one for each plug-in library that exports "xImportEntry", and live
// while the plug-in support library and the factory's module list hold them. The rest of the library reaches a
// module through ML::IMediaModule.
#include "BackEnd/MediaInfo.h"
#include "BackEnd/PluginDependencyRegistry.h"
#include "Core/Guid.h"
#include "Core/RecursiveMutex.h"
#include "Core/Result.h"
#include "Core/Text.h"
#include "Foundation/Exceptions.h"
#include "Foundation/Object.h"
#include "IntakeHub/Export.h"
#include "ML/Inc/Importer/ParamRect.h"
#include "MediaFramework/BinaryData.h"
#include "MediaFramework/StillSequence.h"
#include "MediaLayer/MediaAcceleratorDatabase.h"
#include "MediaTypes/FrameRate.h"
#include "MediaTypes/PixelAspectRatio.h"
#include "Plugin/ImporterPlugin.h"
#include "PluginSupport/IPluginModule.h"
#include "PluginSupport/PluginImpl.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace ML
{
/// Bits of FileDesc::mFlags: the plug-in's own file-type flags as it declares them, and two that the module adds
/// from fields of the plug-in's file-type record.
constexpr std::uint32_t kFileTypeFlagAudioOnly = kImpFileTypeFlagAudioOnly;
constexpr std::uint32_t kFileTypeFlagAudioVideo = kImpFileTypeFlagAudioVideo;
constexpr std::uint32_t kFileTypeFlagStill = kImpFileTypeFlagStill;
/// Set from the record's extraFlagBit9; kept, read by nothing in the library.
constexpr std::uint32_t kFileTypeFlagExtra = 1u << 9;
/// Set from the record's canWriteMetadata.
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

/// Thrown when a plug-in library cannot be mapped or has no importer resource, so that no module can stand for it.
class INTAKEHUB_API ImporterPluginFailure : public ZEP::Exception
{
public:
    ImporterPluginFailure() : ZEP::Exception("ML::PluginEntry failed!") {}
};

/// The importer module of one plug-in library.
///
/// The plug-in is loaded lazily: the first call other than shutdown maps the library, initialises the plug-in
/// (handing it the capability record to fill) and probes the protocol versions it speaks, under the module mutex,
/// so that concurrent first calls load it once. After that, calls go straight to the plug-in's entry point from any
/// thread; the serialization of one opened file's calls is its importer instance's business. Every call runs under
/// the crash guard: a fault inside the plug-in shows the plug-in crash report and answers kImpErrOther, and the
/// module stays loaded. Calls answer in the plug-in's numbers: a library that cannot be mapped gives
/// kImpErrOutOfMemory, one without the entry point kImpErrOther, and a failed initialisation its own answer (the
/// module then stays unloaded, and the next call tries again).
/// Once the plug-in is loaded, a module stress tester that is installed (MediaFramework/ModuleStressTester.h) is
/// asked before every call, and an answer of its own stands for the plug-in's.
///
/// What the plug-in can do is learnt once, while the plug-in loader has the module describe itself: either
/// SerializeToRegistry (initialise the plug-in, read its file types, write the registry cache) or
/// SerializeFromRegistry (restore all of it from the cache without loading the plug-in). Both register the file
/// types with the importer factory. Afterwards the description only changes when a lazy load lets the plug-in fill
/// its capability record again.
///
/// A plug-in that names an accelerator handler in its capability record has the module registered under that name
/// in the media accelerator database, as the plug-in's handler, once the name is known: after the plug-in's
/// initialisation, or after the name is restored from the cache.
///
/// Destroying a loaded module tells the plug-in to shut down, unless the process is already past the end of main.
class INTAKEHUB_API ImporterModule final
    : public ZEP::Object<ImporterModule, IPluginModule, IMediaModule, IMediaAcceleratorCopy>
{
public:
    ZEP_CLASS_ID("{53A9649B-0371-4F8B-B9EC-83D28EE2031B}")

    /// Name of the registry key under which importer modules cache their descriptions.
    static constexpr const char16_t* kRegistryKeyName = u"Importer";

    ImporterModule();
    ~ImporterModule() override;

    /// Gives the module its plug-in library, and the library the module's importer ID. The importer factory calls
    /// it once, right after construction; an empty library throws ZEP::NullInterfaceException.
    void SetLibrary(const ZEP::InterfaceRef<IPluginLibrary>& inLibrary);

    // IPluginModule
    UTF16String GetRegistryKeyName() const override;
    /// Throws ImporterPluginFailure when the library cannot be mapped or has no importer resource. A plug-in that
    /// fails initialisation marks the module failed and answers kResultImporterSuccess, not cacheable.
    noxcore::Result SerializeToRegistry(ZEP::RegistryKey& inKey, bool& outCacheable) override;
    /// Reads and checks the whole cached description before it takes any of it: a value that is missing or
    /// damaged fails the restore with the module untouched and nothing registered, so that the plug-in can be
    /// asked instead.
    noxcore::Result SerializeFromRegistry(ZEP::RegistryKey& inKey) override;
    void GetMainInterface(ZEP::InterfaceRef<ZEP::ZEPUnknown>& outInterface) override;
    /// Load the plug-in when it is not loaded yet.
    bool GetSupportsVersion7() override;
    bool GetSupportsVersion8() override;
    /// A selector that SelectorIsStatic accepts; any other is an input contract violation.
    std::int32_t CallImportModuleStatic(std::int32_t inSelector, void* inParam1, void* inParam2) override;
    /// A selector that SelectorIsStatic refuses; any other is an input contract violation.
    std::int32_t CallImportModuleInstance(std::int32_t inSelector, void* inParam1, void* inParam2) override;
    std::int32_t CallOpenFile(void* inA, void* inB) override;

    // IMediaModule
    UTF16String GetMatchName() const override;
    UTF16String GetDisplayName() const override;
    void GetSupportedFileTypes(FileDescList& outFileTypes) const override;
    void GetSupportedInstanceStrings(std::vector<UTF16String>& outInstanceStrings) const override;
    std::int32_t GetPriority() const override;
    bool CheckPriority(std::int32_t inPriority) const override;
    std::uint32_t GetImporterID() const override;
    bool HasSetup() const override;
    bool CanValidatePrefs() const override;
    bool IsNoFile() const override;
    bool MatchesImporterID(const UTF16String& inText) const override;

    /// The selectors that need no opened file.
    static bool SelectorIsStatic(std::int32_t inSelector);

    // IMediaAcceleratorCopy
    /// Asks the plug-in to reattach its accelerator from inFirstText to inSecondText; a library result.
    noxcore::Result ReattachAccelerator(const UTF16String& inFirstText, const UTF16String& inSecondText) override;

    std::int32_t CallGetFileInfo(void* inParam1, void* inParam2);

    /// Makes the importer object for a path: an opened ML::FileImporter (Create, then Open); for a module without
    /// files and inFileFlag false, an opened ML::SyntheticImporter of the file type instead. Runs the plug-in's
    /// setup first when the module has one, no settings were given and the caller may be asked. inLast is handed
    /// to the file importer as its unique-media-state flag. Answers the setup's or the open's result unchanged.
    std::int32_t CreateMediaInfo(ZEP::InterfaceRef<BE::IMediaInfo>& outMediaInfo, UTF16String& ioPath,
                                 std::int32_t inFileType, MF::BinaryData& ioSettings, BE::DependencyMap& ioInformation,
                                 noxmediatypes::FrameRate inFrameRate, noxmediatypes::FrameRate inSecondFrameRate,
                                 const ParamRect& inBounds, const noxmediatypes::PixelAspectRatio& inPixelAspectRatio,
                                 const boost::shared_ptr<MF::StillSequence>& inStillSequence, bool& outOneGroup,
                                 bool inNoPrompt, bool inFileFlag, bool inLast);
    /// The same with the last flag false.
    std::int32_t CreateMediaInfo(ZEP::InterfaceRef<BE::IMediaInfo>& outMediaInfo, UTF16String& ioPath,
                                 std::int32_t inFileType, MF::BinaryData& ioSettings, BE::DependencyMap& ioInformation,
                                 noxmediatypes::FrameRate inFrameRate, noxmediatypes::FrameRate inSecondFrameRate,
                                 const ParamRect& inBounds, const noxmediatypes::PixelAspectRatio& inPixelAspectRatio,
                                 const boost::shared_ptr<MF::StillSequence>& inStillSequence, bool& outOneGroup,
                                 bool inNoPrompt, bool inFileFlag);

    /// The plug-in library's path.
    UTF16String GetPath() const;
    /// A copy of the capability record as it stands.
    ImporterCapabilities GetCapabilities() const;
    /// The name of the plug-in's accelerator handler, empty when it has none.
    UTF16String GetAcceleratorHandlerName() const;
    /// Identifies the layout of what the plug-in reports about files.
    noxcore::utility::Guid GetFileInfoVersion() const;
    /// The plug-in answered its initialisation with kImpInitCacheable.
    bool IsNewVersion() const;
    /// The plug-in failed its initialisation; the factory takes no failed module into use.
    bool IsFailed() const;

private:
    struct PluginAnswer;
    struct CachedDescription;
    using AcceleratorName = std::array<ImpUTF16Char, kImporterAcceleratorNameUnits>;

    /// The single road into the plug-in: loads it on the first call, then makes the guarded call.
    PluginAnswer CallImportModule(std::int32_t inSelector, void* inParam1, void* inParam2);
    /// Maps the library, initialises the plug-in and probes its versions; the module mutex is held.
    PluginAnswer Load();
    PluginAnswer CallImportModuleGuarded(std::int32_t inSelector, void* inParam1, void* inParam2);
    /// Registers the module as its plug-in's accelerator handler, when the plug-in names one.
    void RegisterAcceleratorHandler();
    std::int32_t InitPlugin();
    std::uint32_t ReadImporterIDResource();
    PluginAnswer ReadFileTypes(std::uint32_t inIndex, FileDesc& outFileDesc, bool& outHasFileType);
    std::vector<FileSubtype> ReadSubtypes(std::uint32_t inFileType, PluginAnswer& outAnswer);
    FileDescList ReadAllFileTypes();
    noxcore::Result ReadCachedDescription(const ZEP::RegistryKey& inKey, CachedDescription& outDescription) const;

    std::atomic<ImporterEntryFunc> mEntryPoint{nullptr};
    ZEP::InterfaceRef<IPluginLibrary> mLibrary; // set once, before any call
    std::atomic<bool> mNewVersion{false};
    std::atomic<bool> mFailed{false};
    noxcore::threads::RecursiveMutex mModuleMutex; // serializes loading
    std::atomic<std::int32_t> mLoaded{0};
    std::atomic<bool> mSupportsVersion7{false};
    std::atomic<bool> mSupportsVersion8{false};
    std::atomic<std::uint32_t> mImporterID{0};

    /// Guards the description below. Never held across a plug-in call or a call into the importer factory.
    mutable std::mutex mStateMutex;
    AcceleratorName mAcceleratorHandlerName{}; // guarded by mStateMutex
    noxcore::utility::Guid mFileInfoVersion;   // guarded by mStateMutex
    ImporterCapabilities mCapabilities{};      // guarded by mStateMutex
    FileDescList mFileTypes;                   // guarded by mStateMutex
};
} // namespace ML
