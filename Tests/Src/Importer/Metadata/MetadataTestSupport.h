#pragma once
// Fixtures of the metadata manager's tests: small real media files in a private folder, packets with a title, and
// the main-thread queue pumped by the test's own thread.
#include "Core/Text.h"
#include "ML/Inc/Importer/MetadataManager.h"
#include "MediaFramework/BinaryData.h"
#include "Messaging/StationUtils.h"
#include "XMP/Files/XMPFiles.h"
#include "XMP/Metadata/NamespaceDefinitions.h"
#include "XMP/XMP.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace MetadataTest
{
/// One completion as the queue reported it, with the thread it ran on.
struct Completion
{
    UTF16String mPath;
    int mResult = 0;
    int mRequestID = 0;
    std::thread::id mThread;
};

inline std::string PacketWithTitle(const std::string& inTitle)
{
    SXMPMeta xmp;
    xmp.SetLocalizedText(kXMP_NS_DC, "title", "", "x-default", inTitle);
    std::string packet;
    xmp.SerializeToBuffer(&packet);
    return packet;
}

/// The title in the file, read by the file handlers rather than by the manager.
inline std::string TitleInFile(const std::filesystem::path& inPath)
{
    SXMPFiles file;
    if (!file.OpenFile(inPath.string(), kXMP_UnknownFile, kXMPFiles_OpenForRead))
        return "<unknown format>";
    SXMPMeta xmp;
    if (!file.GetXMP(&xmp))
        return "";
    std::string title;
    xmp.GetLocalizedText(kXMP_NS_DC, "title", "", "x-default", nullptr, &title, nullptr);
    return title;
}

inline std::string PropertyOf(const MF::BinaryData& inPacket, const char* inNamespace, const char* inName)
{
    const std::string text = inPacket.AsText();
    SXMPMeta xmp(text.data(), text.size());
    std::string value;
    xmp.GetProperty(inNamespace, inName, &value, nullptr);
    return value;
}

inline std::string ReadBytes(const std::filesystem::path& inPath)
{
    std::ifstream stream(inPath, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

class MetadataTestBase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        noxmetadata::Initialize();
        char folder[] = "/tmp/intakehub-metadata-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        mFolder = folder;
    }
    void TearDown() override
    {
        ML::MetadataManager::Terminate();
        ZEP::StationUtils::FlushPostedMessagesOnUIThread();
        std::filesystem::remove_all(mFolder);
    }

    /// A small PCM wave file, which holds its XMP inside.
    UTF16String MakeWave(const std::string& inName)
    {
        const std::filesystem::path path = mFolder / inName;
        const std::uint32_t dataSize = 400;
        std::string bytes = "RIFF";
        auto put32 = [&](std::uint32_t inValue) {
            for (int shift = 0; shift < 32; shift += 8)
                bytes.push_back(static_cast<char>((inValue >> shift) & 0xFF));
        };
        auto put16 = [&](std::uint16_t inValue) {
            bytes.push_back(static_cast<char>(inValue & 0xFF));
            bytes.push_back(static_cast<char>(inValue >> 8));
        };
        put32(4 + 8 + 16 + 8 + dataSize);
        bytes += "WAVEfmt ";
        put32(16);
        put16(1);     // PCM
        put16(1);     // mono
        put32(8000);  // samples per second
        put32(16000); // bytes per second
        put16(2);     // block align
        put16(16);    // bits per sample
        bytes += "data";
        put32(dataSize);
        bytes.append(dataSize, '\0');
        std::ofstream(path, std::ios::binary) << bytes;
        return noxcore::utility::UTF8to16(path.string());
    }

    static std::filesystem::path ToPath(const UTF16String& inPath) { return noxcore::utility::UTF16to8(inPath); }

    /// Queues a write that reports into mCompletions.
    noxcore::Result Write(const UTF16String& inPath, const std::string& inPacket, int* outRequestID = nullptr,
                          const XMPDate* inExpectedDate = nullptr)
    {
        return ML::MetadataManager::WriteMetadataAsync(
            inPath, MF::BinaryData::FromText(inPacket), nullptr, nullptr,
            [this](const UTF16String& inDone, int inResult, int inID) {
                mCompletions.push_back({inDone, inResult, inID, std::this_thread::get_id()});
            },
            ML::MetadataManager::kRetryWithoutLimit, inExpectedDate, outRequestID, nullptr);
    }

    /// Pumps the main-thread queue until inDone holds; false when it does not within a few seconds.
    static bool PumpUntil(const std::function<bool()>& inDone)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline)
        {
            ZEP::StationUtils::FlushPostedMessagesOnUIThread();
            if (inDone())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    /// Runs a pass over the pending writes and waits until it is over and its completions are delivered.
    static void Flush()
    {
        bool done = false;
        ML::MetadataManager::FlushPendingWrites([&done] { done = true; });
        ASSERT_TRUE(PumpUntil([&] { return done; }));
        ZEP::StationUtils::FlushPostedMessagesOnUIThread();
    }

    std::filesystem::path mFolder;
    std::vector<Completion> mCompletions; // main thread only
};
} // namespace MetadataTest
