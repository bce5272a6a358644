// What the file importer adds to the reading of a file's information: the field order and alpha that the plug-in's
// metadata items tell, the pixel aspect ratio of the interpretation rules, and the second importer that does
// background work on the same file.
#include "ML/Inc/Importer/FileImporter.h"

#include "Importer/Core/InterpretedAspect.h"
#include "Importer/File/UnquietPeriods.h"
#include "ML/Inc/Importer/ImporterResults.h"
#include "XMP/XMPNamespaces.h"

#include <array>
#include <ctime>

namespace ML
{
using Members = ZEP::SharedObject<FileImporterMembers>;

namespace
{
/// Kinds of the plug-in's metadata items that describe pictures.
constexpr std::uint32_t kMetaDataKindAlpha = 0x414C4641;       // 'ALFA'
constexpr std::uint32_t kMetaDataKindFieldOrder = 0x4669656C;  // 'Fiel'
constexpr std::uint32_t kMetaDataKindFieldLayout = 0x4649454C; // 'FIEL'
constexpr std::uint32_t kMetaDataKindProgressive = 0x4D727678; // 'Mrvx': its presence alone says progressive

/// The sizes of the items as the plug-in interface lays them out; a shorter item counts as absent.
constexpr std::size_t kAlphaItemSize = 10;
constexpr std::size_t kFieldOrderItemSize = 6;
constexpr std::size_t kFieldLayoutItemSize = 18;

/// The largest item taken from a plug-in: a size beyond it is not believed.
constexpr std::uint32_t kLargestMetaDataItem = 16u << 20;

/// The alpha kinds of an 'ALFA' item (its byte 9) and what each answers.
struct AlphaKind
{
    std::uint8_t mKind;
    noxmediatypes::AlphaChannel mAlpha;
    bool mHasMatte;
};
constexpr std::array kAlphaKinds{
    AlphaKind{0, noxmediatypes::kAlphaChannel_Straight, false},
    AlphaKind{1, noxmediatypes::kAlphaChannel_Premultiplied, true},
    AlphaKind{2, noxmediatypes::kAlphaChannel_Ignore, false},
    AlphaKind{3, noxmediatypes::kAlphaChannel_None, false},
};
constexpr std::size_t kAlphaKindByte = 9;
constexpr std::size_t kAlphaMatteFirstByte = 6; // red, green, blue in the low three bytes of the colour
constexpr std::size_t kAlphaFlagsByte = 2;
constexpr std::uint8_t kAlphaFlagInverted = 0x02;

std::uint32_t LittleEndian32(const std::vector<std::uint8_t>& inItem, std::size_t inOffset)
{
    return static_cast<std::uint32_t>(inItem[inOffset]) | static_cast<std::uint32_t>(inItem[inOffset + 1]) << 8 |
           static_cast<std::uint32_t>(inItem[inOffset + 2]) << 16 |
           static_cast<std::uint32_t>(inItem[inOffset + 3]) << 24;
}
} // namespace

std::int32_t FileImporter::ReadInfo(MF::BinaryData& ioSettings, BE::DependencyMap& ioDependencies,
                                    noxmediatypes::FrameRate inVideoRate, noxmediatypes::FrameRate inAudioRate,
                                    const ParamRect& inBounds,
                                    const noxmediatypes::PixelAspectRatio& inPixelAspectRatio,
                                    std::uint64_t inGroupIndex, bool& outMoreFiles, bool& outOneGroup, bool,
                                    UTF16String&)
{
    ReadInfoRequest request;
    {
        const Members::ReadPtr members(mMembers, "SharedObject/FileImporter::ReadInfo");
        request.mKnownPixelAspectRatio = members->mPixelAspectRatio;
        request.mKnownFieldType = members->mFieldType;
    }
    request.mGroupIndex = inGroupIndex;
    request.mVideoRate = inVideoRate;
    request.mAudioRate = inAudioRate;
    request.mBounds = inBounds;
    request.mPixelAspectRatio = inPixelAspectRatio;
    request.mStillSequence = mStillSequence;
    request.mStillCount = StillFrameCount();

    ReadInfoOutcome outcome;
    const std::int32_t result = Importer::ReadInfo(request, ioSettings, ioDependencies, outcome);
    outMoreFiles = outcome.mMoreGroups;
    outOneGroup = outcome.mSeveralSequences;
    if (noxcore::Succeeded(result) && inGroupIndex == 0)
    {
        if (noxcore::Succeeded(ReadTimeInfo(ioSettings, inVideoRate, 0)))
            ReadSceneInfo(ioSettings);
        StampCreationDate();
    }
    return result;
}

void FileImporter::StampCreationDate()
{
    const noxcore::threads::RecursiveMutexLock lock(*GetMutex(), "FileImporter::ReadInfo2");
    // Without a loaded XMP there is nothing to stamp; the date reaches the file with the next write of its XMP.
    if (!mXMPMeta || mXMPMeta->DoesPropertyExist(kXMP_NS_XMP, kCreateDate))
        return;
    std::int64_t date = std::time(nullptr);
    std::int64_t timeOfDay = 0;
    if (noxcore::Succeeded(GetFileAttributes(0, date, timeOfDay)))
        SetXMPMediaCreationDate(static_cast<std::time_t>(date), noxmediatypes::TickTime(timeOfDay));
}

std::int32_t FileImporter::ReadMetaData(const MF::BinaryData& inSettings, std::uint32_t inKind,
                                        std::vector<std::uint8_t>& outItem)
{
    const noxcore::threads::RecursiveMutexLock lock(*GetMutex(), "FileImporter::ReadMetaData");
    outItem.clear();
    if (!GetFlags().mSupportsGetMetadata)
        return kResultUnsupported;

    const std::vector<ZEP::InterfaceRef<IImporterInstance>> instances = CopyInstances();
    UnquietPeriods periods;
    std::int32_t result = periods.BeginAll(instances);
    if (noxcore::Failed(result))
        return result;

    // Filled only now: a restored instance has no private data until its file has been reopened.
    const ZEP::InterfaceRef<IImporterInstance> first = instances.empty() ? nullptr : instances.front();
    ImporterMetaDataRecord record{};
    record.privateData = first->GetPrivateData();
    record.settings = MF::BinaryData::GetData(inSettings);
    record.kind = inKind;
    result = first->CallImportModule(kImpSelGetMetaData, &record);
    if (result == kResultUnsupported)
    {
        SetSupportsGetMetadata(false);
        return result;
    }
    if (noxcore::Failed(result))
        return result;
    if (record.size == 0)
        return kResultImporterSuccess;
    if (record.size > kLargestMetaDataItem)
        return kResultPluginError;

    outItem.resize(record.size);
    record.buffer = outItem.data();
    result = first->CallImportModule(kImpSelGetMetaData, &record);
    if (noxcore::Failed(result))
        outItem.clear();
    return result;
}

std::int32_t FileImporter::ReadAlphaInfo(const MF::BinaryData& inSettings, noxmediatypes::AlphaChannel& outAlpha,
                                         std::uint32_t& outMatteColor, bool& outInverted, bool& outUncertain)
{
    outUncertain = true;
    std::vector<std::uint8_t> item;
    const std::int32_t result = ReadMetaData(inSettings, kMetaDataKindAlpha, item);
    if (noxcore::Failed(result) || item.size() < kAlphaItemSize)
        return result;

    outUncertain = false;
    for (const AlphaKind& kind : kAlphaKinds)
    {
        if (kind.mKind != item[kAlphaKindByte])
            continue;
        outAlpha = kind.mAlpha;
        if (kind.mHasMatte)
            outMatteColor = static_cast<std::uint32_t>(item[kAlphaMatteFirstByte]) |
                            static_cast<std::uint32_t>(item[kAlphaMatteFirstByte + 1]) << 8 |
                            static_cast<std::uint32_t>(item[kAlphaMatteFirstByte + 2]) << 16;
    }
    if ((item[kAlphaFlagsByte] & kAlphaFlagInverted) != 0)
        outInverted = true;
    return result;
}

std::int32_t FileImporter::ReadFieldType(const MF::BinaryData& inSettings, noxmediatypes::FieldType& outFieldType,
                                         bool& outUncertain)
{
    outFieldType = noxmediatypes::kFieldType_Unknown;
    outUncertain = true;
    std::vector<std::uint8_t> item;
    const auto found = [&](std::uint32_t inKind, std::size_t inSize, std::int32_t& outResult) {
        outResult = ReadMetaData(inSettings, inKind, item);
        return noxcore::Succeeded(outResult) && !item.empty() && item.size() >= inSize;
    };

    std::int32_t result = kResultImporterSuccess;
    if (found(kMetaDataKindFieldOrder, kFieldOrderItemSize, result))
    {
        const std::uint32_t order = LittleEndian32(item, 2);
        outFieldType = order == 0   ? noxmediatypes::kFieldType_Progressive
                       : order == 1 ? noxmediatypes::kFieldType_UpperFirst
                                    : noxmediatypes::kFieldType_LowerFirst;
    }
    else if (found(kMetaDataKindFieldLayout, kFieldLayoutItemSize, result))
    {
        const bool interlaced = LittleEndian32(item, 6) == 1;
        outFieldType = !interlaced                     ? noxmediatypes::kFieldType_Progressive
                       : LittleEndian32(item, 10) != 0 ? noxmediatypes::kFieldType_LowerFirst
                                                       : noxmediatypes::kFieldType_UpperFirst;
    }
    // A plug-in that keeps items but has none of these answers "no such item", which is no answer at all.
    else if (found(kMetaDataKindProgressive, 1, result))
        outFieldType = noxmediatypes::kFieldType_Progressive;
    else
        return result;
    outUncertain = false;
    return result;
}

std::int32_t FileImporter::ReadPixelAspectRatio(const MF::BinaryData&, const ParamRect& inBounds,
                                                noxmediatypes::PixelAspectRatio& outRatio, bool& outUncertain)
{
    const noxcore::threads::RecursiveMutexLock lock(*GetMutex(), "FileImporter::ReadPixelAspectRatio");
    const auto [numerator, denominator] = AspectFromInterpretationRules(inBounds);
    outRatio =
        noxmediatypes::PixelAspectRatio(static_cast<std::int32_t>(numerator), static_cast<std::int32_t>(denominator));
    outUncertain = true;
    return noxcore::kResultSuccess;
}

ZEP::InterfaceRef<Importer> FileImporter::CreateDeferredImporter(const noxcore::utility::ImmutableString& inStation)
{
    const UTF16String path = GetInstanceString();
    const ZEP::InterfaceRef<FileImporter> deferred =
        Create(GetImporterModule(), static_cast<std::int32_t>(GetFileType()), GetInitFrameRate(),
               GetInitSecondFrameRate(), GetInitBounds(), GetInitPixelAspectRatio(), mStillSequence, false);
    if (!deferred)
        throw ZEP::NullInterfaceException();
    // Marked before it opens, so that it neither reads nor writes the state record.
    deferred->SetDeferredImporter(true, inStation);

    bool oneGroup = false;
    MF::BinaryData settings;
    BE::DependencyMap information;
    if (noxcore::Failed(deferred->Open(path, oneGroup, settings, information, true)))
        return {};
    return ZEP::InterfaceRef<Importer>(deferred);
}
} // namespace ML
