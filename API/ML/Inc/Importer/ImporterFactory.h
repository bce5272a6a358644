#pragma once
#include "IntakeHub/Export.h"

#include "BackEnd/MediaInfo.h"
#include "BackEnd/PluginDependencyRegistry.h"
#include "Core/RecursiveMutex.h"
#include "Core/Text.h"
#include "Foundation/Object.h"
#include "ML/Inc/Importer/FileTypeServer.h"
#include "ML/Inc/Importer/Importer.h"
#include "ML/Inc/Importer/ImporterModule.h"
#include "MediaFramework/BinaryData.h"
#include "MediaFramework/StillSequence.h"
#include "MediaTypes/FrameRate.h"
#include "MediaTypes/PixelAspectRatio.h"
#include "PluginSupport/IPluginModuleFactory.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace ML
{
/// The class ID under which the class factory hands out the process-wide importer factory.
constexpr noxcore::utility::Guid kImporterFactoryClassID =
    noxcore::utility::Guid::FromString("{ABBB22E3-1D4D-4c87-8BFF-3162577F0528}");

using MediaModuleList = std::vector<ZEP::InterfaceRef<IMediaModule>>;

/// What a new importer is made with, handed on to the module unchanged: the rates (video, then audio), the frame
/// rectangle and the pixel aspect ratio that the creator asks for.
struct ImporterCreationValues
{
    noxmediatypes::FrameRate mFrameRate = noxmediatypes::kFrameRate_Zero;
    noxmediatypes::FrameRate mSecondFrameRate = noxmediatypes::kFrameRate_Zero;
    ParamRect mBounds;
    noxmediatypes::PixelAspectRatio mPixelAspectRatio;
};

/// What the library and the application ask of the importer factory about the loaded importer modules. Any thread.
struct IImporterFactory : ZEP::ZEPUnknown
{
    ZEP_INTERFACE(IImporterFactory, ZEP::ZEPUnknown, "{e5fd5dc5-3fcf-4bb9-8547-ff42740ffff5}")

    /// A check made before every open by path; a negative answer refuses the open with that result. It is called
    /// on the opening thread without the factory's lock, so it may take locks of its own or open files; an open
    /// that had already taken it may still call a callback just replaced.
    using OpenCallback = std::function<int(const UTF16String& inPath)>;

    /// Registers every file type of inModule (its extensions and its cross reference), then adds the module to the
    /// list. An empty module throws ZEP::NullInterfaceException.
    virtual void AddModuleFileTypes(const ZEP::InterfaceRef<IMediaModule>& inModule) = 0;
    /// The modules to try for the path, best first.
    virtual void GetPriorityOrderedModulesByFilePath(MediaModuleList& outModules, const UTF16String& inPath) = 0;
    /// Every module, in registration order.
    virtual void GetAllModules(MediaModuleList& outModules) = 0;
    /// The modules that make synthetic media without files.
    virtual void GetNoFileModules(MediaModuleList& outModules) = 0;
    /// The modules with at least one file type flagged still image (audio only, audio and video).
    virtual void GetStillModules(MediaModuleList& outModules) = 0;
    virtual void GetAudioOnlyModules(MediaModuleList& outModules) = 0;
    virtual void GetAudioVideoModules(MediaModuleList& outModules) = 0;
    /// The first module whose importer ID the text names; else the best module of the file type that the text
    /// names in decimal; else empty.
    virtual ZEP::InterfaceRef<IMediaModule> FindModuleByInstanceString(const UTF16String& inInstanceString) = 0;
    /// Forgets the earliest opened importer of the path, so that the next open of the path opens it anew.
    virtual void RemoveImporter(const UTF16String& inPath) = 0;
    virtual bool ImporterIsStill(std::int32_t inFileType) = 0;
    /// Whether the file type registered for the path's extension is a still image.
    virtual bool IsStillFilePath(const UTF16String& inPath) = 0;
    /// Whether the instance string names, in decimal, a module without files or a file type of one.
    virtual bool ImporterIsSynthetic(const UTF16String& inInstanceString) = 0;
    /// Replaces the open callback; an empty function removes it.
    virtual void SetOpenCallback(OpenCallback inCallback) = 0;
    /// The importer for an instance string: for a string that names synthetic media (ImporterIsSynthetic), a new
    /// synthetic importer made through CreateSyntheticImporter with inSyntheticPath as its path; else of the
    /// module that the string names (opened under the string and pooled by it), or, when it names none, of the
    /// file at the path that the string is. An empty instance string is an input contract violation. Non-negative
    /// on success; only then is outImporter set.
    virtual std::int32_t CreateImporter(const UTF16String& inInstanceString, const UTF16String& inSyntheticPath,
                                        const ImporterCreationValues& inValues, MF::BinaryData& ioSettings,
                                        BE::DependencyMap& ioInformation,
                                        ZEP::InterfaceRef<BE::IMediaInfo>& outImporter, bool inStill, bool inNoPrompt,
                                        bool& outOneGroup, bool inLast) = 0;
    /// A new synthetic importer of inModule, of the file type that the instance string names in decimal (0 when it
    /// names none), opened with inPath as its path. Synthetic importers are never pooled: each call makes one, and
    /// gives it the next unique ID. A cancelled setup answers kResultPluginError with no importer. An empty module
    /// or instance string is an input contract violation. Non-negative on success; only then is outImporter set.
    virtual std::int32_t CreateSyntheticImporter(const ZEP::InterfaceRef<IMediaModule>& inModule,
                                                 const UTF16String& inInstanceString, const UTF16String& inPath,
                                                 const ImporterCreationValues& inValues, MF::BinaryData& ioSettings,
                                                 BE::DependencyMap& ioInformation,
                                                 ZEP::InterfaceRef<BE::IMediaInfo>& outImporter, bool inNoPrompt) = 0;
    /// The same for the first module whose match name is inMatchName (kResultNoImporter when none has it). A
    /// cancelled setup answers kResultSetupCancelled, and kResultCancelled a cancelled creation, both with no
    /// importer.
    virtual std::int32_t CreateSyntheticImporter(const UTF16String& inMatchName, const UTF16String& inInstanceString,
                                                 const ImporterCreationValues& inValues, MF::BinaryData& ioSettings,
                                                 BE::DependencyMap& ioInformation,
                                                 ZEP::InterfaceRef<BE::IMediaInfo>& outImporter,
                                                 const UTF16String& inPath, bool inNoPrompt) = 0;
};

/// What the application asks of the importer factory to open a medium by path. Any thread.
struct IMediaInfoFactory : ZEP::ZEPUnknown
{
    ZEP_INTERFACE(IMediaInfoFactory, ZEP::ZEPUnknown, "{0c5d3f52-7a0e-4c8b-9e61-2b4f7d8a9c13}")

    /// Opens the file at the path through the best plug-in that takes it, or hands out the importer already
    /// opened for the same path, settings and information. inStill: the path names the first of numbered stills,
    /// played as one clip. The settings receive what the plug-in's setup made of them. Non-negative on success.
    virtual std::int32_t CreateMediaInfo(const UTF16String& inPath, noxmediatypes::FrameRate inFrameRate,
                                         noxmediatypes::FrameRate inSecondFrameRate, const ParamRect& inBounds,
                                         const noxmediatypes::PixelAspectRatio& inPixelAspectRatio, bool inStill,
                                         bool& outOneGroup, ZEP::InterfaceRef<BE::IMediaInfo>& outMediaInfo,
                                         MF::BinaryData& ioSettings, BE::DependencyMap& ioInformation, bool inNoPrompt,
                                         bool inLast) = 0;
    /// The same with the still sequence given.
    virtual std::int32_t CreateMediaInfo(const UTF16String& inPath, noxmediatypes::FrameRate inFrameRate,
                                         noxmediatypes::FrameRate inSecondFrameRate, const ParamRect& inBounds,
                                         const noxmediatypes::PixelAspectRatio& inPixelAspectRatio,
                                         const boost::shared_ptr<MF::StillSequence>& inStillSequence, bool& outOneGroup,
                                         ZEP::InterfaceRef<BE::IMediaInfo>& outMediaInfo, MF::BinaryData& ioSettings,
                                         BE::DependencyMap& ioInformation, bool inNoPrompt) = 0;
};

/// The one process-wide object that knows the loaded importer modules and decides which of them may open a file.
///
/// Towards the plug-in support library it is the module factory of importer plug-ins: it recognises importer
/// libraries, makes an ImporterModule for each and takes the modules that initialised into its list. Modules
/// register their file types into its file-type server while they describe themselves. The library and the
/// application then ask it which modules open a path, and in which order.
///
/// A lazily built singleton: GetInstance() builds it, it lives while anyone holds a reference, and a later
/// GetInstance() after the last release builds an empty one. Its destruction releases every module.
///
/// Threads: every operation may be called from any thread. One recursive mutex guards the module list, the
/// file-type server and the open callback; module operations that answer from the module's description (file
/// types, priority, importer ID) are called under it, plug-in calls never are. Opens of one path are serialized by
/// the path's open exclusion, so that a second opener receives the first one's importer from the pool; opens of
/// different paths run in parallel. Every importer opened here gets the next unique ID, the first 1. Synthetic
/// importers are made anew for every request and never pooled.
class INTAKEHUB_API ImporterFactory final : public ZEP::Object<ImporterFactory, IPluginModuleFactory, IImporterFactory,
                                                               IMediaInfoFactory, ZEP::IWeakReferenceCapable>
{
public:
    static constexpr noxcore::utility::Guid kClassID = kImporterFactoryClassID;

    static ZEP::InterfaceRef<ImporterFactory> GetInstance();
    /// The process-wide factory, as the plug-in support library takes it.
    static ZEP::InterfaceRef<IPluginModuleFactory> Create();

    // IPluginModuleFactory
    noxcore::Result CreateModule(ZEP::InterfaceRef<IPluginModule>& outModule,
                                 const ZEP::InterfaceRef<IPluginLibrary>& inLibrary) override;
    /// An importer library is one that exports the importer entry point.
    noxcore::Result ProbeLibrary(ZEP::InterfaceRef<IPluginModule>& outModule,
                                 const ZEP::InterfaceRef<IPluginLibrary>& inLibrary, PluginKind& outKind) override;
    /// Adds an importer module whose plug-in initialised; anything else is refused (false).
    bool RegisterModule(const ZEP::InterfaceRef<IPluginModule>& inModule) override;
    void GetMainInterface(ZEP::InterfaceRef<ZEP::ZEPUnknown>& outInterface) override;
    bool ImporterCanWriteMetaData(std::uint32_t inFileType) override;

    // IImporterFactory
    void AddModuleFileTypes(const ZEP::InterfaceRef<IMediaModule>& inModule) override;
    void GetPriorityOrderedModulesByFilePath(MediaModuleList& outModules, const UTF16String& inPath) override;
    void GetAllModules(MediaModuleList& outModules) override;
    void GetNoFileModules(MediaModuleList& outModules) override;
    void GetStillModules(MediaModuleList& outModules) override;
    void GetAudioOnlyModules(MediaModuleList& outModules) override;
    void GetAudioVideoModules(MediaModuleList& outModules) override;
    ZEP::InterfaceRef<IMediaModule> FindModuleByInstanceString(const UTF16String& inInstanceString) override;
    void RemoveImporter(const UTF16String& inPath) override;
    bool ImporterIsStill(std::int32_t inFileType) override;
    bool IsStillFilePath(const UTF16String& inPath) override;
    bool ImporterIsSynthetic(const UTF16String& inInstanceString) override;
    void SetOpenCallback(OpenCallback inCallback) override;
    std::int32_t CreateImporter(const UTF16String& inInstanceString, const UTF16String& inSyntheticPath,
                                const ImporterCreationValues& inValues, MF::BinaryData& ioSettings,
                                BE::DependencyMap& ioInformation, ZEP::InterfaceRef<BE::IMediaInfo>& outImporter,
                                bool inStill, bool inNoPrompt, bool& outOneGroup, bool inLast) override;
    std::int32_t CreateSyntheticImporter(const ZEP::InterfaceRef<IMediaModule>& inModule,
                                         const UTF16String& inInstanceString, const UTF16String& inPath,
                                         const ImporterCreationValues& inValues, MF::BinaryData& ioSettings,
                                         BE::DependencyMap& ioInformation,
                                         ZEP::InterfaceRef<BE::IMediaInfo>& outImporter, bool inNoPrompt) override;
    std::int32_t CreateSyntheticImporter(const UTF16String& inMatchName, const UTF16String& inInstanceString,
                                         const ImporterCreationValues& inValues, MF::BinaryData& ioSettings,
                                         BE::DependencyMap& ioInformation,
                                         ZEP::InterfaceRef<BE::IMediaInfo>& outImporter, const UTF16String& inPath,
                                         bool inNoPrompt) override;

    // IMediaInfoFactory
    std::int32_t CreateMediaInfo(const UTF16String& inPath, noxmediatypes::FrameRate inFrameRate,
                                 noxmediatypes::FrameRate inSecondFrameRate, const ParamRect& inBounds,
                                 const noxmediatypes::PixelAspectRatio& inPixelAspectRatio, bool inStill,
                                 bool& outOneGroup, ZEP::InterfaceRef<BE::IMediaInfo>& outMediaInfo,
                                 MF::BinaryData& ioSettings, BE::DependencyMap& ioInformation, bool inNoPrompt,
                                 bool inLast) override;
    std::int32_t CreateMediaInfo(const UTF16String& inPath, noxmediatypes::FrameRate inFrameRate,
                                 noxmediatypes::FrameRate inSecondFrameRate, const ParamRect& inBounds,
                                 const noxmediatypes::PixelAspectRatio& inPixelAspectRatio,
                                 const boost::shared_ptr<MF::StillSequence>& inStillSequence, bool& outOneGroup,
                                 ZEP::InterfaceRef<BE::IMediaInfo>& outMediaInfo, MF::BinaryData& ioSettings,
                                 BE::DependencyMap& ioInformation, bool inNoPrompt) override;

    /// Registers the extensions of a file type's filter text ("*.MOV;*.QT" registers .MOV and .QT).
    void RegisterExtensions(std::int32_t inFileType, const UTF16String& inExtensionFilter);
    /// Records that inModule opens inFileType, with the file type's kFileTypeFlag* bits.
    void AddCrossReference(std::int32_t inFileType, std::uint32_t inImporterID, std::uint32_t inFlags,
                           const ZEP::InterfaceRef<IMediaModule>& inModule);
    /// The first extension registered for the file type (".MOV"), or empty.
    UTF16String FindExtensionFromFileType(std::int32_t inFileType);
    /// The module of greatest priority for the file type, or empty.
    ZEP::InterfaceRef<IMediaModule> FindImporterModule(std::int32_t inFileType);

private:
    /// The road of every open by path: the candidates, the open callback, the pool before and after the path's
    /// open exclusion, then each candidate in turn until one opens the file or says that no other may try.
    std::int32_t OpenMediaInfo(const UTF16String& inPath, ImporterCreationValues inValues,
                               const boost::shared_ptr<MF::StillSequence>& inStillSequence, bool& outOneGroup,
                               ZEP::InterfaceRef<BE::IMediaInfo>& outMediaInfo, MF::BinaryData& ioSettings,
                               BE::DependencyMap& ioInformation, bool inNoPrompt, bool inLast);
    /// Gives a newly opened importer the next unique ID; anything other than an ML::Importer gets none.
    void GiveUniqueID(const ZEP::InterfaceRef<BE::IMediaInfo>& inImporter);
    OpenCallback CopyOpenCallback();
    /// The first module whose match name is inMatchName, or empty.
    ZEP::InterfaceRef<IMediaModule> FindModuleByMatchName(const UTF16String& inMatchName);
    /// The module's synthetic importer of the instance string's file type; the module's answer, unchanged.
    std::int32_t MakeSyntheticImporter(const ZEP::InterfaceRef<IMediaModule>& inModule,
                                       const UTF16String& inInstanceString, const UTF16String& inPath,
                                       const ImporterCreationValues& inValues,
                                       const boost::shared_ptr<MF::StillSequence>& inStillSequence,
                                       MF::BinaryData& ioSettings, BE::DependencyMap& ioInformation,
                                       ZEP::InterfaceRef<BE::IMediaInfo>& outImporter, bool inNoPrompt);

    using ModulePredicate = std::function<bool(const ZEP::InterfaceRef<IMediaModule>&)>;
    void CollectModules(MediaModuleList& outModules, const ModulePredicate& inPredicate);
    /// The modules with a file type for which the server's flag query answers true.
    void CollectModulesByFileTypeFlag(MediaModuleList& outModules,
                                      bool (FileTypeServer::*inFlagQuery)(FileTypeServer::FileType) const);

    noxcore::threads::RecursiveMutex mMutex;
    MediaModuleList mModules;       // guarded by mMutex; in registration order
    FileTypeServer mFileTypeServer; // guarded by mMutex
    OpenCallback mOpenCallback;     // guarded by mMutex
    /// The last unique ID given; the first importer gets 1.
    std::atomic<std::uint32_t> mUniqueIDCounter{0};
};
} // namespace ML
