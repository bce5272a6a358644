#pragma once
#include "IntakeHub/Export.h"

#include "Core/FileSupport.h"
#include "Core/Result.h"
#include "Core/Text.h"
#include "MediaFramework/StillSequence.h"

#include <boost/shared_ptr.hpp>

#include <vector>

namespace ML
{
constexpr noxcore::Result kResultNoMemoryForSequence = noxcore::MakeResult(0xA0070014);
constexpr noxcore::Result kResultNoStillsInSequence = noxcore::MakeResult(0xA0070514);   // no file qualifies
constexpr noxcore::Result kResultStillNameNotNumbered = noxcore::MakeResult(0xA0070515); // numeric sequence
constexpr noxcore::Result kResultStillNameNoExtension = noxcore::MakeResult(0xA0070517); // alphabetical sequence

/// Turns a folder of still images into a still sequence that an importer plays as video. The application calls it;
/// nothing in the library does. Stateless; any thread. On failure the out sequence keeps what it held.
class INTAKEHUB_API StillSequenceFactory
{
public:
    /// Every file of the folder whose extension equals inFileName's, without regard to the case of A to Z, in
    /// name order (StillNameLess).
    static noxcore::Result MakeAlphabeticalStillSequence(const noxcore::filesupport::Dir& inFolder,
                                                         const UTF16String& inFileName,
                                                         boost::shared_ptr<MF::StillSequence>& outSequence);

    /// The files that differ from inFileName only in the number (NumericFileNameParser), taken from inCandidates,
    /// or from the folder when the list is empty. When inFileName's number has leading zeros, a member has at
    /// least as many digits, and one with more digits has no leading zero. The sequence runs from the smallest
    /// number found to the largest. A number that does not fit 32 bits makes no member.
    static noxcore::Result MakeNumericStillSequence(const noxcore::filesupport::Dir& inFolder,
                                                    const UTF16String& inFileName,
                                                    const std::vector<UTF16String>& inCandidates,
                                                    boost::shared_ptr<MF::StillSequence>& outSequence);

    /// The order of alphabetical sequences: unit by unit as unsigned numbers, A to Z taken as a to z; a name that
    /// begins another is the lesser.
    static bool StillNameLess(const UTF16String& inLeft, const UTF16String& inRight);
};
} // namespace ML
