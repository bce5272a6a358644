#pragma once
// Everything that a file importer knows about its file apart from its streams and instances: path, identities,
// start times and reels, how its pictures are read, its scenes and a few flags. The file importer holds it in a
// ZEP::SharedObject, so that readers and writers each take a short lock on it; it is also the "mMembers" object
// of the importer state record. Plain value: copies share the settings data's bytes.
#include "BackEnd/MediaScene.h"
#include "Core/Guid.h"
#include "Core/Text.h"
#include "ML/Inc/Importer/RawTimecode.h"
#include "MediaFramework/BinaryData.h"
#include "MediaTypes/FrameRate.h"
#include "MediaTypes/PixelAspectRatio.h"
#include "MediaTypes/TickTime.h"
#include "MediaTypes/VideoFrameTypes.h"

#include <map>
#include <string>
#include <vector>

namespace ML
{
/// Change states of XMP parts, by part name ("/", "/metadata/xmpDM/Tracks").
using MetadataStateMap = std::map<std::string, noxcore::utility::Guid>;

struct FileImporterMembers
{
    UTF16String mInstanceString; // the path as given to the open; not stored in the state record
    UTF16String mNormalizedPath; // not stored
    noxcore::utility::Guid mDocumentID;
    noxcore::utility::Guid mContentStateID;
    MetadataStateMap mMetadataStateMap;
    noxcore::utility::Guid mMediaState; // stored in the record's header, not here
    MF::BinaryData mSettingsData;       // part of the record's key, not stored
    bool mUseAlternateStart = false;
    noxmediatypes::TickTime mOrigTime;
    noxmediatypes::TickTime mAltTime;
    UTF16String mOrigReel;
    UTF16String mAltReel;
    UTF16String mLogComment;
    bool mDropFrame = false;
    RawTimecodeRec mRawTimecode;
    noxmediatypes::FrameRate mRawTimecodeFrameRate = noxmediatypes::kFrameRate_Zero; // not stored
    noxmediatypes::FieldType mFieldType = noxmediatypes::kFieldType_Unknown;
    noxmediatypes::PixelAspectRatio mPixelAspectRatio = noxmediatypes::kPixelAspectRatio_Unknown;
    std::vector<BE::MediaSceneRecord> mScenes;
    bool mPreviewRenderOriginalHadNoAlpha = false;
    bool mFormatSupportsXMPWrite = false;
    bool mXMPDataRead = false; // the file's XMP was read into the importer; not stored
    bool mDropnessIndeterminate = true;
};
} // namespace ML
