#pragma once
// The project that a rendered file came from: its path, kept in the file's XMP beside the creator atom
// (ML/Inc/Importer/CreatorAtom.h), with the XMP Dynamic Media project reference marked as a movie project. Reads
// report absence with an empty path and raise nothing. Any thread; the caller guards an XMP object it passes.
#include "Core/Text.h"
#include "IntakeHub/Export.h"
#include "XMP/XMPMeta.h"

namespace ML
{
/// Writes inProjectPath unchanged; a null reference does nothing.
INTAKEHUB_API void EmbedProjectPath(XMPMetaRef inXMP, const UTF16String& inProjectPath);
/// The embedded project path; empty for a null reference or without one.
INTAKEHUB_API UTF16String GetEmbeddedProjectPath(XMPMetaRef inXMP);
/// The embedded project path of a media file, opened through the importer factory as any file is; empty when no
/// importer opens it or its XMP holds none.
INTAKEHUB_API UTF16String GetEmbeddedProjectPath(const UTF16String& inMediaPath);
} // namespace ML
