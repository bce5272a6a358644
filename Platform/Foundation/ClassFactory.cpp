#include "Foundation/ClassFactory.h"

#include <map>
#include <mutex>
#include <utility>

namespace ZEP
{
namespace
{
std::mutex sClassesMutex;
std::map<Guid, ClassRegistration> sClasses; // guarded by sClassesMutex
} // namespace

ClassCategories ZEPGetClassCategories()
{
    return {};
}

void ClassFactory::RegisterZEPClass(const Guid& inClassID, const char* inIDName, const char* inClassName,
                                    ClassCategoriesFunction inCategories, CreateClassInstanceFunction inCreate)
{
    ClassRegistration registration{inClassID, inIDName ? inIDName : "", inClassName ? inClassName : "",
                                   std::move(inCategories), std::move(inCreate)};
    ClassRegistration replaced;
    std::lock_guard lock(sClassesMutex);
    replaced = std::exchange(sClasses[inClassID], std::move(registration));
}

std::optional<ClassRegistration> ClassFactory::FindClass(const Guid& inClassID)
{
    std::lock_guard lock(sClassesMutex);
    const auto found = sClasses.find(inClassID);
    if (found == sClasses.end())
        return std::nullopt;
    return found->second;
}

InterfaceRef<ZEPUnknown> CreateClassInstanceRef(const Guid& inClassID)
{
    std::optional<ClassRegistration> registration = ClassFactory::FindClass(inClassID);
    InterfaceRef<ZEPUnknown> instance;
    if (registration && registration->create)
        registration->create(instance);
    return instance;
}
} // namespace ZEP
