#pragma once
// What a project manager asks of an opened file before it copies, trims or saves it. The file importer answers
// from its plug-in's capabilities. Any thread.
#include "Foundation/Object.h"

namespace ML
{
struct IMediaTrim : ZEP::ZEPUnknown
{
    ZEP_INTERFACE(IMediaTrim, ZEP::ZEPUnknown, "{33657e8f-bba6-419f-a039-e85762a7f52b}")

    virtual bool CanCalcSizes() const = 0;
    virtual bool CanTrim() const = 0;
    virtual bool CanSave() const = 0;
    virtual bool CanCopy() const = 0;
    virtual bool CanProvideFileList() const = 0;
};
} // namespace ML
