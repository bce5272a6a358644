// Custom metadata providers: the registry's rules, and reads and writes by path that go to a provider.
#include "MetadataTestSupport.h"

#include "Core/Contract.h"
#include "ML/Inc/Importer/CustomMetadata.h"

#include <gmock/gmock.h>

#include <map>

namespace MetadataTest
{
namespace
{
namespace Custom = ML::CustomMetadata;

/// A provider that keeps its packets in memory; each test uses its own name.
struct MemoryProvider
{
    // Keyed by the exact path; a path without an entry makes the read function return false.
    std::map<UTF16String, std::string> mPackets;
    // Packets in the order they were written. A write does not touch mPackets, so a later read
    // still returns what the test put there.
    std::vector<std::string> mWritten;
    bool mReadOnly = false;
    // Runs inside the read function, before the packet is looked up, so a test can act in the
    // middle of a read by the manager. Left empty, it is skipped.
    std::function<void(const UTF16String&)> mDuringRead;

    // The read, write and read-only callbacks capture this object, so the provider may only be
    // called while the MemoryProvider is alive and has not moved.
    Custom::CustomProvider Make(const std::string& inName)
    {
        Custom::CustomProvider provider;
        provider.mName = inName;
        provider.mReadFn = [this](const UTF16String& inPath, Custom::CustomMetadataRecord& outRecord) {
            if (mDuringRead)
                mDuringRead(inPath);
            const auto found = mPackets.find(inPath);
            if (found == mPackets.end())
                return false;
            outRecord.mXMPData = MF::BinaryData::FromText(found->second);
            outRecord.mAssetID = noxcore::utility::Guid::FromString("{6F1C2E3D-4B5A-4978-8695-A4B3C2D1E0F9}");
            return true;
        };
        provider.mWriteFn = [this](const UTF16String&, const MF::BinaryData& inPacket) {
            mWritten.push_back(inPacket.AsText());
            return true;
        };
        // Answers false, so this provider never supplies a modification time; it still has to be
        // set, because a provider without it is refused at registration.
        provider.mGetModTimeFn = [](const UTF16String&, noxcore::utility::Guid&) { return false; };
        provider.mGetReadOnlyFn = [this](const UTF16String&, bool& outReadOnly) {
            outReadOnly = mReadOnly;
            return true;
        };
        provider.mRequestInfoFn = [](const noxcore::utility::Guid&, const ZEP::InterfaceRef<BE::IMedia>&) {
            return true;
        };
        return provider;
    }
};

std::string TitleOf(const std::string& inPacket)
{
    // A packet without a default title leaves the text empty, so a missing title and an empty one
    // look the same to the caller.
    SXMPMeta xmp(inPacket.data(), inPacket.size());
    std::string title;
    xmp.GetLocalizedText(kXMP_NS_DC, "title", "", "x-default", nullptr, &title, nullptr);
    return title;
}

class CustomMetadataTest : public MetadataTestBase
{
};

TEST_F(CustomMetadataTest, TheFirstRegistrationAndTheFirstBindingStay)
{
    MemoryProvider first;
    MemoryProvider second;
    const UTF16String path = u"/assets/a.wav";
    first.mPackets[path] = PacketWithTitle("from the first");
    second.mPackets[path] = PacketWithTitle("from the second");
    Custom::TemporaryRegisterCustomMetadataProvider(first.Make("registry.first"));
    // Same name, other contents: this registration is ignored, which the read of "from the first"
    // below proves.
    Custom::TemporaryRegisterCustomMetadataProvider(second.Make("registry.first"));
    Custom::TemporaryRegisterCustomMetadataProvider(second.Make("registry.second"));

    // Binding to a name that is not registered fails and leaves the path unbound, so the browser
    // lookup that follows finds nothing.
    EXPECT_FALSE(Custom::TemporaryRegisterCustomMetadataProviderForPath(path, "registry.unknown"));
    std::string browser;
    EXPECT_FALSE(Custom::TemporaryGetBrowserIDForPath(path, browser));
    EXPECT_TRUE(Custom::TemporaryRegisterCustomMetadataProviderForPath(path, "registry.first"));
    // The second binding also returns true, yet changes nothing: the path keeps "registry.first".
    // The result therefore does not tell the caller whose binding is in force.
    EXPECT_TRUE(Custom::TemporaryRegisterCustomMetadataProviderForPath(path, "registry.second"));
    ASSERT_TRUE(Custom::TemporaryGetBrowserIDForPath(path, browser));
    EXPECT_EQ(browser, "registry.first");

    MF::BinaryData packet;
    ASSERT_TRUE(Custom::TemporaryReadMetadataForPath(path, packet));
    EXPECT_EQ(TitleOf(packet.AsText()), "from the first");

    // A removed provider serves nothing until one of its name comes back.
    Custom::TemporaryRemoveCustomMetadataProvider("registry.first");
    // A marker, to show that a failed read leaves the caller's packet as it was.
    packet = MF::BinaryData::FromText("untouched");
    EXPECT_FALSE(Custom::TemporaryReadMetadataForPath(path, packet));
    EXPECT_EQ(packet.AsText(), "untouched");
    // The path is bound to a name, not to a provider object. The binding survives the removal, so
    // registering the name again is enough to serve the path, now with the second provider's
    // packet.
    Custom::TemporaryRegisterCustomMetadataProvider(second.Make("registry.first"));
    ASSERT_TRUE(Custom::TemporaryReadMetadataForPath(path, packet));
    EXPECT_EQ(TitleOf(packet.AsText()), "from the second");

    EXPECT_TRUE(Custom::TemporaryRequestInfoForAsset("registry.second", {}, {}));
    EXPECT_FALSE(Custom::TemporaryRequestInfoForAsset("registry.unknown", {}, {}));
}

TEST_F(CustomMetadataTest, AnIncompleteProviderIsRefused)
{
    MemoryProvider memory;
    Custom::CustomProvider provider = memory.Make("incomplete");
    // Just one function is missing, which is enough for the whole provider to be refused.
    provider.mGetModTimeFn = nullptr;
    std::string reported;
    // Replaces the contract callback to capture the violated expression. The lambda refers to a
    // local, so the previous callback is put back as soon as the throwing call is over.
    const auto previous = noxcore::contract::SetContractDialogCallback(
        [&](const noxcore::contract::ContractViolation& inViolation) { reported = inViolation.expression; });
    EXPECT_THROW(Custom::TemporaryRegisterCustomMetadataProvider(provider), noxcore::contract::ContractError);
    noxcore::contract::SetContractDialogCallback(previous);
    EXPECT_EQ(reported, "inCustomProviderInfo.mGetModTimeFn != NULL");
    // The refused provider left no trace: its name is unknown, so no path can be bound to it.
    EXPECT_FALSE(Custom::TemporaryRegisterCustomMetadataProviderForPath(u"/assets/b.wav", "incomplete"));
}

TEST_F(CustomMetadataTest, ReadsAndWritesOfABoundPathGoToTheProvider)
{
    const UTF16String clip = MakeWave("clip.wav");
    // Taken before the write, as the final comparison must show that a write to a bound path
    // leaves the file itself alone.
    const std::string before = ReadBytes(ToPath(clip));
    MemoryProvider memory;
    memory.mPackets[clip] = PacketWithTitle("kept by the browser");
    memory.mReadOnly = true;
    Custom::TemporaryRegisterCustomMetadataProvider(memory.Make("browser.readwrite"));
    ASSERT_TRUE(Custom::TemporaryRegisterCustomMetadataProviderForPath(clip, "browser.readwrite"));

    MF::BinaryData packet;
    // Starts as true so that the false expected below can only come from the read.
    bool writable = true;
    bool noContentState = true;
    ASSERT_EQ(ML::MetadataManager::ReadMetadata(clip, true, packet, &writable, &noContentState), 0);
    EXPECT_EQ(TitleOf(packet.AsText()), "kept by the browser");
    EXPECT_FALSE(writable) << "the provider's read-only state was not taken";

    // The write is accepted and reaches the provider even though it reports itself read-only; that
    // state is only passed on to the reader.
    ASSERT_EQ(Write(clip, PacketWithTitle("edited")), 0);
    // Completions arrive through the main-thread queue, which the test has to pump itself.
    ASSERT_TRUE(PumpUntil([&] { return !mCompletions.empty(); }));
    EXPECT_EQ(mCompletions[0].mResult, 0);
    ASSERT_EQ(memory.mWritten.size(), 1u);
    EXPECT_EQ(TitleOf(memory.mWritten[0]), "edited");
    EXPECT_EQ(ReadBytes(ToPath(clip)), before) << "the file was written although a provider serves it";
}

TEST_F(CustomMetadataTest, AReadsIDsDoNotReplaceAWriteQueuedWhileItRead)
{
    const UTF16String clip = MakeWave("clip.wav");
    MemoryProvider memory;
    memory.mPackets[clip] = PacketWithTitle("as read"); // no IDs: the read wants to write some
    memory.mDuringRead = [this](const UTF16String& inPath) {
        ML::MetadataManager::UnquietPeriodBegin(inPath); // keeps the caller's write queued until the read is over
        ASSERT_EQ(Write(inPath, PacketWithTitle("caller's edit")), 0);
    };
    Custom::TemporaryRegisterCustomMetadataProvider(memory.Make("browser.race"));
    ASSERT_TRUE(Custom::TemporaryRegisterCustomMetadataProviderForPath(clip, "browser.race"));

    MF::BinaryData packet;
    bool writable = false;
    bool noContentState = true;
    EXPECT_EQ(ML::MetadataManager::ReadMetadata(clip, true, packet, &writable, &noContentState), 0);
    // Cleared so that a later read cannot begin another unquiet period and queue the edit a second
    // time.
    memory.mDuringRead = nullptr;
    // Matches the begin made inside the read, and releases the queued write.
    ML::MetadataManager::UnquietPeriodEnd(clip);
    ASSERT_TRUE(PumpUntil([&] { return !mCompletions.empty(); }));
    // A further pass gives a write of the read's IDs the chance to run, if one was queued; without
    // it, the count of one below could pass too early.
    Flush();

    ASSERT_EQ(memory.mWritten.size(), 1u);
    EXPECT_EQ(TitleOf(memory.mWritten[0]), "caller's edit");
}
} // namespace
} // namespace MetadataTest
