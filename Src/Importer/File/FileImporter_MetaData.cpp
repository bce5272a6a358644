// What BE::IMediaMetaData answers from the members: each getter checks them out for reading under its own lock
// text, copies one field and checks them in.
#include "ML/Inc/Importer/FileImporter.h"

namespace ML
{
namespace
{
using Members = ZEP::SharedObject<FileImporterMembers>;

// Hands out copies of single fields of the shared members, so no caller keeps a reference into
// them after a getter has returned. The getters give CopyMember a lock text and a pointer to the
// field, which also determines the returned type; GetRawTimecode needs two fields and checks the
// members out itself. Each getter makes its own checkout, so values from two successive calls may
// belong to different states.
template <class Field>
Field CopyMember(const Members& inMembers, const char* inLockText, Field FileImporterMembers::*inField)
{
    // Stays checked out until the function ends, so the returned copy is complete before the
    // members are released.
    const Members::ReadPtr members(inMembers, inLockText);
    return (*members).*inField;
}
} // namespace

noxmediatypes::TickTime FileImporter::GetOrigTime()
{
    return CopyMember(mMembers, "SharedObject/FileImporter::GetOrigTime", &FileImporterMembers::mOrigTime);
}

noxmediatypes::TickTime FileImporter::GetAltTime()
{
    return CopyMember(mMembers, "SharedObject/FileImporter::GetAltTime", &FileImporterMembers::mAltTime);
}

UTF16String FileImporter::GetLogComment()
{
    return CopyMember(mMembers, "SharedObject/FileImporter::GetLogComment", &FileImporterMembers::mLogComment);
}

UTF16String FileImporter::GetOrigReel()
{
    return CopyMember(mMembers, "SharedObject/FileImporter::GetOrigReel", &FileImporterMembers::mOrigReel);
}

UTF16String FileImporter::GetAltReel()
{
    return CopyMember(mMembers, "SharedObject/FileImporter::GetAltReel", &FileImporterMembers::mAltReel);
}

bool FileImporter::GetIsDropFrame()
{
    return CopyMember(mMembers, "SharedObject/FileImporter::GetIsDropFrame", &FileImporterMembers::mDropFrame);
}

bool FileImporter::GetIsDropnessIndeterminate()
{
    return CopyMember(mMembers, "SharedObject/FileImporter::IsDropnessIndeterminate",
                      &FileImporterMembers::mDropnessIndeterminate);
}

noxmediatypes::PixelAspectRatio FileImporter::GetPixelAspectRatio()
{
    return CopyMember(mMembers, "SharedObject/FileImporter::GetPixelAspectRatio",
                      &FileImporterMembers::mPixelAspectRatio);
}

noxmediatypes::FieldType FileImporter::GetFieldType()
{
    return CopyMember(mMembers, "SharedObject/FileImporter::GetFieldType", &FileImporterMembers::mFieldType);
}

bool FileImporter::GetUseAlternateStart()
{
    return CopyMember(mMembers, "SharedObject/FileImporter::GetUseAlternateStart",
                      &FileImporterMembers::mUseAlternateStart);
}

std::vector<BE::MediaSceneRecord> FileImporter::GetMediaScenes()
{
    // Copies the whole list during the checkout, so the cost grows with the number of scenes.
    return CopyMember(mMembers, "SharedObject/FileImporter::GetMediaScenes", &FileImporterMembers::mScenes);
}

bool FileImporter::GetIsPreviewRenderNoAlphaDetected()
{
    return CopyMember(mMembers, "SharedObject/FileImporter::GetIsPreviewRenderNoAlphaDetected",
                      &FileImporterMembers::mPreviewRenderOriginalHadNoAlpha);
}

void FileImporter::GetRawTimecode(RawTimecodeRec& outTimecode, noxmediatypes::FrameRate& outFrameRate)
{
    // One checkout covers both fields, so the timecode and its rate belong together. Two
    // CopyMember calls would let a write slip in between.
    const Members::ReadPtr members(mMembers, "SharedObject/FileImporter::GetRawTimecode");
    outTimecode = members->mRawTimecode;
    outFrameRate = members->mRawTimecodeFrameRate;
}
} // namespace ML
