/*
 * Holds the latest error text, its detail and a separate warning in one process-wide object behind
 * a single mutex. Setters overwrite what was there, and getters return copies made under the lock,
 * so a caller's string is unaffected by a later set.
 */
#include "PluginSupport/SDKErrors.h"

#include <mutex>

namespace ML::SDKErrors
{
namespace
{
struct ErrorTexts
{
    std::mutex mMutex;
    UTF16String mText;    // guarded by mMutex
    UTF16String mDetail;  // guarded by mMutex
    UTF16String mWarning; // guarded by mMutex
};

/// Never destroyed: a failing write may report while the process ends.
ErrorTexts& Texts()
{
    static ErrorTexts& sTexts = *new ErrorTexts;
    return sTexts;
}
} // namespace

void SetSDKErrorString(const UTF16String& inText, const UTF16String& inDetail)
{
    ErrorTexts& texts = Texts();
    // Both texts change under one hold of the lock, so concurrent setters cannot leave one error's
    // text beside another's detail.
    const std::lock_guard lock(texts.mMutex);
    texts.mText = inText;
    texts.mDetail = inDetail;
}

UTF16String GetSDKErrorString()
{
    ErrorTexts& texts = Texts();
    const std::lock_guard lock(texts.mMutex);
    return texts.mText;
}

UTF16String GetSDKErrorDetail()
{
    ErrorTexts& texts = Texts();
    const std::lock_guard lock(texts.mMutex);
    return texts.mDetail;
}

void ClearSDKErrorString()
{
    SetSDKErrorString({}, {});
}

void SetSDKWarningString(const UTF16String& inText)
{
    ErrorTexts& texts = Texts();
    const std::lock_guard lock(texts.mMutex);
    texts.mWarning = inText;
}

UTF16String GetSDKWarningString()
{
    ErrorTexts& texts = Texts();
    const std::lock_guard lock(texts.mMutex);
    return texts.mWarning;
}
} // namespace ML::SDKErrors
