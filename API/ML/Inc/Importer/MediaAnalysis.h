#pragma once
// The clip report of an importer (BE::IMediaAnalysis, which ML::Importer implements): the texts it is made of and
// the small text helpers that other reports reuse. Pure functions; any thread.
//
// A report has three blocks: the library's lines about the group's streams (path, type, size, image size, frame
// rate, source and project audio format, duration, pixel aspect ratio), the lines that the importer's kind adds
// (a file's creator and project), and the plug-in's own text, a line for each of its lines.
#include "Core/Result.h"
#include "Core/Text.h"
#include "IntakeHub/Export.h"

#include <cstdint>

namespace ML
{
/// DoDataRateAnalysis refuses: the group does not exist or has no video, its video has no sample size to count
/// in, or the plug-in asked for a table size below zero.
constexpr noxcore::Result kResultDataRateRefused = noxcore::MakeResult(0xA00F0001);

/// The channels of an audio channel type: 0 to 5 give 1, 2, 6, 32, 4 and 8; any other type 0.
INTAKEHUB_API std::uint32_t AudioChannelTypeToChannelCount(std::int32_t inChannelType);
/// "Mono", "Stereo", else the count and " channels", localized.
INTAKEHUB_API UTF16String GetAudioChannelTypeString(std::uint32_t inChannelCount);

/// With inFixed and a precision: inPrecision decimals, at least one integer digit ("23.976"). Otherwise the
/// shortest text that a stream writes, in fixed notation with inPrecision decimals when inFixed is set.
INTAKEHUB_API UTF16String FormatNumberText(double inValue, bool inFixed, std::uint8_t inPrecision);
INTAKEHUB_API UTF16String IntToUTF16(std::int32_t inValue);
INTAKEHUB_API UTF16String UnsignedToUTF16(std::uint32_t inValue);
/// The text up to its terminating zero, a byte a code unit; null gives an empty text.
INTAKEHUB_API UTF16String AsciiCStringToUTF16(const char* inText);
} // namespace ML
