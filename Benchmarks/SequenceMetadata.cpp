// How the export of a sequence's XMP grows: a sequence of N clip items (each clip used by two items) and N
// markers, exported at N and at 8N. Prints the time per item at each size and their ratio, which stays near 1
// when the cost grows linearly.
//
//     sequence-metadata [N]
#include "IntakeHub/SequenceMetadata.h"
#include "BackEnd/Project/MemoryProject.h"
#include "IntakeHub/IntakeHub.h"
#include "MediaFramework/MediaType.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
using noxmediatypes::TickTime;
constexpr std::int64_t kSecond = 254016000000;

/// A clip's stored packet, as small as XMP of a real file.
std::string ClipPacket(int inIndex)
{
    return "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
           "<rdf:Description rdf:about='' xmlns:xmpMM='http://ns.adobe.com/xap/1.0/mm/' xmpMM:InstanceID='iid-" +
           std::to_string(inIndex) + "' xmpMM:DocumentID='did-" + std::to_string(inIndex) + "'/></rdf:RDF></x:xmpmeta>";
}

ZEP::InterfaceRef<BE::ISequence> MakeSequence(int inItems)
{
    auto sequence = ZEP::MakeObject<BE::MemorySequence>(u"Edit", noxmediatypes::kFrameRate_VideoPAL);
    const auto track = sequence->AddTrack(MF::kMediaType_Video);
    ZEP::InterfaceRef<BE::MemoryMasterClip> clip;
    for (int i = 0; i < inItems; ++i)
    {
        if (i % 2 == 0)
        {
            clip = BE::MemoryMasterClip::WithoutContent(u"title");
            clip->SetValue(noxcore::utility::ImmutableString(u"Seq.Metadata"), ClipPacket(i));
        }
        track->AddClip(clip, TickTime(i * kSecond), TickTime((i + 1) * kSecond));
        sequence->AddMarker({.name = u"marker", .start = TickTime(i * kSecond), .duration = TickTime(kSecond / 2)});
    }
    return sequence;
}

/// Seconds per item of the best of three exports.
double SecondsPerItem(int inItems)
{
    const ZEP::InterfaceRef<BE::ISequence> sequence = MakeSequence(inItems);
    double best = 1e300;
    for (int run = 0; run < 3; ++run)
    {
        std::string packet;
        const auto start = std::chrono::steady_clock::now();
        IntakeHub::MetadataForSequence({}, sequence, TickTime(0), TickTime(inItems * kSecond), true, packet);
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best / inItems;
}
} // namespace

int main(int argc, char** argv)
{
    const int items = argc > 1 ? std::atoi(argv[1]) : 2000;
    if (items <= 0)
    {
        std::fprintf(stderr, "sequence-metadata: the item count must be positive\n");
        return 1;
    }
    IntakeHub::Initialize();
    const double small = SecondsPerItem(items);
    const double large = SecondsPerItem(items * 8);
    IntakeHub::Shutdown();
    std::printf("%d items: %.2f us per item\n%d items: %.2f us per item\nratio: %.2f\n", items, small * 1e6, items * 8,
                large * 1e6, large / small);
    return 0;
}
