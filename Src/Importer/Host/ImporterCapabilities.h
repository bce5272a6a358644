#pragma once
// The registry values under which an importer module caches its plug-in's capability record, and the fields of
// the record that go with them.
//
// A flag is written as the plug-in left it and read back as 1 or 0; the priority is kept as its number. Some
// fields are never cached: they stay 0 after a restore until the plug-in is loaded and fills them again.
#include "Plugin/ImporterPlugin.h"

#include <array>
#include <cstdint>

namespace ML::CapabilityCache
{
constexpr const char16_t* kValueDrawType = u"ImpDrawType";
constexpr const char16_t* kValueCanAsync = u"ImpCanAsync";
constexpr const char16_t* kValueKeepLoaded = u"ImpKeepLoaded";
constexpr const char16_t* kValueHasSetup = u"ImpHasSetup";
constexpr const char16_t* kValueCanCreate = u"ImpCanCreate";
constexpr const char16_t* kValueCanSave = u"ImpCanSave";
constexpr const char16_t* kValueCanDelete = u"ImpCanDelete";
constexpr const char16_t* kValueCanCalcSizes = u"ImpCanCalcSizes";
constexpr const char16_t* kValueCanResize = u"ImpCanResize";
constexpr const char16_t* kValueAddToMenu = u"ImpAddToMenu";
constexpr const char16_t* kValueNoFile = u"ImpNoFile";
constexpr const char16_t* kValueCanDoSubsize = u"ImpCanDoSubsize";
constexpr const char16_t* kValueCanDoContinuousTime = u"ImpCanDoContinuousTime";
constexpr const char16_t* kValueCanSetupOnDoubleClick = u"ImpCanSetupOnDblClick";
constexpr const char16_t* kValuePriority = u"ImpPriority";
constexpr const char16_t* kValueCanTrim = u"ImpCanTrim";
constexpr const char16_t* kValueAvoidAudioConform = u"ImpAvoidAudioConform";
constexpr const char16_t* kValueCanCopy = u"ImpCanCopy";
constexpr const char16_t* kValueCanValidatePrefs = u"ImpCanValidatePrefs";
constexpr const char16_t* kValueAcceleratorHandler = u"ImpAcceleratorHandler";
constexpr const char16_t* kValueFileInfoVersion = u"ImpFileInfoVersion";
/// The number of chunks of the cached file-type text; the chunks are "ImpDesc0", "ImpDesc1", ...
constexpr const char16_t* kValueDescriptionChunkCount = u"ImpHasDescription";
constexpr const char16_t* kValueDescriptionChunkPrefix = u"ImpDesc";

/// How a cached field comes back from the registry.
enum class Restore : std::uint8_t
{
    AsFlag,   // 1 for a value that is not 0, else 0
    AsNumber, // the number read
    Never,    // written only
};

/// One cached number of the capability record.
struct CachedField
{
    const char16_t* mValueName = nullptr;
    std::uint32_t (*mGet)(const ImporterCapabilities& inRecord) = nullptr;
    void (*mSet)(ImporterCapabilities& ioRecord, std::uint32_t inValue) = nullptr;
    Restore mRestore = Restore::AsFlag;
};

#define INTAKEHUB_CACHED_FIELD(inValueName, inField, inRestore)                                                        \
    CachedField                                                                                                        \
    {                                                                                                                  \
        inValueName, [](const ImporterCapabilities& inRecord) -> std::uint32_t { return inRecord.inField; },           \
            [](ImporterCapabilities& ioRecord, std::uint32_t inValue) { ioRecord.inField = inValue; }, inRestore       \
    }

/// The fields written together before the file types, in the order in which they are written and read back.
constexpr std::array kEarlyFields{
    INTAKEHUB_CACHED_FIELD(kValueCanAsync, canAsync, Restore::AsFlag),
    INTAKEHUB_CACHED_FIELD(kValueKeepLoaded, keepLoaded, Restore::AsFlag),
    INTAKEHUB_CACHED_FIELD(kValueHasSetup, hasSetup, Restore::AsFlag),
    INTAKEHUB_CACHED_FIELD(kValueCanCreate, canCreate, Restore::AsFlag),
    INTAKEHUB_CACHED_FIELD(kValueCanSave, canSave, Restore::AsFlag),
    INTAKEHUB_CACHED_FIELD(kValueCanDelete, canDelete, Restore::AsFlag),
    INTAKEHUB_CACHED_FIELD(kValueCanCalcSizes, canCalcSizes, Restore::AsFlag),
    INTAKEHUB_CACHED_FIELD(kValueCanResize, canResize, Restore::AsFlag),
    INTAKEHUB_CACHED_FIELD(kValueAddToMenu, addToMenu, Restore::Never),
    INTAKEHUB_CACHED_FIELD(kValueNoFile, noFile, Restore::AsFlag),
    INTAKEHUB_CACHED_FIELD(kValueCanDoSubsize, canDoSubsize, Restore::AsFlag),
    INTAKEHUB_CACHED_FIELD(kValueCanDoContinuousTime, canDoContinuousTime, Restore::AsFlag),
    INTAKEHUB_CACHED_FIELD(kValueCanSetupOnDoubleClick, canSetupOnDoubleClick, Restore::AsFlag),
    INTAKEHUB_CACHED_FIELD(kValuePriority, priority, Restore::AsNumber),
    INTAKEHUB_CACHED_FIELD(kValueCanTrim, canTrim, Restore::AsFlag),
    INTAKEHUB_CACHED_FIELD(kValueAvoidAudioConform, avoidAudioConform, Restore::AsFlag),
};

/// Written after the file types, and read back after them.
constexpr std::array kLateFields{
    INTAKEHUB_CACHED_FIELD(kValueCanCopy, canCopy, Restore::AsFlag),
    INTAKEHUB_CACHED_FIELD(kValueCanValidatePrefs, canValidatePrefs, Restore::AsFlag),
};

#undef INTAKEHUB_CACHED_FIELD

/// The value as the record takes it back from the registry.
constexpr std::uint32_t RestoredValue(const CachedField& inField, std::uint32_t inStored)
{
    return inField.mRestore == Restore::AsNumber ? inStored : (inStored != 0 ? 1u : 0u);
}
} // namespace ML::CapabilityCache
