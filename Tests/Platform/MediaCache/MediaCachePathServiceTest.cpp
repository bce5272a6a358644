// The media-cache path service and its index file, shared by threads and processes, and surviving damage.
#include "MediaLayer/MediaCachePathService.h"
#include "Core/GeneralResults.h"
#include "Foundation/ClassFactory.h"
#include "MediaLayer/MediaCachePathIndex.h"

#include "Support/Environment.h"
#include "Support/ScratchFolder.h"

#include <gtest/gtest.h>
#include <xxhash.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using noxcore::utility::Guid;
using noxcore::utility::UTF8to16;
namespace fs = std::filesystem;

namespace
{
// The fixed data2 keeps even MakeGuid(0) from being a null ID, which registration refuses as a
// content state; two calls give the same ID only when both number and tag agree.
Guid MakeGuid(std::uint32_t inNumber, std::uint8_t inTag = 0)
{
    Guid guid;
    guid.data1 = inNumber;
    guid.data2 = 0x1980;
    guid.data4[7] = inTag;
    return guid;
}

/// One media state whose cache files the tests register.
struct Media
{
    Guid document;
    Guid state;
    // Handed over on registration only. Lookups pass just the two IDs, so the path never decides
    // which entry is found.
    UTF16String path;
};

// A file that cannot be opened gives an empty vector, since the iterator is at its end from the
// start.
std::vector<std::uint8_t> FileBytes(const fs::path& inPath)
{
    std::ifstream in(inPath, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream closes when the function returns, so the bytes are in the file before the caller
// renames it.
void WriteBytes(const fs::path& inPath, const std::vector<std::uint8_t>& inBytes)
{
    std::ofstream out(inPath, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(inBytes.data()), static_cast<std::streamsize>(inBytes.size()));
}

class MediaCachePathServiceTest : public ::testing::Test
{
protected:
    // The class has to be registered before Service() can create it by its ID. The members below
    // are initialised before this body runs, so INTAKEHUB_HOME already points at the scratch
    // folder.
    MediaCachePathServiceTest() { ML::RegisterMediaCachePathServiceClass(); }

    static ZEP::InterfaceRef<ML::IMediaCachePathService> Service()
    {
        return ZEP::CreateClassInstanceRef<ML::IMediaCachePathService>(ML::kMediaCachePathServiceClassID);
    }

    /// Where the index is documented to be.
    fs::path IndexFile() const { return mScratch.Path() / "cache" / "Media Cache Paths.ims"; }

    /// A cache file that exists, so that a compaction keeps its entry.
    UTF16String CacheFile(const std::string& inName) const
    {
        const fs::path path = mScratch.Path() / "files" / inName;
        fs::create_directories(path.parent_path());
        // The temporary stream is closed at the end of this statement, so the file exists with its
        // one byte before its path is handed out.
        std::ofstream(path).put('x');
        return UTF8to16(path.string());
    }

    /// What a new process would answer: an index object that has read nothing yet.
    std::optional<UTF16String> FreshLookup(const Media& inMedia, const UTF16String& inKey,
                                           std::uint64_t inStream = 0) const
    {
        ML::MediaCachePathIndex fresh(UTF8to16(IndexFile().string()));
        UTF16String path;
        // Any failure counts as "not found" here, whatever its code; only Lookup checks which code
        // came back.
        if (noxcore::Failed(fresh.Find({inMedia.document, inMedia.state, inStream, inKey}, path)))
            return std::nullopt;
        return path;
    }

    // Not registered is the one failure accepted as an empty answer. Any other code also returns
    // nullopt but marks the test as failed, so a broken index cannot pass for an empty one.
    static std::optional<UTF16String> Lookup(const Media& inMedia, const UTF16String& inKey, std::uint64_t inStream = 0)
    {
        UTF16String path;
        const noxcore::Result result = Service()->GetCachePath(inMedia.document, inMedia.state, inStream, inKey, path);
        if (noxcore::Failed(result))
        {
            EXPECT_EQ(result, ML::kResultCacheFileNotRegistered);
            return std::nullopt;
        }
        return path;
    }

    // Returns the plain result, so that a test can expect a failure as well as a success.
    static noxcore::Result Register(const Media& inMedia, const UTF16String& inKey, const UTF16String& inFile,
                                    std::uint64_t inStream = 0)
    {
        return Service()->RegisterCacheFile(inMedia.document, inMedia.state, inMedia.path, inStream, inKey, inFile,
                                            ML::kCacheFileNoFlags);
    }

    // Must be declared before mHome, whose initialiser reads its path. Members are destroyed in
    // reverse, so the old environment value is back while the scratch folder object still exists.
    TestSupport::ScratchFolder mScratch{"mediacache"};
    TestSupport::ScopedEnvironment mHome{"INTAKEHUB_HOME", mScratch.Path().string()};
    const Media mTake{MakeGuid(1), MakeGuid(1, 1), u"/media/day 1/Take 1.wav"};
};

TEST_F(MediaCachePathServiceTest, AnswersOnlyTheFileRegisteredForThatMediaStateStreamAndKey)
{
    const UTF16String peaks = CacheFile("Take 1 48000.pek");
    ASSERT_EQ(Lookup(mTake, u"pek48000"), std::nullopt) << "nothing is made up for a file never registered";
    ASSERT_EQ(Register(mTake, u"pek48000", peaks), noxcore::kResultSuccess);

    // The same name in another folder is other media: its IDs differ, and so does its file.
    const Media sameName{MakeGuid(2), MakeGuid(2, 1), u"/media/day 2/Take 1.wav"};
    const UTF16String otherPeaks = CacheFile("Take 1 48000_1.pek");
    ASSERT_EQ(Register(sameName, u"pek48000", otherPeaks), noxcore::kResultSuccess);

    // The same document and path with a new content state: what was cached for the old content
    // must not be offered for the new.
    const Media changed{mTake.document, MakeGuid(1, 2), mTake.path};
    // Borrows the registered state under another document ID, which shows that a matching state
    // alone is not enough.
    const Media otherDocument{MakeGuid(3), mTake.state, mTake.path};
    const struct
    {
        const char* what;
        Media media;
        UTF16String key;
        std::uint64_t stream;
        std::optional<UTF16String> expected;
    } cases[] = {
        {"the registered file", mTake, u"pek48000", 0, peaks},
        {"a media file of the same name elsewhere", sameName, u"pek48000", 0, otherPeaks},
        {"another stream", mTake, u"pek48000", 1, std::nullopt},
        {"another key", mTake, u"pek44100", 0, std::nullopt},
        {"the media after it changed", changed, u"pek48000", 0, std::nullopt},
        {"another document with the same state", otherDocument, u"pek48000", 0, std::nullopt},
    };
    for (const auto& c : cases)
    {
        // Each case is asked twice: through the service, which may answer from what it holds in
        // memory, and through a new index that has only the file to go by.
        EXPECT_EQ(Lookup(c.media, c.key, c.stream), c.expected) << c.what;
        EXPECT_EQ(FreshLookup(c.media, c.key, c.stream), c.expected) << c.what << ", in a new process";
    }

    // A later registration replaces the earlier one; a file that is gone is still answered, for the caller to check.
    const UTF16String gone = UTF8to16((mScratch.Path() / "gone.pek").string());
    ASSERT_EQ(Register(mTake, u"pek48000", gone), noxcore::kResultSuccess);
    EXPECT_EQ(Lookup(mTake, u"pek48000"), gone);
    // The file may hold the record for the peaks as well as this one, so a reader that starts from
    // nothing has to let the later record win.
    EXPECT_EQ(FreshLookup(mTake, u"pek48000"), gone);
}

TEST_F(MediaCachePathServiceTest, RefusesRegistrationsThatCouldNotBeToldApartOrKept)
{
    // This file exists and its path is valid, so each case below is refused for its one bad
    // argument and for nothing else.
    const UTF16String file = CacheFile("a.cfa");
    // The slash and 4096 letters make 4097 bytes, one more than a path may have.
    const std::string longPath = "/" + std::string(4096, 'p');
    const struct
    {
        const char* what;
        Guid state;
        // The long key is 256 ASCII characters and so 256 bytes in UTF-8, just past the limit of
        // 255.
        UTF16String key;
        UTF16String file;
        std::uint32_t flags;
    } cases[] = {
        {"a null content state", Guid{}, u"cfa48000", file, ML::kCacheFileNoFlags},
        {"an empty key", mTake.state, u"", file, ML::kCacheFileNoFlags},
        {"an empty path", mTake.state, u"cfa48000", u"", ML::kCacheFileNoFlags},
        {"a key beyond 255 bytes", mTake.state, UTF16String(256, u'k'), file, ML::kCacheFileNoFlags},
        {"a path beyond 4096 bytes", mTake.state, u"cfa48000", UTF8to16(longPath), ML::kCacheFileNoFlags},
        {"unknown flags", mTake.state, u"cfa48000", file, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Service()->RegisterCacheFile(mTake.document, c.state, mTake.path, 0, c.key, c.file, c.flags),
                  noxcore::kResultInvalidArgument)
            << c.what;
    // The arguments have to be checked before the index is opened for writing: even an empty file
    // left behind would fail this.
    EXPECT_FALSE(fs::exists(IndexFile())) << "nothing refused is written";
    UTF16String path = u"untouched";
    // A lookup with a null state is answered as not registered, not as an invalid argument, and a
    // failed lookup leaves the caller's string alone.
    EXPECT_EQ(Service()->GetCachePath(mTake.document, Guid{}, 0, u"cfa48000", path), ML::kResultCacheFileNotRegistered);
    EXPECT_EQ(path, u"untouched");
}

/// Bytes in the order they are stored, numbers little-endian.
struct ByteWriter
{
    std::vector<std::uint8_t> bytes;

    void Put(const void* inData, std::size_t inSize)
    {
        const auto* data = static_cast<const std::uint8_t*>(inData);
        bytes.insert(bytes.end(), data, data + inSize);
    }
    // Text goes in without length or terminator; the layout stores the lengths apart, as numbers.
    void Put(const std::string& inText) { Put(inText.data(), inText.size()); }
    template <class T>
    void PutNumber(T inValue)
    {
        // The argument's type decides how many bytes are stored, so callers name the exact width.
        // The bytes are copied in the host's order, which matches the file on a little-endian
        // machine.
        Put(&inValue, sizeof inValue);
    }
};

TEST_F(MediaCachePathServiceTest, WritesTheDocumentedLayoutAndNothingForARepeatedRegistration)
{
    // No such file is made: registering does not ask for the cache file to exist. Stream 7 gives
    // the stream field a value that an omitted or misplaced field would not show.
    const UTF16String file = UTF8to16("/cache/Take 1 48000.cfa");
    ASSERT_EQ(Register(mTake, u"cfa48000", file, 7), noxcore::kResultSuccess);
    const std::vector<std::uint8_t> written = FileBytes(IndexFile());
    // Signature, two 32-bit numbers and the serial take 8 + 4 + 4 + 8 = 24 bytes. This must hold
    // before the copy below reads the eight bytes at offset 16.
    ASSERT_GE(written.size(), 24u);
    std::uint64_t serial = 0;
    std::memcpy(&serial, written.data() + 16, sizeof serial);
    // The test cannot foretell the serial, only that it is not zero, so the value found in the
    // file goes into the expected bytes.
    EXPECT_NE(serial, 0u);

    // Built from the format's description, not from the writer's structures.
    const std::string key = "cfa48000", filePath = "/cache/Take 1 48000.cfa", mediaPath = "/media/day 1/Take 1.wav";
    // The fixed part is 16 + 16 + 8 + 4 * 2 = 48 bytes. The key adds 8 and the two paths 23 each,
    // so this body has 102 bytes.
    ByteWriter body;
    body.Put(mTake.document.GuidToBytes().data(), 16);
    body.Put(mTake.state.GuidToBytes().data(), 16);
    body.PutNumber(std::uint64_t{7});
    // All lengths come before the first text, so a reader knows where each text starts. They count
    // bytes, and the limits of 255 for a key and 4096 for a file path fit into 16 bits.
    body.PutNumber(static_cast<std::uint16_t>(key.size()));
    body.PutNumber(static_cast<std::uint16_t>(filePath.size()));
    body.PutNumber(static_cast<std::uint16_t>(mediaPath.size()));
    body.PutNumber(std::uint16_t{0});
    body.Put(key);
    body.Put(filePath);
    body.Put(mediaPath);
    ByteWriter expected;
    expected.Put(std::string("IHCPATHS"));
    expected.PutNumber(std::uint32_t{1});
    expected.PutNumber(std::uint32_t{24});
    expected.PutNumber(serial);
    // The record header is 4 + 4 + 8 = 16 bytes, which puts the whole file at 24 + 16 + 102 = 142.
    expected.PutNumber(std::uint32_t{0x31474552});
    expected.PutNumber(static_cast<std::uint32_t>(body.bytes.size()));
    // The hash covers the body alone, not the record header in front of it.
    expected.PutNumber(std::uint64_t{XXH3_64bits(body.bytes.data(), body.bytes.size())});
    expected.Put(body.bytes.data(), body.bytes.size());
    // Comparing the whole file also catches stray bytes after the only record.
    EXPECT_EQ(written, expected.bytes);

    // Media, stream, key and file are all the same as before, so the index has to see that its
    // entry already says this.
    ASSERT_EQ(Register(mTake, u"cfa48000", file, 7), noxcore::kResultSuccess);
    EXPECT_EQ(FileBytes(IndexFile()).size(), written.size()) << "a repeated registration appends nothing";
}

TEST_F(MediaCachePathServiceTest, ADamagedIndexIsIgnoredAndRebuilt)
{
    const Media second{MakeGuid(5), MakeGuid(5, 1), u"/media/b.wav"};
    // Its record is as long as the first: written where the first was, it must not bring back the second.
    const Media third{MakeGuid(6), MakeGuid(6, 1), u"/media/day 3/Take 3.wav"};
    using Damage = std::function<void(std::vector<std::uint8_t>&)>;
    constexpr std::size_t kFirstRecord = 24;              // after the header
    // Offset 24 + 16 = 40, where the first record's document ID begins.
    constexpr std::size_t kFirstBody = kFirstRecord + 16; // after its record header
    const struct
    {
        const char* what;
        Damage damage;
        // The second record needs no such flag, as it is lost in every case: the damage hits it or
        // something before it, and reading does not pick up again behind a bad record.
        bool firstSurvives; // the first of two records
    } cases[] = {
        {"a wrong signature", [](auto& bytes) { bytes[0] ^= 0xFF; }, false},
        {"a file shorter than its header", [](auto& bytes) { bytes.resize(7); }, false},
        {"a torn last record", [](auto& bytes) { bytes.resize(bytes.size() - 5); }, true},
        {"a flipped byte in the first record", [](auto& bytes) { bytes[kFirstBody + 3] ^= 0x01; }, false},
        {"a huge body size in the second record",
         [](auto& bytes) {
             // The first body's size, at offset 28, tells where the second record starts: at
             // kFirstBody plus that size. Its own size field lies four bytes further on.
             std::uint32_t firstBodyBytes = 0;
             std::memcpy(&firstBodyBytes, bytes.data() + kFirstRecord + 4, 4);
             // The size becomes 0xFFFFFFFF, far more than the file holds. The reader has to give
             // up on this record and still keep the first.
             std::memset(bytes.data() + kFirstBody + firstBodyBytes + 4, 0xFF, 4);
         },
         true},
    };
    for (const auto& c : cases)
    {
        // Every case begins without an index file. In the first round there is nothing to remove,
        // which fs::remove does not treat as an error.
        fs::remove(IndexFile());
        const UTF16String firstFile = CacheFile("a.cfa"), secondFile = CacheFile("b.cfa"),
                          thirdFile = CacheFile("c.cfa");
        ASSERT_EQ(Register(mTake, u"cfa48000", firstFile), noxcore::kResultSuccess);
        ASSERT_EQ(Register(second, u"cfa48000", secondFile), noxcore::kResultSuccess);
        // The damaged file is what a later process finds; one that read the file whole before keeps what it read.
        std::vector<std::uint8_t> bytes = FileBytes(IndexFile());
        c.damage(bytes);
        const fs::path damaged = IndexFile().string() + ".damaged";
        WriteBytes(damaged, bytes);
        // The rename puts a different file under the index's name instead of changing the old one
        // in place. The copy lies in the same folder, so the rename stays within one file system.
        fs::rename(damaged, IndexFile());

        const std::optional<UTF16String> first = c.firstSurvives ? std::optional(firstFile) : std::nullopt;
        EXPECT_EQ(Lookup(mTake, u"cfa48000"), first) << c.what;
        EXPECT_EQ(Lookup(second, u"cfa48000"), std::nullopt) << c.what;
        // This registration has to repair the file as well as add to it: a record appended behind
        // the damage would never be reached by a new reader.
        ASSERT_EQ(Register(third, u"cfa48000", thirdFile), noxcore::kResultSuccess) << c.what;
        EXPECT_EQ(FreshLookup(third, u"cfa48000"), thirdFile) << c.what << ": the index works again";
        EXPECT_EQ(FreshLookup(mTake, u"cfa48000"), first) << c.what;
        EXPECT_EQ(FreshLookup(second, u"cfa48000"), std::nullopt) << c.what;
    }
}

TEST_F(MediaCachePathServiceTest, AnIndexThatIsNoFileFailsRegistrationsAndFindsNothing)
{
    // A folder takes the place of the index file, so it cannot be opened for writing.
    fs::create_directories(IndexFile());
    EXPECT_TRUE(noxcore::Failed(Register(mTake, u"cfa48000", CacheFile("a.cfa"))));
    // Lookup also checks the code, so an index that cannot be read must look to the caller like
    // one without entries.
    EXPECT_EQ(Lookup(mTake, u"cfa48000"), std::nullopt);
}

TEST_F(MediaCachePathServiceTest, CompactionKeepsTheIndexSmallAndDropsFilesThatAreGone)
{
    const Media gone{MakeGuid(8), MakeGuid(8, 1), u"/media/gone.wav"};
    // The file is never created, which is what entitles a compaction to drop the entry.
    const UTF16String goneFile = UTF8to16((mScratch.Path() / "never made.cfa").string());
    ASSERT_EQ(Register(gone, u"cfa48000", goneFile), noxcore::kResultSuccess);
    const UTF16String kept = CacheFile("kept.pek");
    // Registered once, before the many replacements below, so it survives only if compaction
    // carries it over.
    ASSERT_EQ(Register(mTake, u"pek48000", kept), noxcore::kResultSuccess);

    // Each registration replaces the last: a journal that were never compacted would grow without end.
    const UTF16String alternates[] = {CacheFile("one.cfa"), CacheFile("two.cfa")};
    // The two files take turns because repeating the same one would append nothing. The last
    // round, 2999, is odd and leaves alternates[1].
    for (int i = 0; i < 3000; ++i)
        ASSERT_EQ(Register(mTake, u"cfa48000", alternates[i % 2]), noxcore::kResultSuccess);

    // One record here takes more than 16 + 48 + 8 + 23 = 95 bytes, so 3000 of them without
    // compaction would pass 285,000 bytes, over four times this bound.
    EXPECT_LT(fs::file_size(IndexFile()), 64u * 1024 + 1024);
    EXPECT_EQ(FreshLookup(mTake, u"cfa48000"), alternates[1]);
    EXPECT_EQ(FreshLookup(mTake, u"pek48000"), kept);
    EXPECT_EQ(FreshLookup(gone, u"cfa48000"), std::nullopt);
    // Without a compaction a missing file would still be answered, so this shows that the service
    // also took over the shortened index.
    EXPECT_EQ(Lookup(gone, u"cfa48000"), std::nullopt);
}

TEST_F(MediaCachePathServiceTest, TwoProcessesRegisteringAtOnceLoseNothing)
{
    // Each process registers files of its own while it keeps replacing one shared entry, which makes both
    // compact the journal while the other appends to it.
    constexpr int kFilesEach = 300;
    constexpr int kReplacementsEach = 800;
    std::vector<UTF16String> files[2];
    // All files are made before the fork, so a compaction in either child finds them present and
    // has no reason to drop their entries.
    for (int process = 0; process < 2; ++process)
        for (int i = 0; i < kFilesEach; ++i)
            files[process].push_back(CacheFile("p" + std::to_string(process) + "-" + std::to_string(i) + ".pek"));
    const UTF16String shared[] = {CacheFile("shared0.cfa"), CacheFile("shared1.cfa")};
    // Process 0 uses document numbers from 1000 and process 1 from 2000; with 300 files each, the
    // ranges cannot meet.
    const auto mediaOf = [](int inProcess, int inIndex) {
        return Media{MakeGuid(1000 * (inProcess + 1) + inIndex),
                     MakeGuid(inIndex, static_cast<std::uint8_t>(inProcess)), u"/media/clip.wav"};
    };

    pid_t children[2];
    for (int process = 0; process < 2; ++process)
    {
        // Each child gets its own copy of this process's memory, so from here on the index file is
        // what the two have in common.
        children[process] = ::fork();
        if (children[process] == 0)
        {
            // The first 300 rounds register a private file and the shared entry, the other 500
            // only the shared one. In the same round the two processes write different shared
            // files.
            for (int i = 0; i < kReplacementsEach; ++i)
            {
                if (i < kFilesEach && noxcore::Failed(Register(mediaOf(process, i), u"pek48000", files[process][i])))
                    ::_exit(1);
                if (noxcore::Failed(Register(mTake, u"cfa48000", shared[(i + process) % 2])))
                    ::_exit(2);
            }
            // The child first checks its own view, which must hold its entries even where the
            // other process has compacted the file in between. The exit codes 1, 2 and 3 tell the
            // parent which step failed. _exit skips the destructors of the copied fixture and
            // keeps the child out of the parent's code.
            for (int i = 0; i < kFilesEach; ++i)
                if (Lookup(mediaOf(process, i), u"pek48000") != files[process][i])
                    ::_exit(3);
            ::_exit(0);
        }
    }
    // Both children have to be finished before the checks below read what they left.
    for (const pid_t child : children)
    {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child failed with " << WEXITSTATUS(status);
    }

    for (int process = 0; process < 2; ++process)
        for (int i = 0; i < kFilesEach; ++i)
            ASSERT_EQ(FreshLookup(mediaOf(process, i), u"pek48000"), files[process][i]) << process << ", " << i;
    const std::optional<UTF16String> last = FreshLookup(mTake, u"cfa48000");
    // In its last round, 799, process 0 writes shared[1] and process 1 writes shared[0]. Which of
    // them comes last is a matter of timing, so either is right.
    EXPECT_TRUE(last == shared[0] || last == shared[1]);
    EXPECT_EQ(Lookup(mTake, u"cfa48000"), last) << "this process sees what the children did";
}

TEST_F(MediaCachePathServiceTest, ThreadsOfOneProcessRegisterWithoutLosingEntries)
{
    constexpr int kThreads = 4;
    constexpr int kFilesEach = 100;
    // Threads share document numbers and path and differ in the state's tag alone, so mixing up
    // states would show as a wrong file.
    const auto mediaOf = [](int inThread, int inIndex) {
        return Media{MakeGuid(inIndex), MakeGuid(inIndex, static_cast<std::uint8_t>(inThread + 1)), u"/m.wav"};
    };
    // These files never exist, so a compaction would drop their entries. 400 records of at most 94
    // bytes make under 38,000 bytes, well below the bound in the compaction test.
    const auto fileOf = [](int inThread, int inIndex) {
        return UTF8to16("/cache/t" + std::to_string(inThread) + "-" + std::to_string(inIndex) + ".pek");
    };
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    // The thread number is captured by value because the loop changes it; the rest may be captured
    // by reference, since the threads are joined before it goes out of scope.
    for (int thread = 0; thread < kThreads; ++thread)
        threads.emplace_back([&, thread] {
            for (int i = 0; i < kFilesEach; ++i)
                EXPECT_EQ(Register(mediaOf(thread, i), u"pek48000", fileOf(thread, i)), noxcore::kResultSuccess);
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int thread = 0; thread < kThreads; ++thread)
        for (int i = 0; i < kFilesEach; ++i)
            ASSERT_EQ(FreshLookup(mediaOf(thread, i), u"pek48000"), fileOf(thread, i));
}
} // namespace
