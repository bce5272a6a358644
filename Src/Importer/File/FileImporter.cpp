// The file importer as an object: how it is made, looked up and destroyed, and what it answers about itself.
#include "ML/Inc/Importer/FileImporter.h"

#include "Importer/Core/GrowingFileManager.h"
#include "Importer/File/ImporterMutexPool.h"
#include "ML/Inc/Importer/ImporterResults.h"

namespace ML
{
using noxcore::utility::Guid;
using Members = ZEP::SharedObject<FileImporterMembers>;

Guid GetFileImporterImplementationID()
{
    return kFileImporterImplementationID;
}

// Only defaults are set here; the module, rates, bounds and instance 0 arrive in Create, so an
// object straight from this constructor is not ready for use.
FileImporter::FileImporter() : mXMPMeta(std::make_unique<SXMPMeta>())
{
    // Must come first: the Get below and every later check-out work on the object allocated here.
    mMembers.Allocate(ImporterMutexPool::TakeNext());
    // Not shared yet: set without a check-out.
    FileImporterMembers& members = mMembers.Get();
    members.mUseAlternateStart = false;
    members.mDropFrame = false;
    members.mFieldType = noxmediatypes::kFieldType_Unknown;
    members.mPreviewRenderOriginalHadNoAlpha = false;
    members.mFormatSupportsXMPWrite = false;
    members.mXMPDataRead = false;
    members.mPixelAspectRatio = noxmediatypes::kPixelAspectRatio_Unknown;
    members.mRawTimecode = RawTimecodeRec{};
    members.mDropnessIndeterminate = true;
}

// Runs while mMembers is still alive, so GetInstanceString can be used here. Virtual calls made
// from here reach this class's versions, not those of a derived class.
FileImporter::~FileImporter()
{
    try
    {
        QuietInstances();
        // Only this importer's own entry: a newer importer of the same path may be pooled under the same key.
        RemoveFromPool(GetInstanceString());
        // The watch of a path is the importer's that the application holds; a deferred twin of it never ends it.
        if (IsGrowing() && !IsDeferredImporter())
            GrowingFileManager::Instance().RemoveGrowingFile(GetInstanceString());
    }
    catch (...)
    {
        // Nothing may leave a destructor; the pool drops a dead entry when a lookup meets it.
    }
}

// Builds the importer in a fixed order: its own Init, then instance 0, then the still sequence.
// Instance 0 is initialised with the importer's callback instance ID and mutex, so the importer
// has to be set up before it.
ZEP::InterfaceRef<FileImporter> FileImporter::Create(
    ZEP::InterfaceRef<ImporterModule> inModule, std::int32_t inFileType, const noxmediatypes::FrameRate& inVideoRate,
    const noxmediatypes::FrameRate& inAudioRate, const ParamRect& inBounds,
    const noxmediatypes::PixelAspectRatio& inPixelAspectRatio,
    const boost::shared_ptr<MF::StillSequence>& inStillSequence, bool inUniqueMediaState)
{
    NOX_INPUT_CONTRACT(inModule != NULL);
    // Held by a reference from the start, so an exception further down releases the half-made
    // importer.
    const ZEP::InterfaceRef<FileImporter> importer(new FileImporter());
    const ZEP::InterfaceRef<IPluginModule> module(inModule);
    importer->Init(module, static_cast<std::uint32_t>(inFileType), inVideoRate, inAudioRate, inBounds,
                   inPixelAspectRatio);

    // Instance 0 locks with the importer.
    const ZEP::InterfaceRef<IImporterInstance> first = NewImporterInstance();
    // The same object seen as its class, because the Init called below belongs to
    // ImporterInstance.
    const ZEP::InterfaceRef<ImporterInstance> instance(first);
    importer->AddInstance(first);
    // The 0 is the stream group's index; Refresh passes group + 1 for further instances, so the
    // first of those gets 1. Refresh also passes a null mutex, where this instance shares the
    // importer's.
    instance->Init(module, static_cast<std::uint32_t>(inFileType), false, importer->GetCallbackInstanceID(), 0, {},
                   importer->GetMutex());

    // Set after both Init calls, so IsStillSequence would still answer false while they run.
    importer->mStillSequence = inStillSequence;
    importer->mUniqueMediaState = inUniqueMediaState;
    return importer;
}

// The counted form of the lookup: on success the caller owns one reference and must release it.
noxcore::Result FileImporter::QueryInterface(const Guid& inID, void** outInterface) noexcept
{
    const noxcore::Result result = QueryInterfaceRaw(inID, outInterface);
    if (result >= 0)
        AddRef();
    return result;
}

// Hands out the pointer without counting a reference. The void pointer carries no type, and with
// several base classes each interface may sit at a different address, so each branch must cast to
// exactly the interface asked for.
noxcore::Result FileImporter::QueryInterfaceRaw(const Guid& inID, void** outInterface) noexcept
{
    if (inID == BE::IMediaMetaData::kIID)
        *outInterface = static_cast<BE::IMediaMetaData*>(this);
    else if (inID == BE::IMediaFile::kIID)
        *outInterface = static_cast<BE::IMediaFile*>(this);
    else if (inID == IMediaTrim::kIID)
        *outInterface = static_cast<IMediaTrim*>(this);
    else if (inID == ZEP::IWeakReferenceCapable::kIID)
        *outInterface = static_cast<ZEP::IWeakReferenceCapable*>(this);
    else if (inID == kClassID)
        *outInterface = this;
    // The object's identity, as callers that compare unknown pointers see it, is its BE::IMediaFile.
    else if (inID == ZEP::ZEPUnknown::kIID)
        *outInterface = static_cast<ZEP::ZEPUnknown*>(static_cast<BE::IMediaFile*>(this));
    else
    {
        // IDs not matched above are left to the base class; when it fails too, the caller's
        // pointer is nulled rather than left stale.
        const noxcore::Result result = Importer::QueryInterfaceRaw(inID, outInterface);
        if (result < 0)
            *outInterface = nullptr;
        return result;
    }
    return ZEP::kResultSuccess;
}

ZEP::InterfaceRef<ZEP::ReferenceBroker> FileImporter::GetWeakReference()
{
    return Importer::GetWeakReference();
}

Guid FileImporter::GetImplementationID()
{
    return kFileImporterImplementationID;
}

UTF16String FileImporter::GetInstanceString()
{
    const Members::ReadPtr members(mMembers, "SharedObject/FileImporter::GetInstanceString");
    // The returned string is copied before the check-out ends, so the caller needs no lock to use
    // it.
    return members->mInstanceString;
}

UTF16String FileImporter::GetFilePath()
{
    return GetInstanceString();
}

Guid FileImporter::GetDocumentID()
{
    const Members::ReadPtr members(mMembers, "SharedObject/FileImporter::GetDocumentID");
    return members->mDocumentID;
}

Guid FileImporter::GetContentState()
{
    const Members::ReadPtr members(mMembers, "SharedObject/FileImporter::GetContentState");
    return members->mContentStateID;
}

ZEP::StationID FileImporter::GetStationID()
{
    return Importer::GetStationID();
}

// No copy is made: the caller gets this same object, sharing all its state, and the settings
// argument is ignored.
noxcore::Result FileImporter::Clone(ZEP::InterfaceRef<BE::IMediaInfo>& outClone, MF::BinaryData&)
{
    outClone = ZEP::InterfaceRef<BE::IMediaInfo>(static_cast<BE::IMediaInfo*>(this));
    return kResultImporterSuccess;
}

// A sequence object of type None counts as no sequence, just like a null one.
bool FileImporter::IsStillSequence()
{
    return mStillSequence && mStillSequence->GetStillSequenceType() != MF::kStillSequenceType_None;
}

std::int32_t FileImporter::StillFrameCount() const
{
    // Repeats the test of IsStillSequence, which is not const and so cannot be called from here.
    if (!mStillSequence || mStillSequence->GetStillSequenceType() == MF::kStillSequenceType_None)
        return 0;
    return mStillSequence->GetNumberOfFrames();
}

ZEP::InterfaceRef<BE::IMediaFile> FileImporter::GetMediaFileInterface()
{
    return ZEP::InterfaceRef<BE::IMediaFile>(static_cast<BE::IMediaFile*>(this));
}

// Throws instead of returning null, also when the module is not an ImporterModule, so callers such
// as Capabilities use the result unchecked.
ZEP::InterfaceRef<ImporterModule> FileImporter::GetImporterModule() const
{
    const ZEP::InterfaceRef<ImporterModule> module(GetModule());
    if (!module)
        throw ZEP::NullInterfaceException();
    return module;
}

ImporterCapabilities FileImporter::Capabilities() const
{
    return GetImporterModule()->GetCapabilities();
}

bool FileImporter::CanSave() const
{
    return Capabilities().canSave != 0;
}

bool FileImporter::CanCalcSizes() const
{
    return Capabilities().canCalcSizes != 0;
}

bool FileImporter::CanTrim() const
{
    return Capabilities().canTrim != 0;
}

// CopyMediaFile asks this only after ruling out a still sequence; on false it uses the file
// copier.
bool FileImporter::CanCopy() const
{
    return Capabilities().canCopy != 0;
}

// When false, GetFilePathListForCopy lists just the importer's own path.
bool FileImporter::CanProvideFileList() const
{
    return Capabilities().canProvideFileList != 0;
}

bool FileImporter::CanProvideClosedCaptions() const
{
    return Capabilities().canProvideClosedCaptions != 0;
}

// Reads no capability flag of its own: timecode counts as writable exactly when XMP can be written
// to the file.
bool FileImporter::CanWriteTimecode() const
{
    return CanWriteXMPToFile();
}
} // namespace ML
