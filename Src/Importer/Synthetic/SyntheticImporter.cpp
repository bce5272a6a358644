// The synthetic importer: made and opened by the importer module for a plug-in without files, described by the
// plug-in's file information, and known by its file type and the values that it was made with.
#include "ML/Inc/Importer/SyntheticImporter.h"

#include "Core/Contract.h"
#include "Foundation/Exceptions.h"
#include "Foundation/MixHash.h"
#include "Foundation/StringUtils.h"
#include "Importer/Core/InterpretedAspect.h"
#include "ML/Inc/Importer/ImporterModule.h"
#include "ML/Inc/Importer/ImporterResults.h"
#include "MediaFramework/MediaType.h"
#include "Source/SyntheticAudioSource.h"

#include <array>
#include <string_view>

namespace ML
{
using noxcore::utility::Guid;

namespace
{
// Mixed in first by GetContentState, so that equal values hashed for another purpose don't give
// the same identifier. Changing the text changes the content state of each synthetic importer,
// even when its settings stay the same.
constexpr std::string_view kModificationStateSalt = "SyntheticImporter::ModificationState";
// Guards the length only: an added or dropped character stops the build, but a swapped one does
// not.
static_assert(kModificationStateSalt.size() == 36);
} // namespace

// Gives the ID without needing an importer object. GetImplementationID returns the same constant,
// and the two must go on agreeing.
Guid GetSyntheticImporterImplementationID()
{
    return kSyntheticImporterImplementationID;
}

// Builds the importer in two stages, first the importer itself and then its single instance, which
// FirstInstance later finds at index 0. An importer that skipped the second stage would make
// FirstInstance throw.
ZEP::InterfaceRef<SyntheticImporter> SyntheticImporter::Create(
    const ZEP::InterfaceRef<IPluginModule>& inModule, std::uint32_t inFileType, const UTF16String& inPath,
    const noxmediatypes::FrameRate& inVideoRate, const noxmediatypes::FrameRate& inAudioRate, const ParamRect& inBounds,
    const noxmediatypes::PixelAspectRatio& inPixelAspectRatio)
{
    NOX_INPUT_CONTRACT_NAMED(static_cast<bool>(inModule), "inModule != NULL", "ML::SyntheticImporter::Create");
    ZEP::InterfaceRef<SyntheticImporter> importer(new SyntheticImporter());
    // The importer is initialised before its instance, because the instance is then given the
    // importer's callback ID and mutex.
    importer->Init(inModule, inFileType, inVideoRate, inAudioRate, inBounds, inPixelAspectRatio);

    // The one instance locks with the importer and never opens a file.
    const ZEP::InterfaceRef<IImporterInstance> first = NewImporterInstance();
    // A second reference to the same object, under the class whose Init and SetPath are needed
    // here. It is empty if the object is of another class, hence the test that follows.
    const ZEP::InterfaceRef<ImporterInstance> instance(first);
    if (!instance)
        throw ZEP::NullInterfaceException();
    importer->AddInstance(first);
    instance->Init(inModule, inFileType, true, importer->GetCallbackInstanceID(), 0, {}, importer->GetMutex());
    // An empty path is not passed on. The path plays no part in GetInstanceString or
    // GetContentState, so it does not tell two importers apart.
    if (!inPath.empty())
        instance->SetPath(inPath);
    return importer;
}

SyntheticImporter::~SyntheticImporter()
{
    try
    {
        // The key is worked out again from the file type, which the base class still holds at this
        // point. A virtual call made in a destructor runs this class's version, so a further
        // derived class could not change the key here.
        RemoveFromPool(GetInstanceString());
    }
    catch (...)
    {
        // Nothing may leave a destructor; the pool drops a dead entry when a lookup meets it.
    }
}

ZEP::InterfaceRef<IImporterInstance> SyntheticImporter::FirstInstance()
{
    ZEP::InterfaceRef<IImporterInstance> instance = GetInstance(0);
    if (!instance)
        throw ZEP::NullInterfaceException();
    return instance;
}

// Opens the instance first and then reads the media information with the values that Create
// stored. If the instance fails to open, its result is returned before the title is set or any
// information is read.
std::int32_t SyntheticImporter::Open(MF::BinaryData& ioSettings, BE::DependencyMap& ioInformation, UTF16String& ioPath)
{
    // Held until ReadInfo has returned. The lock is recursive, so ReadPixelAspectRatio can take
    // the same mutex again on this thread without blocking.
    const noxcore::threads::RecursiveMutexLock lock(*GetMutex(), "SyntheticImporter::Open");
    const ZEP::InterfaceRef<IImporterInstance> instance = FirstInstance();
    const noxcore::Result opened = instance->Open();
    if (noxcore::Failed(opened))
        return opened;
    instance->SetTitle(instance->GetFilePath());

    bool moreGroups = false;
    bool severalSequences = false;
    // The group index is 0, and the two flags end with this call. ReadInfo does not use its last
    // argument, so ioPath comes back unchanged.
    return ReadInfo(ioSettings, ioInformation, GetInitFrameRate(), GetInitSecondFrameRate(), GetInitBounds(),
                    GetInitPixelAspectRatio(), 0, moreGroups, severalSequences, false, ioPath);
}

// Packs the arguments into a request, leaves the reading to the base class and unpacks the
// outcome. The unnamed flag and path are ignored.
std::int32_t SyntheticImporter::ReadInfo(MF::BinaryData& ioSettings, BE::DependencyMap& ioDependencies,
                                         noxmediatypes::FrameRate inVideoRate, noxmediatypes::FrameRate inAudioRate,
                                         const ParamRect& inBounds,
                                         const noxmediatypes::PixelAspectRatio& inPixelAspectRatio,
                                         std::uint64_t inGroupIndex, bool& outMoreFiles, bool& outOneGroup, bool,
                                         UTF16String&)
{
    ReadInfoRequest request;
    request.mGroupIndex = inGroupIndex;
    request.mVideoRate = inVideoRate;
    request.mAudioRate = inAudioRate;
    request.mBounds = inBounds;
    request.mPixelAspectRatio = inPixelAspectRatio;
    // The known ratio and field type go in as unknown, while the ratio asked for travels
    // separately in mPixelAspectRatio. Keep the two ratios apart when adding fields.
    request.mKnownPixelAspectRatio = noxmediatypes::kPixelAspectRatio_Unknown;
    request.mKnownFieldType = noxmediatypes::kFieldType_Unknown;
    request.mSynthetic = true;
    request.mStillSequence = MF::StillSequence::MakeDefaultStillSequencePtr();
    request.mStillCount = 0;

    ReadInfoOutcome outcome;
    const std::int32_t result = Importer::ReadInfo(request, ioSettings, ioDependencies, outcome);
    // Both flags are copied even when the read fails, so the caller gets the outcome's values in
    // either case. The counts are published only after success.
    outMoreFiles = outcome.mMoreGroups;
    outOneGroup = outcome.mSeveralSequences;
    if (noxcore::Succeeded(result))
        PublishCounts();
    return result;
}

noxcore::Result SyntheticImporter::QueryInterfaceRaw(const Guid& inID, void** outInterface) noexcept
{
    // The class ID yields the object itself, which lets a caller get from an interface back to
    // this class. No reference is added here.
    if (inID == kClassID)
    {
        *outInterface = this;
        return ZEP::kResultSuccess;
    }
    return Importer::QueryInterfaceRaw(inID, outInterface);
}

Guid SyntheticImporter::GetImplementationID()
{
    return kSyntheticImporterImplementationID;
}

// The decimal text of the file type as a signed number: 0x41424344 gives "1094861636", and
// 0xFFFFFFFE gives "-2". The destructor removes the pool entry under this text, so its form must
// match the one the entry was stored under.
UTF16String SyntheticImporter::GetInstanceString()
{
    return noxcore::utility::UTF8to16(std::to_string(static_cast<std::int32_t>(GetFileType())));
}

// With no file whose date or size could be checked, the state is the 16 bytes of the content
// state. It therefore changes only when a value mixed in there changes.
noxcore::Result SyntheticImporter::GetModificationState(MF::BinaryData& outState)
{
    const std::array<std::uint8_t, 16> bytes = GetContentState().GuidToBytes();
    outState = MF::BinaryData(bytes.data(), bytes.size());
    return ZEP::kResultSuccess;
}

// The clone is this very object under another reference, so a change made through one is seen
// through the other. The settings are not read.
noxcore::Result SyntheticImporter::Clone(ZEP::InterfaceRef<BE::IMediaInfo>& outClone, MF::BinaryData&)
{
    outClone = ZEP::InterfaceRef<BE::IMediaInfo>(static_cast<BE::IMediaInfo*>(this));
    return kResultImporterSuccess;
}

UTF16String SyntheticImporter::GetFilenameForStream(std::uint64_t)
{
    return {};
}

// Derives the identifier from the creation values alone. The order of the mixing steps is part of
// the result, so moving one changes the identifiers. Two stills that differ only in frame rate,
// say 24 and 25, get the same one, while two moving clips do not.
Guid SyntheticImporter::GetContentState()
{
    ZEP::MixHash hash;
    hash.MixInText(kModificationStateSalt);
    hash.MixInValue<std::uint32_t>(GetFileType());
    // A still image is the same picture at any rate.
    if (!IsStill())
    {
        hash.MixInValue<std::int64_t>(GetInitFrameRate().GetTicksPerFrame());
        hash.MixInValue<std::int64_t>(GetInitSecondFrameRate().GetTicksPerFrame());
    }
    // The bounds and the ratio are mixed each as one record, as they are laid out.
    const ParamRect bounds = GetInitBounds();
    // Copying into an array fixes the order and width of what is hashed, whatever else ParamRect
    // may hold. The braces refuse a narrowing conversion, so a side widened to 64 bits would stop
    // the build here.
    const std::array<std::int32_t, 4> sides{bounds.mLeft, bounds.mTop, bounds.mRight, bounds.mBottom};
    static_assert(sizeof sides == 16);
    hash.MixInData(sides.data(), sizeof sides);
    const noxmediatypes::PixelAspectRatio ratio = GetInitPixelAspectRatio();
    const std::array<std::int32_t, 2> terms{ratio.GetNumerator(), ratio.GetDenominator()};
    static_assert(sizeof terms == 8);
    hash.MixInData(terms.data(), sizeof terms);
    return ZEP::MixHashToGuid(hash);
}

// A video stream is handed out as it is, while an audio stream is wrapped in a new source that
// gets the settings and the frame rate.
noxcore::Result SyntheticImporter::CreateSourceForStream(const Guid& inMediaType, std::uint64_t inIndex,
                                                         const MF::BinaryData& inSettings,
                                                         const noxmediatypes::FrameRate& inFrameRate,
                                                         ZEP::InterfaceRef<MF::ISource>& outSource)
{
    if (inMediaType == MF::kMediaType_Video)
    {
        NOX_INPUT_CONTRACT_NAMED(inIndex < GetStreamCount(MF::kMediaType_Video), "inIndex < mVideoStreams.size()",
                                 "ML::SyntheticImporter::CreateSourceForStream");
        outSource = GetStreams(MF::kMediaType_Video, inIndex);
    }
    else if (inMediaType == MF::kMediaType_Audio)
    {
        // The index counts within the audio streams alone: with one audio stream only 0 is
        // accepted, however many video streams there are.
        NOX_INPUT_CONTRACT_NAMED(inIndex < GetStreamCount(MF::kMediaType_Audio), "inIndex < mAudioStreams.size()",
                                 "ML::SyntheticImporter::CreateSourceForStream");
        // Only the audio branch uses the frame rate, so only here must it be above zero.
        NOX_INPUT_CONTRACT_NAMED(inFrameRate > noxmediatypes::kFrameRate_Zero,
                                 "inFrameRate > noxmediatypes::kFrameRate_Zero",
                                 "ML::SyntheticImporter::CreateSourceForStream");
        const ZEP::InterfaceRef<AR::IAudioSource> stream(GetStreams(MF::kMediaType_Audio, inIndex));
        outSource = ZEP::InterfaceRef<MF::ISource>(SyntheticAudioSource::Create(stream, inSettings, inFrameRate));
    }
    return kResultImporterSuccess;
}

// Identifies the media by its plug-in module: the bytes are the module's match name, without a
// terminating null. An empty name gives empty data.
noxcore::Result SyntheticImporter::GetHashInfo(MF::BinaryData& outHashInfo) const
{
    const ZEP::InterfaceRef<IMediaModule> module(GetModule());
    if (!module)
        throw ZEP::NullInterfaceException();
    const std::string name = ZEP::StringUtils::ToMultiByte(module->GetMatchName());
    outHashInfo = name.empty() ? MF::BinaryData() : MF::BinaryData(name.data(), name.size());
    return kResultImporterSuccess;
}

// Works the ratio out from the bounds through the interpretation rules and ignores the settings.
// Since it is derived and not read from the media, it is always reported as uncertain.
std::int32_t SyntheticImporter::ReadPixelAspectRatio(const MF::BinaryData&, const ParamRect& inBounds,
                                                     noxmediatypes::PixelAspectRatio& outRatio, bool& outUncertain)
{
    const noxcore::threads::RecursiveMutexLock lock(*GetMutex(), "SyntheticImporter::ReadPixelAspectRatio");
    const auto [numerator, denominator] = AspectFromInterpretationRules(inBounds);
    outRatio.SetValue(static_cast<std::int32_t>(numerator), static_cast<std::int32_t>(denominator));
    outUncertain = true;
    return noxcore::kResultSuccess;
}

// The media states no field type, so the answer is unknown and marked uncertain, yet the call
// succeeds.
std::int32_t SyntheticImporter::ReadFieldType(const MF::BinaryData&, noxmediatypes::FieldType& outFieldType,
                                              bool& outUncertain)
{
    outFieldType = noxmediatypes::kFieldType_Unknown;
    outUncertain = true;
    return noxcore::kResultSuccess;
}

// Alpha is to be ignored, with a zero matte colour and no inversion, and uncertain because nothing
// in the media declares it.
std::int32_t SyntheticImporter::ReadAlphaInfo(const MF::BinaryData&, noxmediatypes::AlphaChannel& outAlpha,
                                              std::uint32_t& outMatteColor, bool& outInverted, bool& outUncertain)
{
    outAlpha = noxmediatypes::kAlphaChannel_Ignore;
    outMatteColor = 0;
    outInverted = false;
    outUncertain = true;
    return noxcore::kResultSuccess;
}

void SyntheticImporter::ReadDefaultAnalysis(const BE::AnalysisRequest& inRequest, std::vector<UTF16String>& outLines)
{
    // Synthetic media has no file: the report names the path that its one instance was given.
    Importer::ReadDefaultAnalysis(inRequest, FirstInstance()->GetFilePath(), outLines);
}
} // namespace ML
