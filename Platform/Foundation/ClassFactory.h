#pragma once
// The class factory: classes that an application creates by class ID, without linking to the library that makes them.
//
//     ZEP::ClassFactory::RegisterZEPClass(kImporterFactoryClassID, "kImporterFactoryClassID", "ML::ImporterFactory",
//                                         ZEP::ZEPGetClassCategories, CreateImporterFactoryClassInstance);
//     ZEP::InterfaceRef<IImporterFactory> factory =
//     ZEP::CreateClassInstanceRef<IImporterFactory>(kImporterFactoryClassID);
#include "Core/Export.h"
#include "Foundation/Object.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ZEP
{
using ClassCategories = std::vector<Guid>;
using ClassCategoriesFunction = std::function<ClassCategories()>;
/// Puts a new reference to an instance into outInstance. It may throw; the exception goes to the creator.
using CreateClassInstanceFunction = std::function<void(InterfaceRef<ZEPUnknown>& outInstance)>;

/// The default class-category function: a class in no category.
NOX_PLATFORM_API ClassCategories ZEPGetClassCategories();

struct ClassRegistration
{
    Guid classID;
    std::string idName;
    std::string className;
    ClassCategoriesFunction categories;
    CreateClassInstanceFunction create;
};

/// Process-wide; any thread may register and create. Registrations last for the process.
class NOX_PLATFORM_API ClassFactory
{
public:
    /// Registers a class under its ID; a second registration of the same ID replaces the first.
    static void RegisterZEPClass(const Guid& inClassID, const char* inIDName, const char* inClassName,
                                 ClassCategoriesFunction inCategories, CreateClassInstanceFunction inCreate);

    static std::optional<ClassRegistration> FindClass(const Guid& inClassID);
};

/// A new instance of the class, made by its create function (called without any lock of the factory, so that it
/// may create other classes); empty when no class of that ID is registered.
NOX_PLATFORM_API InterfaceRef<ZEPUnknown> CreateClassInstanceRef(const Guid& inClassID);

/// The same instance under the interface T; empty when the class is not registered or does not offer T.
template <class T>
InterfaceRef<T> CreateClassInstanceRef(const Guid& inClassID)
{
    return InterfaceRef<T>(CreateClassInstanceRef(inClassID));
}
} // namespace ZEP
