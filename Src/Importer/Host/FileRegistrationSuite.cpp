#include "Importer/Host/FileRegistrationSuite.h"

#include "BackEnd/PluginDependencyRegistry.h"
#include "Foundation/StringUtils.h"
#include "Importer/Host/SuiteEntry.h"
#include "PluginSupport/CallbackInstanceID.h"
#include "PluginSupport/PollenetSupport.h"

#include <cstring>

namespace ML
{
namespace
{
/// The registry behind a callback instance ID; empty when the ID names nothing that offers one.
ZEP::InterfaceRef<BE::IPluginDependencyRegistry> FindRegistry(std::uint32_t inInstanceID)
{
    return ZEP::InterfaceRef<BE::IPluginDependencyRegistry>(GetRefFromCallbackInstanceID(inInstanceID));
}

std::int32_t SetRegisteredValue(std::uint32_t inInstanceID, const char* inKey, const char* inValue)
{
    if (inInstanceID == 0 || inKey == nullptr || inValue == nullptr)
        return kSuiteErrBadParameter;
    return GuardSuiteEntry(kSuiteErrInternal, [&] {
        const ZEP::InterfaceRef<BE::IPluginDependencyRegistry> registry = FindRegistry(inInstanceID);
        if (!registry)
            return kSuiteErrInternal;
        registry->SetRegisteredValue(ZEP::MakeString(inKey), ZEP::StringUtils::CodePageMultiByteToUnicode16(inValue));
        return 0;
    });
}

std::int32_t GetRegisteredValue(std::uint32_t inInstanceID, const char* inKey, char* outBuffer,
                                std::uint32_t inBufferSize)
{
    if (inInstanceID == 0 || inKey == nullptr || outBuffer == nullptr || inBufferSize == 0)
        return kSuiteErrBadParameter;
    return GuardSuiteEntry(kSuiteErrInternal, [&] {
        const ZEP::InterfaceRef<BE::IPluginDependencyRegistry> registry = FindRegistry(inInstanceID);
        if (!registry)
            return kSuiteErrInternal;
        // An empty value is how the registry answers an absent key: the plug-in learns that it has none.
        const UTF16String value = registry->GetRegisteredValue(ZEP::MakeString(inKey));
        if (value.empty())
            return kSuiteErrInternal;
        const std::string text = ZEP::StringUtils::Unicode16ToCodePageMultiByte(value);
        if (value.size() >= inBufferSize || text.size() + 1 > inBufferSize)
            return kSuiteErrInternal;
        std::memcpy(outBuffer, text.c_str(), text.size() + 1);
        return 0;
    });
}

std::int32_t RemoveRegisteredValue(std::uint32_t inInstanceID, const char* inKey)
{
    if (inInstanceID == 0 || inKey == nullptr)
        return kSuiteErrBadParameter;
    return GuardSuiteEntry(kSuiteErrInternal, [&] {
        const ZEP::InterfaceRef<BE::IPluginDependencyRegistry> registry = FindRegistry(inInstanceID);
        if (!registry)
            return kSuiteErrInternal;
        registry->RemoveRegisteredValue(ZEP::MakeString(inKey));
        return 0;
    });
}

constexpr ImporterFileRegistrationSuite kFileRegistrationSuite{&SetRegisteredValue, &GetRegisteredValue,
                                                               &RemoveRegisteredValue};
} // namespace

const ImporterFileRegistrationSuite* GetFileRegistrationSuite()
{
    return &kFileRegistrationSuite;
}

noxcore::Result RegisterFileRegistrationSuite()
{
    return PollenetSupport::RegisterSuite(kImpFileRegistrationSuiteName, kImpFileRegistrationSuiteVersion,
                                          GetFileRegistrationSuite());
}
} // namespace ML
