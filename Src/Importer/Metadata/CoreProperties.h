#pragma once
// The texts that earlier versions wrote into media properties of XMP (audioChannelType, videoAlphaMode,
// videoFieldOrder, audioSampleType) as display texts in six languages. A stored value found here counts as absent,
// so that the property is written again in its canonical form.
//
// One process-wide table, built by FileImporter::InitializeStatics and dropped by FileImporter::ShutdownStatics;
// outside that span no text counts as legacy. Any thread.
#include <string_view>

namespace ML::LegacyLocalizedValues
{
enum class Property
{
    ChannelType,
    AlphaMode,
    FieldOrder,
    SampleType,
};

void Build();
void Destroy();
/// The text (UTF-8) is one that earlier versions wrote for the property.
bool IsLegacy(Property inProperty, std::string_view inText);
} // namespace ML::LegacyLocalizedValues
