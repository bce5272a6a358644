// Importers opened, used and let go on many threads while sweeps, the open-file manager and the importers
// themselves quiet their files. Run under the thread sanitizer, which sees every unguarded access; the counts at
// the end show that every file the plug-in opened was quieted and closed once, and that nothing stays registered.
#include "ReadingImporter.h"

#include <array>
#include <atomic>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace CoreReadTests
{
namespace
{
TEST_F(ReadingTest, UnquietPeriodsSweepsAndClosesOfImportersRaceCleanly)
{
    // Every instance that is idle at all is closed by a sweep.
    const ScopedSweepSetting closeAlways(u"CloseAlwaysTimeoutInSeconds", u"0", u"300");
    ScriptVideo(640, 480);
    const std::size_t registered = ML::GetRegisteredInstanceCount();
    const std::uint64_t openFiles = MF::FileManager::GetOpenFileCount();
    Plugin().ForgetCalls();

    constexpr int kSlots = 4;
    constexpr int kUsers = 4;
    constexpr int kRounds = 120;
    constexpr std::uint32_t kGroups = 2; // instance 0 shares the importer's mutex, instance 1 has its own
    std::mutex slotsMutex;
    std::array<ZEP::InterfaceRef<ReadingImporter>, kSlots> slots; // guarded by slotsMutex
    const auto take = [&](int inSlot) {
        const std::lock_guard lock(slotsMutex);
        return slots[static_cast<std::size_t>(inSlot)];
    };
    // The importer replaced is let go outside the lock: its last release may close its files right here.
    const auto replace = [&](int inSlot, ZEP::InterfaceRef<ReadingImporter> inImporter) {
        const std::lock_guard lock(slotsMutex);
        std::swap(slots[static_cast<std::size_t>(inSlot)], inImporter);
    };

    std::atomic<int> importersMade{0};
    std::atomic<int> failures{0};
    std::vector<std::thread> users;
    users.reserve(kUsers);
    for (int user = 0; user < kUsers; ++user)
        users.emplace_back([&, user] {
            for (int round = 0; round < kRounds; ++round)
            {
                const int slot = (user + round) % kSlots;
                if (round % 8 == user % 8)
                {
                    const auto fresh = MakeImporter(kGroups);
                    ++importersMade;
                    for (std::uint32_t group = 0; group < kGroups; ++group)
                        if (fresh->Read(group) != ML::kResultImporterSuccess)
                            ++failures;
                    replace(slot, fresh);
                    continue;
                }
                const auto importer = take(slot);
                if (!importer)
                    continue;
                for (std::uint32_t group = 0; group < kGroups; ++group)
                {
                    const auto instance = importer->GetInstance(group);
                    const ML::ImporterInstanceUnquieter period(instance);
                    // A period must always begin, and must see its file open while it lasts.
                    if (noxcore::Failed(period.GetResult()) || instance->IsFileClosed())
                        ++failures;
                    std::int64_t date = 0;
                    std::int64_t timeOfDay = 0;
                    (void)importer->GetFileAttributes(group, date, timeOfDay);
                }
                // Users quiet the importers that others are using, too.
                if (round % 3 == 0)
                    importer->QuietInstances();
            }
        });

    std::atomic<bool> stop{false};
    std::thread closer([&] {
        while (!stop.load())
        {
            ML::SweepIdleInstances();
            for (int slot = 0; slot < kSlots; ++slot)
                if (const auto importer = take(slot))
                {
                    importer->QuietInstances();
                    const ZEP::InterfaceRef<ML::ImporterInstance> further(importer->GetInstance(1));
                    (void)further->CloseOpenFile(0);
                }
        }
    });
    for (std::thread& user : users)
        user.join();
    stop.store(true);
    closer.join();
    for (int slot = 0; slot < kSlots; ++slot)
        replace(slot, {});

    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(ML::GetRegisteredInstanceCount(), registered);
    EXPECT_EQ(MF::FileManager::GetOpenFileCount(), openFiles);
    // Files were quieted under the users and opened again: the closes did race the periods.
    EXPECT_GT(CountCalls(kImpSelOpenFile), static_cast<std::size_t>(importersMade.load()) * kGroups);
    EXPECT_EQ(CountCalls(kImpSelOpenFile), CountCalls(kImpSelQuietFile));
    EXPECT_EQ(CountCalls(kImpSelCloseFile), static_cast<std::size_t>(importersMade.load()) * kGroups);
}
} // namespace
} // namespace CoreReadTests
