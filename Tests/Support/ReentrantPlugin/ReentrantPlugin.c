/* At initialisation this plug-in calls the host's IntakeHub::Initialize, which it finds among the symbols of the
 * process: the nested start-up happens on the thread, and under the lock, of the start-up that loads the plug-in.
 * It answers 0 to initialisation, so that the host never caches it and initialises it on every first load. */
#include "Plugin/ImporterPlugin.h"

#include <dlfcn.h>

/* The mangled name of int IntakeHub::Initialize(). */
#define kHostInitializeSymbol "_ZN9IntakeHub10InitializeEv"

typedef int (*HostInitializeFunc)(void);

IMP_DECLARE_IMPORTER_ID(0x52454E54) /* 'RENT' */

static int32_t sNestedStartUps = 0;

/* How many times the plug-in started the host. */
IMP_EXPORT int32_t ReentrantPluginNestedStartUps(void)
{
    return sNestedStartUps;
}

IMP_ENTRY_POINT xImportEntry(int32_t inSelector, ImporterCallRecord* inRecord, void* inParam1, void* inParam2)
{
    (void)inRecord;
    (void)inParam1;
    (void)inParam2;
    switch (inSelector)
    {
    case kImpSelInit:
    {
        HostInitializeFunc initialize = (HostInitializeFunc)dlsym(RTLD_DEFAULT, kHostInitializeSymbol);
        if (!initialize)
            return kImpErrOther;
        initialize();
        ++sNestedStartUps;
        return kImpErrNone;
    }
    case kImpSelShutdown:
        return kImpErrNone;
    case kImpSelProbeVersion8:
        return kImpSupportsVersion8;
    case kImpSelFileTypeByIndex:
        return kImpNoMoreFileTypes;
    case kImpSelSubtypeNameList:
        return kImpErrNone;
    default:
        return kImpErrUnsupported;
    }
}
