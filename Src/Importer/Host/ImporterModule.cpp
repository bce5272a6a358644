/*
 * Runs one importer plug-in: loads its library on first need, sends it selectors through a single
 * guarded entry point, and keeps what it told about itself. A module is described either by asking
 * the plug-in and writing the answers to the registry, or by restoring those answers without
 * loading the plug-in. Both roads end with file types and accelerator handler registered.
 * Capabilities, file types, handler name and file-info version are shared under mStateMutex; load
 * state, entry point and flags are atomics. The library must be set before anything else is asked.
 */
#include "ML/Inc/Importer/ImporterModule.h"

#include "Core/Contract.h"
#include "Core/CrashGuard.h"
#include "Core/Text.h"
#include "Foundation/RegistryKey.h"
#include "Importer/Host/FileTypeCacheText.h"
#include "Importer/Host/ImporterCapabilities.h"
#include "Importer/Host/PluginFieldText.h"
#include "ML/Inc/Importer/ImporterFactory.h"
#include "ML/Inc/Importer/ImporterResults.h"
#include "MainModule/MainModule.h"
#include "MediaFramework/ModuleStressTester.h"
#include "PluginSupport/ClassData.h"
#include "PluginSupport/PluginCrashReport.h"
#include "PluginSupport/PluginMemory.h"
#include "PluginSupport/PollenetSupport.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>

namespace ML
{
namespace
{
using noxcore::Failed;
using noxcore::Result;
using noxcore::utility::Guid;

/// The kind of plug-in named in crash reports.
constexpr const char* kCrashReportKind = "Importer";
constexpr const char* kModuleMutexTag = "ImporterModule::CallImportModule";

/// Selectors 0 to 57 that need no opened file, one bit each.
constexpr std::uint64_t kStaticSelectorMask = 0x244025010004003ull;
// The highest bit set in the mask is 57, and this bound keeps the shift in SelectorIsStatic below
// the mask's 64 bits.
constexpr std::int32_t kLastStaticSelector = kImpSelQueryContentState;

/// A plug-in that never ends its file-type list must not keep start-up waiting.
constexpr std::uint32_t kMaximumFileTypeCount = 1024;

// The shared call record points at this table, so it has to live as long as plug-ins can be
// called.
const HostClassDataFuncs sHostClassDataFuncs{ClassData::GetClassDataFuncTable(), nullptr};
/// The record handed to every plug-in call; filled by the first module, read only afterwards.
ImporterCallRecord sImporterCallRecord{};
// Makes the first module fill the record while modules built at the same time on other threads
// wait for it.
std::once_flag sCallRecordOnce;
/// Set as the process ends (main has returned, or exit was called): from then on no plug-in code runs, not even
/// a shutdown.
std::atomic<bool> sProcessExiting{false};

// Runs before the first module can call its plug-in. Exit handlers run in reverse order with the
// destructors of static objects, so statics completed before this registration are destroyed after
// the flag is set, and modules that they release then skip their shutdown.
void FillCallRecord()
{
    sImporterCallRecord.recordVersion = kImporterCallRecordVersion;
    sImporterCallRecord.classDataFuncs = &sHostClassDataFuncs;
    sImporterCallRecord.suites = GetPluginSuitePtr();
    std::atexit([] { sProcessExiting.store(true); });
}

// Carries a plain number, such as an index or a file type, in a pointer parameter; the result must
// not be dereferenced.
void* AsParam(std::uintptr_t inValue)
{
    return reinterpret_cast<void*>(inValue);
}

// For example, 0x11223344 becomes 0x44332211.
std::uint32_t ReverseBytes(std::uint32_t inValue)
{
    return __builtin_bswap32(inValue);
}

// Two answers mean success: the plain one, and the one that also lets the description be cached.
bool IsInitialised(std::int32_t inInitAnswer)
{
    return inInitAnswer == kImpErrNone || inInitAnswer == kImpInitCacheable;
}

/// Upper case of each code unit on its own, so that the text keeps its length.
UTF16String UpperCaseByUnit(std::u16string_view inText)
{
    UTF16String upper(inText);
    for (char16_t& unit : upper)
    {
        // Only a mapping to exactly one unit is taken; with any other the unit stays as it was,
        // because a longer one would change the length.
        const UTF16String mapped = noxcore::utility::ToUpperCase(std::u16string_view(&unit, 1));
        if (mapped.size() == 1)
            unit = mapped.front();
    }
    return upper;
}

/// Tells the importer factory which file types the module opens, under which extensions.
void RegisterFileTypes(ImporterModule& inModule, const std::vector<FileTypeCacheText::CachedFileType>& inFileTypes)
{
    const ZEP::InterfaceRef<ImporterFactory> factory = ImporterFactory::GetInstance();
    // The factory takes modules by interface, and the reference made here is temporary, so the
    // caller must hold its own or the module could end with this function.
    const ZEP::InterfaceRef<IMediaModule> module(static_cast<IMediaModule*>(&inModule));
    const std::uint32_t importerID = inModule.GetImporterID();
    for (const FileTypeCacheText::CachedFileType& fileType : inFileTypes)
    {
        // A type without extensions registers none but still gets its cross reference, so it can
        // be found by file type.
        if (!fileType.mFileDesc.mExtensionFilter.empty())
            factory->RegisterExtensions(fileType.mExtensionFileType, fileType.mFileDesc.mExtensionFilter);
        factory->AddCrossReference(fileType.mCrossReferenceFileType, importerID, fileType.mFileDesc.mFlags, module);
    }
}

// The writer and the reader both build their value names here, which keeps them in step; index 0
// gives the prefix followed by 0.
UTF16String DescriptionChunkName(std::size_t inIndex)
{
    return UTF16String(CapabilityCache::kValueDescriptionChunkPrefix) + noxcore::utility::FormatUnsigned(inIndex);
}
} // namespace

/// A plug-in's answer, and whether the plug-in faulted instead of answering.
struct ImporterModule::PluginAnswer
{
    std::int32_t mResult = kImpErrNone;
    // Needed beside the result because a fault also reports kImpErrOther, which a working plug-in
    // may answer too. Listing file types goes on after the one and stops after the other.
    bool mCrashed = false;
};

/// Everything that a restore takes from the registry, read and checked before any of it is used.
struct ImporterModule::CachedDescription
{
    std::uint32_t mImporterID = 0;
    ImporterCapabilities mCapabilities{};
    std::vector<FileTypeCacheText::CachedFileType> mFileTypes;
    // Empty when the registry has no such value, which differs from a stored empty name: only a
    // present value overwrites the module's name buffer.
    std::optional<UTF16String> mAcceleratorHandlerName;
    Guid mFileInfoVersion;
};

ImporterModule::ImporterModule()
{
    std::call_once(sCallRecordOnce, FillCallRecord);
    // The record refers to the module's own name buffer. Assigning a whole record overwrites this
    // pointer, so each place that does so has to set it again.
    mCapabilities.acceleratorHandlerName = mAcceleratorHandlerName.data();
}

// Sends the shutdown selector, which CallImportModule drops if the plug-in was never loaded.
ImporterModule::~ImporterModule()
{
    if (sProcessExiting.load())
        return;
    // An exception that left a destructor would end the process.
    try
    {
        CallImportModule(kImpSelShutdown, nullptr, nullptr);
    }
    catch (...)
    {
        // A shutdown that cannot be delivered leaves nothing to clean up.
    }
}

void ImporterModule::SetLibrary(const ZEP::InterfaceRef<IPluginLibrary>& inLibrary)
{
    mLibrary = inLibrary;
    mLibrary->SetDrawType(mImporterID.load());
}

// ---------------------------------------------------------------------------------------------------------------
// The road into the plug-in

bool ImporterModule::SelectorIsStatic(std::int32_t inSelector)
{
    // Checked before the shift, since shifting by a negative count or by 64 and more is undefined.
    if (inSelector < 0 || inSelector > kLastStaticSelector)
        return false;
    // For example, bit 14 is set, so selector 14 is static; bit 2 is clear, so selector 2 needs an
    // opened file.
    return (kStaticSelectorMask >> inSelector) & 1u;
}

// The static and instance entries differ only in their contract, which catches a selector sent
// down the wrong road; both then use the same call.
std::int32_t ImporterModule::CallImportModuleStatic(std::int32_t inSelector, void* inParam1, void* inParam2)
{
    NOX_INPUT_CONTRACT(SelectorIsStatic(inSelector));
    return CallImportModule(inSelector, inParam1, inParam2).mResult;
}

std::int32_t ImporterModule::CallImportModuleInstance(std::int32_t inSelector, void* inParam1, void* inParam2)
{
    NOX_INPUT_CONTRACT(!SelectorIsStatic(inSelector));
    return CallImportModule(inSelector, inParam1, inParam2).mResult;
}

// The arguments change places: inB travels as the plug-in's first parameter and inA as its second.
std::int32_t ImporterModule::CallOpenFile(void* inA, void* inB)
{
    return CallImportModule(kImpSelOpenFile, inB, inA).mResult;
}

std::int32_t ImporterModule::CallGetFileInfo(void* inParam1, void* inParam2)
{
    return CallImportModule(kImpSelGetFileInfo, inParam1, inParam2).mResult;
}

// The call is made for its side effect: any selector but shutdown loads an unloaded plug-in, and
// Load asks for both versions and stores both flags. Its answer is not needed, and after a failed
// load the flag is simply returned as it stands.
bool ImporterModule::GetSupportsVersion7()
{
    if (mLoaded.load() == 0)
        CallImportModule(kImpSelProbeVersion8, nullptr, nullptr);
    return mSupportsVersion7.load();
}

bool ImporterModule::GetSupportsVersion8()
{
    if (mLoaded.load() == 0)
        CallImportModule(kImpSelProbeVersion8, nullptr, nullptr);
    return mSupportsVersion8.load();
}

// The one road to the plug-in for calls from outside Load. The first call loads the plug-in and
// then goes on to deliver its own selector; if loading fails, the caller gets the load's answer
// instead. The module mutex covers loading only, so once loaded, calls from several threads can be
// inside the plug-in together.
ImporterModule::PluginAnswer ImporterModule::CallImportModule(std::int32_t inSelector, void* inParam1, void* inParam2)
{
    if (mLoaded.load() == 0)
    {
        noxcore::threads::RecursiveMutexLock lock(mModuleMutex, kModuleMutexTag);
        // Asked again under the lock, because another thread may have finished loading while this
        // one waited.
        if (mLoaded.load() == 0)
        {
            // A module that was never loaded is not loaded to be shut down.
            if (inSelector == kImpSelShutdown)
                return {};
            const PluginAnswer init = Load();
            // Load has already sent the init selector, so a caller that asked for just that gets
            // its answer and no second init.
            if (mLoaded.load() == 0 || inSelector == kImpSelInit)
                return init;
        }
    }

    // A plug-in is initialised once per load.
    if (inSelector == kImpSelInit)
        return {};
    // A non-zero answer from the stress tester takes the place of the plug-in's, which is then not
    // called.
    if (const std::int32_t standIn = MF::ModuleStressTester::DoStressTest(inSelector, 0, 0); standIn != 0)
        return {standIn};
    return CallImportModuleGuarded(inSelector, inParam1, inParam2);
}

// Maps the library, finds the entry point, initialises the plug-in and asks which versions it
// speaks. Must run under mModuleMutex with mLoaded still 0. Each failure returns with mLoaded at
// 0, so the next call tries the whole load again.
ImporterModule::PluginAnswer ImporterModule::Load()
{
    IPluginLibrary& library = *mLibrary;
    // The library stays mapped for the library object's life: there is no handle to give back on any road here.
    if (!library.Load())
        return {kImpErrOutOfMemory};
    const auto entryPoint = reinterpret_cast<ImporterEntryFunc>(library.FindSymbol(kImporterEntryPointName));
    if (!entryPoint)
        return {kImpErrOther};
    // Stored before init, because CallImportModuleGuarded takes the entry point from here.
    mEntryPoint.store(entryPoint);

    // The plug-in fills a copy of the record, which is taken in whole once it has answered: readers on other
    // threads never see a record half written.
    ImporterCapabilities record;
    AcceleratorName acceleratorHandlerName;
    {
        std::lock_guard stateLock(mStateMutex);
        record = mCapabilities;
        acceleratorHandlerName = mAcceleratorHandlerName;
    }
    // Turns the copy's pointer to the local buffer; otherwise the plug-in would write its handler
    // name straight into the module's buffer, outside the lock.
    record.acceleratorHandlerName = acceleratorHandlerName.data();
    const PluginAnswer init = CallImportModuleGuarded(kImpSelInit, &record, nullptr);
    {
        // Taken over whatever the plug-in answered, so the record also reflects an init that
        // failed.
        std::lock_guard stateLock(mStateMutex);
        mCapabilities = record;
        // Back to the module's own buffer, since the local one ends with this function.
        mCapabilities.acceleratorHandlerName = mAcceleratorHandlerName.data();
        mAcceleratorHandlerName = acceleratorHandlerName;
    }
    if (!IsInitialised(init.mResult))
        return init;
    // Has to follow the block above, because it reads the handler name from the module's state.
    RegisterAcceleratorHandler();

    // The probes use the guarded call directly: mLoaded is still 0, so CallImportModule would
    // start loading again from within the load.
    const bool speaksVersion8 =
        CallImportModuleGuarded(kImpSelProbeVersion8, nullptr, nullptr).mResult == kImpSupportsVersion8;
    // Version 8 includes version 7, so a plug-in that confirms the first is not asked about the
    // second.
    const bool speaksVersion7 =
        speaksVersion8 ||
        CallImportModuleGuarded(kImpSelProbeVersion7, nullptr, nullptr).mResult == kImpSupportsVersion7;
    mSupportsVersion8.store(speaksVersion8);
    mSupportsVersion7.store(speaksVersion7);
    // Set last. A thread that sees 1 skips the lock, and must then find the entry point and both
    // version flags in place.
    mLoaded.exchange(1);
    return init;
}

// Needs an entry point stored by Load. A fault inside the plug-in does not pass on to the caller:
// it is shown in a crash report under the plug-in's display name and comes back as kImpErrOther
// with mCrashed set.
ImporterModule::PluginAnswer ImporterModule::CallImportModuleGuarded(std::int32_t inSelector, void* inParam1,
                                                                     void* inParam2)
{
    const ImporterEntryFunc entryPoint = mEntryPoint.load();
    // Holds an error until the plug-in has answered.
    std::int32_t result = kImpErrOther;
    noxcore::utility::exceptions::FaultInfo fault;
    const bool returned = noxcore::utility::exceptions::RunGuarded(
        [&] { result = entryPoint(inSelector, &sImporterCallRecord, inParam1, inParam2); }, fault);
    if (returned)
        return {result};
    ShowPluginCrashReportDialog(kCrashReportKind, GetDisplayName());
    return {kImpErrOther, true};
}

// Does nothing for a plug-in without a handler name. The database gets a weak reference and so
// does not keep the module alive, but making it takes a short-lived strong one; unless someone
// else holds the module by then, releasing that would destroy it.
void ImporterModule::RegisterAcceleratorHandler()
{
    const UTF16String name = GetAcceleratorHandlerName();
    if (!name.empty())
        MediaAcceleratorDatabase::RegisterAcceleratorHandler(
            name, ZEP::WeakRef<IMediaAcceleratorCopy>(ZEP::InterfaceRef<ImporterModule>(this)));
}

// ---------------------------------------------------------------------------------------------------------------
// Initialisation and file types

std::uint32_t ImporterModule::ReadImporterIDResource()
{
    std::vector<std::uint8_t> resource;
    if (!mLibrary->FindResource(kImporterResourceType, kImporterResourceID, resource))
        throw ImporterPluginFailure();
    // A resource of exactly four bytes is the ID itself; a longer one holds it after a two-byte header.
    constexpr std::size_t kIDSize = sizeof(std::uint32_t);
    constexpr std::size_t kHeaderSize = 2;
    // Four bytes give offset 0 and six give offset 2. Three or five bytes also get offset 2, but
    // fall short of the six needed there and throw.
    const std::size_t offset = resource.size() == kIDSize ? 0 : kHeaderSize;
    if (resource.size() < offset + kIDSize)
        throw ImporterPluginFailure();
    std::uint32_t importerID = 0;
    // Copied bytewise because the ID may lie at an unaligned address; it is read in the machine's
    // own byte order.
    std::memcpy(&importerID, resource.data() + offset, kIDSize);
    return importerID;
}

// Gives the plug-in a fresh record that already holds its ID, then initialises it. Throws
// ImporterPluginFailure if the library cannot be loaded or holds no usable ID; what the plug-in
// itself reports comes back as the answer.
std::int32_t ImporterModule::InitPlugin()
{
    {
        std::lock_guard stateLock(mStateMutex);
        mCapabilities = {};
    }
    // The ID is a resource inside the library, so the library must be loaded before the plug-in's
    // first call.
    if (!mLibrary->Load())
        throw ImporterPluginFailure();
    const std::uint32_t importerID = ReadImporterIDResource();
    mImporterID.store(importerID);
    {
        // Filled in before the init call, because Load hands the plug-in a copy of this record.
        std::lock_guard stateLock(mStateMutex);
        mCapabilities.importerID = importerID;
        mCapabilities.keepLoaded = 1;
        mCapabilities.acceleratorHandlerName = mAcceleratorHandlerName.data();
    }

    // On a module that is already loaded this sends nothing and answers kImpErrNone.
    const std::int32_t answer = CallImportModule(kImpSelInit, nullptr, nullptr).mResult;
    // Version 7 support is also set for plug-ins that speak version 8, so this turns away those
    // that speak neither, after shutting them down again.
    if (answer == kImpErrNone && !GetSupportsVersion7())
    {
        CallImportModule(kImpSelShutdown, nullptr, nullptr);
        return kResultUnsupported;
    }
    return answer;
}

// Without a file type the answer is that of the file-type call, else that of the subtype call, so
// the caller also learns of a crash during the second. outFileDesc is written only when
// outHasFileType becomes true.
ImporterModule::PluginAnswer ImporterModule::ReadFileTypes(std::uint32_t inIndex, FileDesc& outFileDesc,
                                                           bool& outHasFileType)
{
    outHasFileType = false;
    // Zeroed, so that a plug-in that answers without filling the record leaves file type 0, which
    // counts as not described.
    ImporterFileTypeRecord record{};
    const PluginAnswer answer = CallImportModule(kImpSelFileTypeByIndex, AsParam(inIndex), &record);
    if (answer.mResult != kImpErrNone || answer.mCrashed || record.fileType == 0)
        return answer;

    FileDesc fileDesc;
    fileDesc.mFileType = record.fileType;
    fileDesc.mFlags = record.flags;
    // The record keeps these two properties in fields of their own; from here on they are bits of
    // mFlags.
    if (record.extraFlagBit9 != 0)
        fileDesc.mFlags |= kFileTypeFlagExtra;
    if (record.canWriteMetadata != 0)
        fileDesc.mFlags |= kFileTypeFlagCanWriteMetadata;

    PluginAnswer subtypeAnswer;
    fileDesc.mSubtypes = ReadSubtypes(record.fileType, subtypeAnswer);

    const std::vector<std::string_view> extensions = PluginFieldText::ReadBytesList(record.extensions);
    // Without extensions the filter stays empty, which later keeps RegisterFileTypes from
    // registering any, and the type goes by the plug-in's own name.
    if (extensions.empty())
    {
        fileDesc.mDisplayName = GetDisplayName();
    }
    else
    {
        // "Movie (*.mov,*.qt)" and "*.MOV;*.QT".
        fileDesc.mDisplayName = PluginFieldText::ReadUTF8(record.shortName) + u" (";
        for (std::size_t i = 0; i < extensions.size(); ++i)
        {
            const UTF16String extension = noxcore::utility::UTF8to16(extensions[i]);
            if (i > 0)
            {
                fileDesc.mDisplayName += u',';
                fileDesc.mExtensionFilter += u';';
            }
            // The display name keeps the extension as the plug-in spells it; only the filter is
            // put in upper case.
            fileDesc.mDisplayName += u"*." + extension;
            fileDesc.mExtensionFilter += u"*." + UpperCaseByUnit(extension);
        }
        fileDesc.mDisplayName += u')';
    }

    outFileDesc = std::move(fileDesc);
    outHasFileType = true;
    return subtypeAnswer;
}

// The plug-in allocates the block and passes it over; from then on this method owns it.
std::vector<FileSubtype> ImporterModule::ReadSubtypes(std::uint32_t inFileType, PluginAnswer& outAnswer)
{
    void* block = nullptr;
    outAnswer = CallImportModule(kImpSelSubtypeNameList, AsParam(inFileType), &block);

    std::vector<FileSubtype> subtypes;
    const std::int32_t blockSize = block ? CfGetPtrSize(block) : 0;
    // A list of a single entry has always been read as no list at all.
    if (outAnswer.mResult == kImpErrNone && blockSize > static_cast<std::int32_t>(sizeof(ImporterSubtypeEntry)))
    {
        const auto* entries = static_cast<const ImporterSubtypeEntry*>(block);
        // Whole entries only: bytes left over after the last full one are ignored.
        const std::size_t count = static_cast<std::size_t>(blockSize) / sizeof(ImporterSubtypeEntry);
        // The field's full length limits the read, so a name without a terminating zero cannot run
        // into the next entry.
        constexpr std::size_t kNameUnits = sizeof(ImporterSubtypeEntry::name) / sizeof(ImpUTF16Char);
        for (std::size_t i = 0; i < count; ++i)
        {
            const ImporterSubtypeEntry& entry = entries[i];
            const std::uint32_t code = entry.subtype;
            subtypes.push_back({code, PluginFieldText::ReadPackedUTF16(
                                          [&](std::size_t inUnit) { return entry.name[inUnit]; }, kNameUnits)});
        }
    }
    // Freed whatever the plug-in answered, and only after the loop, because entries points into
    // it.
    if (block)
        CfDisposePtr(block);
    return subtypes;
}

FileDescList ImporterModule::ReadAllFileTypes()
{
    FileDescList fileTypes;
    for (std::uint32_t index = 0; index < kMaximumFileTypeCount; ++index)
    {
        FileDesc fileDesc;
        bool hasFileType = false;
        const PluginAnswer answer = ReadFileTypes(index, fileDesc, hasFileType);
        // A crash ends the list before the push below, so a type whose subtypes crashed the
        // plug-in is left out while those read earlier stay.
        if (answer.mResult == kImpNoMoreFileTypes || answer.mCrashed)
            break;
        // An index that the plug-in could not describe adds nothing; the next one may still be fine.
        if (hasFileType)
            fileTypes.push_back(std::move(fileDesc));
    }
    return fileTypes;
}

// ---------------------------------------------------------------------------------------------------------------
// The registry cache

UTF16String ImporterModule::GetRegistryKeyName() const
{
    return kRegistryKeyName;
}

// Asks the live plug-in and writes its description value by value, stopping at the first write
// that fails. outCacheable turns true only at the very end, so a description that was cut short is
// never reported as cacheable.
Result ImporterModule::SerializeToRegistry(ZEP::RegistryKey& inKey, bool& outCacheable)
{
    namespace Cache = CapabilityCache;
    outCacheable = false;

    // The editor running headless keeps no cache: every value counts as written.
    const bool keepsNoCache = CFM::GetApplicationType() == CFM::kApplicationTypeCinefold && CFM::GetIsHeadless();
    const auto writeNumber = [&](const char16_t* inName, std::uint32_t inValue) {
        return keepsNoCache ? noxcore::kResultSuccess : inKey.SetUInt32Value(inName, inValue);
    };
    const auto writeText = [&](const char16_t* inName, const UTF16String& inValue) {
        return keepsNoCache ? noxcore::kResultSuccess : inKey.SetStringValue(inName, inValue);
    };
    const auto writeBytes = [&](const UTF16String& inName, const FileTypeCacheText::Bytes& inValue) {
        return keepsNoCache ? noxcore::kResultSuccess : inKey.SetBinaryValue(inName, inValue);
    };

    const std::int32_t initAnswer = InitPlugin();
    // The importer ID is stored under the draw-type value, where ReadCachedDescription looks for
    // it. It is written before the init answer is examined, so a failed plug-in leaves its ID too.
    Result result = writeNumber(Cache::kValueDrawType, mImporterID.load());
    if (Failed(result))
        return result;

    // A plug-in that does not initialise is no registry error: the failure is kept in mFailed, and
    // outCacheable stays false.
    if (!IsInitialised(initAnswer))
    {
        mFailed.store(true);
        mNewVersion.store(false);
        return kResultImporterSuccess;
    }

    // One snapshot serves both groups of fields, so the values written belong together.
    const ImporterCapabilities record = GetCapabilities();
    Guid fileInfoVersion;
    // A cacheable plug-in gets a newly made file-info version on each such run; for others it is
    // parsed from the text in their record.
    mNewVersion.store(initAnswer == kImpInitCacheable);
    if (initAnswer == kImpInitCacheable)
        fileInfoVersion = Guid::CreateUnique();
    else
        Guid::Parse(PluginFieldText::ReadBytes(record.fileInfoVersion), fileInfoVersion);
    {
        std::lock_guard stateLock(mStateMutex);
        mFileInfoVersion = fileInfoVersion;
    }
    RegisterAcceleratorHandler();

    for (const Cache::CachedField& field : Cache::kEarlyFields)
        if (Failed(result = writeNumber(field.mValueName, field.mGet(record))))
            return result;

    // The caller's reference keeps this module through the handler's short-lived one.
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDelete)
    const FileDescList fileTypes = ReadAllFileTypes();
    std::vector<FileTypeCacheText::CachedFileType> registrations;
    for (const FileDesc& fileDesc : fileTypes)
    {
        const auto fileType = static_cast<std::int32_t>(fileDesc.mFileType);
        // A type read from the plug-in is registered under one number for both purposes, while a
        // cached one carries two that may differ.
        registrations.push_back({fileDesc, fileType, fileType});
    }
    {
        std::lock_guard stateLock(mStateMutex);
        // Appended to what is there, so a second run on the same module would list each type
        // twice.
        mFileTypes.insert(mFileTypes.end(), fileTypes.begin(), fileTypes.end());
    }
    // Called outside the state lock, as the factory may ask the module about itself.
    RegisterFileTypes(*this, registrations);

    const std::vector<FileTypeCacheText::Bytes> chunks =
        FileTypeCacheText::ToChunks(FileTypeCacheText::Format(fileTypes));
    for (std::size_t i = 0; i < chunks.size(); ++i)
        if (Failed(result = writeBytes(DescriptionChunkName(i), chunks[i])))
            return result;
    // The count follows the chunks: three chunks are stored under indices 0, 1 and 2, then the
    // count 3, which tells the reader where to stop.
    if (Failed(result = writeNumber(Cache::kValueDescriptionChunkCount, static_cast<std::uint32_t>(chunks.size()))))
        return result;
    if (Failed(result = writeText(Cache::kValueAcceleratorHandler, GetAcceleratorHandlerName())))
        return result;
    for (const Cache::CachedField& field : Cache::kLateFields)
        if (Failed(result = writeNumber(field.mValueName, field.mGet(record))))
            return result;
    if (Failed(result = writeText(Cache::kValueFileInfoVersion, fileInfoVersion.AsUTF16String())))
        return result;

    // True exactly when the plug-in answered init with kImpInitCacheable.
    outCacheable = mNewVersion.load();
    return result;
}

// Fills only outDescription and leaves the module alone. After a failure the description may be
// half filled and must not be used.
Result ImporterModule::ReadCachedDescription(const ZEP::RegistryKey& inKey, CachedDescription& outDescription) const
{
    namespace Cache = CapabilityCache;
    Result result = inKey.GetUInt32Value(Cache::kValueDrawType, outDescription.mImporterID);
    if (Failed(result))
        return result;

    ImporterCapabilities& record = outDescription.mCapabilities;
    // A stored number passes through RestoredValue before it enters the record, so the restored
    // field can differ from the number in the registry.
    const auto readField = [&](const Cache::CachedField& inField) {
        std::uint32_t stored = 0;
        const Result read = inKey.GetUInt32Value(inField.mValueName, stored);
        if (!Failed(read))
            inField.mSet(record, Cache::RestoredValue(inField, stored));
        return read;
    };
    // Fields marked Never are not even looked up, so a missing value of theirs does not spoil the
    // restore.
    for (const Cache::CachedField& field : Cache::kEarlyFields)
        if (field.mRestore != Cache::Restore::Never && Failed(result = readField(field)))
            return result;

    std::uint32_t chunkCount = 0;
    if (Failed(result = inKey.GetUInt32Value(Cache::kValueDescriptionChunkCount, chunkCount)))
        return result;
    FileTypeCacheText::Bytes text;
    for (std::uint32_t i = 0; i < chunkCount; ++i)
    {
        FileTypeCacheText::Bytes chunk;
        if (Failed(result = inKey.GetBinaryValue(DescriptionChunkName(i), chunk)))
            return result;
        // The chunks are joined before parsing, because the writer formats the text as a whole and
        // cuts it up afterwards.
        text.insert(text.end(), chunk.begin(), chunk.end());
    }
    std::optional<std::vector<FileTypeCacheText::CachedFileType>> fileTypes = FileTypeCacheText::Parse(text);
    // Text that does not parse rejects the whole cache entry; no file types are taken from it.
    if (!fileTypes)
        return ZEP::kResultRegistryDamagedValue;
    outDescription.mFileTypes = std::move(*fileTypes);

    // A plug-in without an accelerator handler may have no value for it.
    UTF16String acceleratorHandlerName;
    if (!Failed(inKey.GetStringValue(Cache::kValueAcceleratorHandler, acceleratorHandlerName)))
        outDescription.mAcceleratorHandlerName = std::move(acceleratorHandlerName);

    for (const Cache::CachedField& field : Cache::kLateFields)
        if (Failed(result = readField(field)))
            return result;

    UTF16String fileInfoVersion;
    if (Failed(result = inKey.GetStringValue(Cache::kValueFileInfoVersion, fileInfoVersion)))
        return result;
    if (!Guid::Parse(noxcore::utility::UTF16to8(fileInfoVersion), outDescription.mFileInfoVersion))
        return ZEP::kResultRegistryDamagedValue;
    return result;
}

// Restores the description without touching the plug-in: mLoaded stays 0, so the first selector
// sent later loads it. The module changes only after everything has been read, so a damaged entry
// leaves it as it was.
Result ImporterModule::SerializeFromRegistry(ZEP::RegistryKey& inKey)
{
    CachedDescription cached;
    const Result result = ReadCachedDescription(inKey, cached);
    if (Failed(result))
        return result;

    mImporterID.store(cached.mImporterID);
    {
        std::lock_guard stateLock(mStateMutex);
        ImporterCapabilities record = cached.mCapabilities;
        // The record holds the restored ID with its bytes reversed; importer-ID matching accepts both orders.
        record.importerID = ReverseBytes(cached.mImporterID);
        record.acceleratorHandlerName = mAcceleratorHandlerName.data();
        mCapabilities = record;
        if (cached.mAcceleratorHandlerName)
        {
            // At most one unit short of the buffer, so that its terminating zero always fits.
            const std::size_t length =
                std::min(cached.mAcceleratorHandlerName->size(), mAcceleratorHandlerName.size() - 1);
            // Cleared first, so that no tail of a longer earlier name remains behind a shorter
            // one.
            std::fill(mAcceleratorHandlerName.begin(), mAcceleratorHandlerName.end(), ImpUTF16Char{0});
            std::copy_n(cached.mAcceleratorHandlerName->begin(), length, mAcceleratorHandlerName.begin());
        }
        mFileInfoVersion = cached.mFileInfoVersion;
        for (const FileTypeCacheText::CachedFileType& fileType : cached.mFileTypes)
            mFileTypes.push_back(fileType.mFileDesc);
    }
    // The caller's reference keeps this module through the registrations' short-lived ones.
    // NOLINTBEGIN(clang-analyzer-cplusplus.NewDelete)
    RegisterFileTypes(*this, cached.mFileTypes);
    // Waits until stateLock is released, because reading the handler name takes the same mutex.
    if (cached.mAcceleratorHandlerName)
        RegisterAcceleratorHandler();
    // NOLINTEND(clang-analyzer-cplusplus.NewDelete)
    return result;
}

// ---------------------------------------------------------------------------------------------------------------
// What the module tells about its plug-in

void ImporterModule::GetMainInterface(ZEP::InterfaceRef<ZEP::ZEPUnknown>& outInterface)
{
    outInterface = ZEP::InterfaceRef<ZEP::ZEPUnknown>(AsUnknown());
}

UTF16String ImporterModule::GetMatchName() const
{
    return noxcore::utility::UTF8to16(mLibrary->GetMatchName());
}

UTF16String ImporterModule::GetDisplayName() const
{
    return mLibrary->GetDisplayName();
}

UTF16String ImporterModule::GetPath() const
{
    return mLibrary->GetPath();
}

// Replaces the caller's list with a copy, whereas GetSupportedInstanceStrings adds to what the
// caller passes in.
void ImporterModule::GetSupportedFileTypes(FileDescList& outFileTypes) const
{
    std::lock_guard stateLock(mStateMutex);
    outFileTypes = mFileTypes;
}

// Each string is the file type as a signed decimal, the form that the factory parses when it makes
// a synthetic importer; type 0xFFFFFFFF becomes -1.
void ImporterModule::GetSupportedInstanceStrings(std::vector<UTF16String>& outInstanceStrings) const
{
    std::lock_guard stateLock(mStateMutex);
    for (const FileDesc& fileDesc : mFileTypes)
        outInstanceStrings.push_back(noxcore::utility::FormatInteger(static_cast<std::int32_t>(fileDesc.mFileType)));
}

std::int32_t ImporterModule::GetPriority() const
{
    return static_cast<std::int32_t>(GetCapabilities().priority);
}

// Matches this exact priority only, not higher or lower ones.
bool ImporterModule::CheckPriority(std::int32_t inPriority) const
{
    return GetPriority() == inPriority;
}

std::uint32_t ImporterModule::GetImporterID() const
{
    return mImporterID.load();
}

// In a headless run no plug-in counts as having a setup, whatever its record says.
bool ImporterModule::HasSetup() const
{
    return GetCapabilities().hasSetup != 0 && !CFM::GetIsHeadless();
}

bool ImporterModule::CanValidatePrefs() const
{
    return GetCapabilities().canValidatePrefs != 0;
}

bool ImporterModule::IsNoFile() const
{
    return GetCapabilities().noFile != 0;
}

// Refuses 0, so a module whose ID is still 0 matches no text.
bool ImporterModule::MatchesImporterID(const UTF16String& inText) const
{
    const std::int64_t number = noxcore::utility::ParseDecimal(inText);
    // The ID may be spelt as a signed or an unsigned 32-bit number.
    if (number == 0 || number < std::numeric_limits<std::int32_t>::min() ||
        number > std::numeric_limits<std::uint32_t>::max())
        return false;
    // The conversion wraps modulo 2^32, so -2 and 4294967294 name the same ID.
    const auto candidate = static_cast<std::uint32_t>(number);
    const std::uint32_t importerID = mImporterID.load();
    return candidate == importerID || candidate == ReverseBytes(importerID);
}

Result ImporterModule::ReattachAccelerator(const UTF16String& inFirstText, const UTF16String& inSecondText)
{
    // The record only borrows the two texts, so its pointers are good for the length of the call
    // and the plug-in must not keep them.
    ImporterReattachAcceleratorRecord record{inFirstText.c_str(), inSecondText.c_str()};
    return ImporterResultTranslation::ImporterErrorToZEPResult(
        CallImportModuleStatic(kImpSelReattachAccelerator, &record, nullptr));
}

// The copy's handler-name pointer still leads into this module's buffer, so it must not outlive
// the module; GetAcceleratorHandlerName gives the text as a copy made under the lock.
ImporterCapabilities ImporterModule::GetCapabilities() const
{
    std::lock_guard stateLock(mStateMutex);
    return mCapabilities;
}

UTF16String ImporterModule::GetAcceleratorHandlerName() const
{
    std::lock_guard stateLock(mStateMutex);
    // The buffer's size is passed along because the plug-in filled the buffer, and its text may
    // lack a terminating zero.
    return PluginFieldText::ReadUTF16(mAcceleratorHandlerName.data(), mAcceleratorHandlerName.size());
}

Guid ImporterModule::GetFileInfoVersion() const
{
    std::lock_guard stateLock(mStateMutex);
    return mFileInfoVersion;
}

// Set by SerializeToRegistry from the init answer; a restore from the registry does not change it.
bool ImporterModule::IsNewVersion() const
{
    return mNewVersion.load();
}

// Becomes true when SerializeToRegistry finds that the plug-in did not initialise, which its
// result does not show.
bool ImporterModule::IsFailed() const
{
    return mFailed.load();
}
} // namespace ML
