// The namespace registry is the one process-wide state of the object model: threads that register and write at
// the same time must each get a prefix of their own and packets that read back.
#include "XMP/XMP.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
TEST(XMPConcurrencyTest, ThreadsRegisteringOnePrefixGetDistinctPrefixesAndReadablePackets)
{
    constexpr int kThreads = 8;
    std::vector<std::string> prefixes(kThreads);
    std::vector<std::string> values(kThreads);
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int index = 0; index < kThreads; ++index)
    {
        threads.emplace_back([index, &prefixes, &values] {
            const std::string uri = "http://example.com/ns/thread/" + std::to_string(index) + "/";
            SXMPMeta::RegisterNamespace(uri, "crew", &prefixes[index]);
            SXMPMeta xmp;
            xmp.SetProperty(uri, "member", "m" + std::to_string(index));
            xmp.SetProperty(uri, "member/?" + prefixes[index] + ":role", "grip");
            std::string packet;
            xmp.SerializeToBuffer(&packet);
            const SXMPMeta back(packet.data(), packet.size());
            back.GetProperty(uri, "member/?" + prefixes[index] + ":role", &values[index], nullptr);
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(std::set<std::string>(prefixes.begin(), prefixes.end()).size(), static_cast<std::size_t>(kThreads));
    for (const std::string& value : values)
        EXPECT_EQ(value, "grip");
}
} // namespace
