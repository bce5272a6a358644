#pragma once
// Makes the class factory hand out the process-wide importer factory, as the library's start-up does, for tests that
// reach the factory the way the application and the console do.
#include "Foundation/ClassFactory.h"
#include "ML/Inc/Importer/ImporterFactory.h"

namespace TestSupport
{
inline void RegisterImporterFactoryClass()
{
    ZEP::ClassFactory::RegisterZEPClass(
        ML::kImporterFactoryClassID, "kImporterFactoryClassID", "ML::ImporterFactory", ZEP::ZEPGetClassCategories,
        [](ZEP::InterfaceRef<ZEP::ZEPUnknown>& outInstance) {
            outInstance = ZEP::InterfaceRef<ZEP::ZEPUnknown>(ML::ImporterFactory::GetInstance());
        });
}
} // namespace TestSupport
