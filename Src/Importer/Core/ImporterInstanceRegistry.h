#pragma once
// The process-wide registry of open importer instances, which the idle sweep reads. An instance is in it exactly
// while its plug-in file is registered with the open-file manager. Entries hold the instance weakly.
//
// Lock order: an instance's mutex may be held when these are called; the registry's mutex is taken last and
// nothing is called while it is held.
#include "ML/Inc/Importer/ImporterInstance.h"

namespace ML::InstanceRegistry
{
/// Inserting an instance that is present already keeps the existing entry.
void Insert(const ImporterInstance* inInstance, const ZEP::WeakRef<ImporterInstance>& inWeakInstance);
void Erase(const ImporterInstance* inInstance);
/// Reads the sweep settings the first time it is called in the process.
void ReadSweepSettingsOnce();
} // namespace ML::InstanceRegistry
