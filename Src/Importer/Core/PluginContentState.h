#pragma once
// The content state that a plug-in tells for a path without opening the file: a Guid that changes whenever the
// file's content may have changed.
#include "Core/Guid.h"
#include "Core/Text.h"
#include "IntakeHub/Export.h"
#include "PluginSupport/IPluginModule.h"

#include <cstdint>

namespace ML
{
/// Asks inModule's plug-in (the static kImpSelQueryContentState) for the content state of inPath, which is handed
/// over in normalized form. outState is what the plug-in wrote, read only to the end of its field; the null Guid
/// when it wrote nothing that reads as a Guid, whatever it answered. Answers the plug-in's result, untranslated.
/// The caller holds no lock that the plug-in could need. Any thread.
INTAKEHUB_INSIDE_API std::int32_t QueryPluginContentState(IPluginModule& inModule, const UTF16String& inPath,
                                                          noxcore::utility::Guid& outState);
} // namespace ML
