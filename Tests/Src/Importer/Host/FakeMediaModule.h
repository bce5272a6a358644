#pragma once
// A media module that answers from its fields, for tests of the registries that only read a module's answers.
#include "ML/Inc/Importer/ImporterModule.h"

#include <atomic>
#include <stdexcept>
#include <utility>

namespace TestSupport
{
class FakeMediaModule final : public ZEP::Object<FakeMediaModule, ML::IMediaModule>
{
public:
    FakeMediaModule(std::int32_t inPriority, ML::FileDescList inFileTypes)
        : mPriority(inPriority), mFileTypes(std::move(inFileTypes))
    {
    }

    UTF16String GetMatchName() const override { return mMatchName; }
    UTF16String GetDisplayName() const override { return mDisplayName; }
    void GetSupportedFileTypes(ML::FileDescList& outFileTypes) const override
    {
        ++mFileTypeReads;
        if (mThrowOnFileTypes)
            throw std::runtime_error("file types unavailable");
        outFileTypes = mFileTypes;
    }
    void GetSupportedInstanceStrings(std::vector<UTF16String>&) const override {}
    std::int32_t GetPriority() const override { return mPriority; }
    bool CheckPriority(std::int32_t inPriority) const override { return inPriority == mPriority; }
    std::uint32_t GetImporterID() const override { return mImporterID; }
    bool HasSetup() const override { return false; }
    bool CanValidatePrefs() const override { return false; }
    bool IsNoFile() const override { return mNoFile; }
    bool MatchesImporterID(const UTF16String& inText) const override
    {
        return !inText.empty() && inText == mInstanceText;
    }

    std::int32_t mPriority;
    ML::FileDescList mFileTypes;
    UTF16String mDisplayName = u"Fake";
    UTF16String mMatchName = u"Fake";
    std::uint32_t mImporterID = 0;
    /// The text that MatchesImporterID accepts.
    UTF16String mInstanceText;
    bool mNoFile = false;
    bool mThrowOnFileTypes = false;
    mutable std::atomic<int> mFileTypeReads{0};
};

inline ML::FileDesc MakeFileDesc(std::uint32_t inFileType, const UTF16String& inFilter, std::uint32_t inFlags = 0,
                                 const UTF16String& inName = u"Type")
{
    ML::FileDesc desc;
    desc.mFileType = inFileType;
    desc.mDisplayName = inName;
    desc.mExtensionFilter = inFilter;
    desc.mFlags = inFlags;
    return desc;
}
} // namespace TestSupport
