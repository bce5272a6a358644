#pragma once
// The XMP that describes a range of an edited sequence, for a file exported or rendered from it: the sequence's
// markers, the speech transcripts of the clips heard in the range, an ingredient for every clip used in it (its
// own XMP, the part used and where that part sits), the creator atom of the running application and the project
// path. And a hash of a sequence's markers, to tell cheaply whether they changed.
//
// Both run on the caller's thread and keep no state between calls. The project model is read, never changed.
#include "BackEnd/Project/Marker.h"
#include "BackEnd/Project/Sequence.h"
#include "Core/Guid.h"
#include "IntakeHub/Export.h"
#include "MediaTypes/TickTime.h"

#include <string>

namespace IntakeHub
{
/// Writes the packet for [inStart, inStart + inDuration] of the sequence's time into outPacket and returns 0. A
/// sequence keeps its XMP in its "Seq.Metadata" value; unless inFresh, that document is continued (and derived
/// from), otherwise a new one is made, as it is for a stored packet that does not read or whose tracks, markers,
/// ingredients or pantry are not arrays. It may be called before the library has started. Nested sequences are
/// described within their ingredients; a sequence that nests itself, at any depth, is left out where it would repeat.
/// Without a sequence the packet is that of an empty object. A null interface where one is needed (a project, sequence
/// or clip holder without its values, a clip item without its clip) throws ZEP::NullInterfaceException.
INTAKEHUB_API int MetadataForSequence(const ZEP::InterfaceRef<BE::IProject>& inProject,
                                      const ZEP::InterfaceRef<BE::ISequence>& inSequence,
                                      noxmediatypes::TickTime inStart, noxmediatypes::TickTime inDuration, bool inFresh,
                                      std::string& outPacket);

/// A hash of everything the markers show, in their order; an empty list and a null object give the hash of no
/// markers.
INTAKEHUB_API noxcore::utility::Guid GetMarkerHashGuid(const ZEP::InterfaceRef<BE::IMarkers>& inMarkers);
} // namespace IntakeHub
