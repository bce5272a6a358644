/*
 * Keeps a process-wide table of function suites keyed by name and version, and publishes it to
 * plug-ins through one static record of function pointers. The host adds tables with
 * RegisterSuite; a plug-in takes the record from GetPluginSuitePtr, then acquires and releases
 * suites through it, which raises and lowers a count under the registry's mutex. The record also
 * leads to a utility table, whose memory entries forward to the CfNewPtr family and whose string
 * entries wrap the SDKString store. Suite and string entries run inside Serve, which turns
 * exceptions into error codes.
 */
#include "PluginSupport/PollenetSupport.h"

#include "Core/GeneralResults.h"
#include "Core/Text.h"
#include "PluginSupport/PluginMemory.h"
#include "PluginSupport/SDKString.h"

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

namespace ML
{
namespace
{
struct SuiteEntry
{
    // Borrowed: nothing here frees the table, and a plug-in goes on using the raw pointer after
    // the lock is released.
    const void* mFunctions = nullptr;
    std::int32_t mAcquired = 0;
};

/// The registered suites. Built on first use and never destroyed: plug-ins may release suites late.
struct SuiteRegistry
{
    std::mutex mMutex;
    // The version must match exactly: with only version 2 registered, a request for version 1
    // finds nothing.
    std::map<std::pair<std::string, std::int32_t>, SuiteEntry> mSuites; // guarded by mMutex
};

SuiteRegistry& Suites()
{
    static SuiteRegistry* const sSuites = new SuiteRegistry;
    return *sSuites;
}

std::atomic<std::int32_t> sInitializeCount{0};

/// Runs a suite-record function so that no exception reaches the plug-in.
template <class Body>
std::int32_t Serve(Body&& inBody) noexcept
{
    // Serve is noexcept, so anything that got past the catch-all, such as std::bad_alloc while a
    // lookup key is built, would end the process.
    try
    {
        return inBody();
    }
    catch (...)
    {
        return kSuiteErrInternal;
    }
}

std::int32_t AcquireSuite(const char* inName, std::int32_t inVersion, const void** outSuite)
{
    return Serve([&] {
        // The out pointer is nulled before the lookup, so a request for an unknown suite yields
        // null together with the error code.
        if (inName == nullptr || outSuite == nullptr)
            return kSuiteErrBadParameter;
        *outSuite = nullptr;
        SuiteRegistry& suites = Suites();
        std::lock_guard lock(suites.mMutex);
        const auto found = suites.mSuites.find({inName, inVersion});
        if (found == suites.mSuites.end())
            return kSuiteErrSuiteNotFound;
        // Counting and reading the pointer happen under one lock, so a concurrent RegisterSuite
        // cannot change the table between them.
        ++found->second.mAcquired;
        *outSuite = found->second.mFunctions;
        // The lambda's return type is deduced and its returns must agree, hence the explicit type
        // instead of a plain 0.
        return std::int32_t{0};
    });
}

std::int32_t ReleaseSuite(const char* inName, std::int32_t inVersion)
{
    return Serve([&] {
        if (inName == nullptr)
            return kSuiteErrBadParameter;
        SuiteRegistry& suites = Suites();
        std::lock_guard lock(suites.mMutex);
        const auto found = suites.mSuites.find({inName, inVersion});
        if (found == suites.mSuites.end())
            return kSuiteErrSuiteNotFound;
        if (found->second.mAcquired == 0)
            return kSuiteErrBadParameter; // released more often than acquired
        // At 0 the entry stays in the map and can be acquired again. Two acquires allow two
        // releases; a third is refused above.
        --found->second.mAcquired;
        return std::int32_t{0};
    });
}

void* NewPtr(std::int32_t inSize)
{
    return CfNewPtr(inSize);
}

// Host and plug-in blocks share one registry, so either side may dispose a block that the other
// made.
void DisposePtr(void* inBlock)
{
    CfDisposePtr(inBlock);
}

std::int32_t GetPtrSize(const void* inBlock)
{
    return CfGetPtrSize(inBlock);
}

std::int32_t AllocateString(const char* inUTF8, CfSDKString* outString)
{
    return Serve([&] {
        if (inUTF8 == nullptr || outString == nullptr)
            return kSuiteErrBadParameter;
        SDKString::Allocate(std::string_view(inUTF8), *outString);
        return std::int32_t{0};
    });
}

std::int32_t AllocateStringUTF16(const ImpUTF16Char* inText, CfSDKString* outString)
{
    return Serve([&] {
        if (inText == nullptr || outString == nullptr)
            return kSuiteErrBadParameter;
        // The store keeps UTF-8 whichever entry allocated the text, so GetString can also read a
        // string made here.
        SDKString::Allocate(UTF16String(inText), *outString);
        return std::int32_t{0};
    });
}

/// Copies inText with its terminator into the caller's buffer, or reports the size that it needs.
template <class Char>
std::int32_t CopyOut(const std::basic_string<Char>& inText, Char* outBuffer, std::uint32_t inBufferUnits,
                     std::uint32_t* outUnits)
{
    // Counted in units of Char, terminator included: "abc" needs 4. A buffer of 3 gets
    // kSuiteErrBufferTooSmall with 4 in outUnits, and nothing is copied.
    const std::size_t needed = inText.size() + 1;
    if (needed > UINT32_MAX)
        return kSuiteErrInternal;
    // Written before the buffer is checked, so a first call with a null buffer learns the size for
    // a second call.
    if (outUnits)
        *outUnits = static_cast<std::uint32_t>(needed);
    if (outBuffer == nullptr || inBufferUnits < needed)
        return kSuiteErrBufferTooSmall;
    std::memcpy(outBuffer, inText.c_str(), needed * sizeof(Char));
    return 0;
}

std::int32_t GetString(const CfSDKString* inString, char* outBuffer, std::uint32_t inBufferSize, std::uint32_t* outSize)
{
    return Serve([&] {
        if (inString == nullptr)
            return kSuiteErrBadParameter;
        // Find returns its own copy, so the store's lock is no longer held while the caller's
        // buffer is filled.
        const std::optional<std::string> text = SDKString::Find(inString);
        if (!text)
            return kSuiteErrNotFound;
        return CopyOut(*text, outBuffer, inBufferSize, outSize);
    });
}

std::int32_t GetStringUTF16(const CfSDKString* inString, ImpUTF16Char* outBuffer, std::uint32_t inBufferUnits,
                            std::uint32_t* outUnits)
{
    return Serve([&] {
        if (inString == nullptr)
            return kSuiteErrBadParameter;
        const std::optional<std::string> text = SDKString::Find(inString);
        if (!text)
            return kSuiteErrNotFound;
        // The size is that of the converted text, not of the stored one: a single é takes 3 units
        // with its terminator in GetString but 2 here.
        return CopyOut(noxcore::utility::UTF8to16(*text), outBuffer, inBufferUnits, outUnits);
    });
}

std::int32_t DisposeString(const CfSDKString* inString)
{
    return Serve([&] {
        if (inString == nullptr)
            return kSuiteErrBadParameter;
        if (!SDKString::Find(inString))
            return kSuiteErrNotFound; // nothing to release, and nothing is done
        // Deallocate zeroes the record it is given, and the plug-in's is const. The plug-in's own
        // record therefore keeps its old key, which finds nothing from now on.
        CfSDKString copy = *inString;
        SDKString::Deallocate(copy);
        return std::int32_t{0};
    });
}

// The utility table stays writable: the host installs its importable-file filter in it at start-up.
PluginUtilityFuncs sUtilityFuncs{
    .newPtr = &NewPtr,
    .disposePtr = &DisposePtr,
    .getPtrSize = &GetPtrSize,
    .allocateSDKString = &AllocateString,
    .allocateSDKStringUTF16 = &AllocateStringUTF16,
    .getSDKString = &GetString,
    .getSDKStringUTF16 = &GetStringUTF16,
    .disposeSDKString = &DisposeString,
    .importableFileFilter = nullptr,
};

// utilityFuncCount is right only while every member of PluginUtilityFuncs is one pointer in size.
PluginSuiteRecord sSuiteRecord{
    .recordVersion = kPluginSuiteRecordVersion,
    .recordSize = sizeof(PluginSuiteRecord),
    .acquireSuite = &AcquireSuite,
    .releaseSuite = &ReleaseSuite,
    .utilityFuncCount = sizeof(PluginUtilityFuncs) / sizeof(void*),
    .utilityFuncs = &sUtilityFuncs,
};
} // namespace

PluginSuiteRecord* GetPluginSuitePtr()
{
    return &sSuiteRecord;
}

namespace PollenetSupport
{
noxcore::Result Initialize()
{
    // Relaxed order is enough because the count publishes no other data.
    sInitializeCount.fetch_add(1, std::memory_order_relaxed);
    return noxcore::kResultSuccess;
}

noxcore::Result Shutdown()
{
    sInitializeCount.fetch_sub(1, std::memory_order_relaxed);
    return noxcore::kResultSuccess;
}

noxcore::Result RegisterSuite(const std::string& inName, std::int32_t inVersion, const void* inFunctions)
{
    if (inName.empty() || inFunctions == nullptr)
        return noxcore::kResultInvalidArgument;
    // The subscript below creates an entry with a count of 0 for a new key; for a known one only
    // the pointer changes, and plug-ins that acquired earlier keep the old pointer.
    SuiteRegistry& suites = Suites();
    std::lock_guard lock(suites.mMutex);
    // Acquisitions outstanding on an earlier table stay counted: they are released under the same name.
    suites.mSuites[{inName, inVersion}].mFunctions = inFunctions;
    return noxcore::kResultSuccess;
}

std::int32_t GetSuiteAcquireCount(const std::string& inName, std::int32_t inVersion)
{
    SuiteRegistry& suites = Suites();
    std::lock_guard lock(suites.mMutex);
    // A suite that was never registered and one that nobody holds both answer 0.
    const auto found = suites.mSuites.find({inName, inVersion});
    return found == suites.mSuites.end() ? 0 : found->second.mAcquired;
}
} // namespace PollenetSupport
} // namespace ML
