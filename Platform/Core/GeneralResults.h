#pragma once
// General failures of the platform layer (the 0xA00Fxxxx family). Library-specific families live with their
// libraries; every name here is the one spelling of its number.
#include "Core/Result.h"

namespace noxcore
{
constexpr Result kResultBusy = MakeResult(0xA00F0001);          // busy, or superseded by a newer request
constexpr Result kResultFileNotFound = MakeResult(0xA00F0003);  // nothing exists at the path
constexpr Result kResultOutOfMemory = MakeResult(0xA00F0006);   //
constexpr Result kResultCancelled = MakeResult(0xA00F0007);     // cancelled or stopped by the caller
constexpr Result kResultChangedOnDisk = MakeResult(0xA00F0009); // changed on disk, or cannot quiet now
constexpr Result kResultMoveFailed = MakeResult(0xA00F000A);    // a rename or move did not take place
constexpr Result kResultQuietTimedOut = MakeResult(0xA00F000B); //
constexpr Result kResultNotOffered = MakeResult(0xA00F000C);    // an operation that the object does not offer

constexpr Result kResultInvalidArgument = MakeResult(0xA00F0010);
constexpr Result kResultFileOpenFailed = MakeResult(0xA00F0011);
constexpr Result kResultFileReadFailed = MakeResult(0xA00F0012);
constexpr Result kResultFileWriteFailed = MakeResult(0xA00F0013);
constexpr Result kResultFileNotOpen = MakeResult(0xA00F0014);
constexpr Result kResultFileAccessDenied = MakeResult(0xA00F0015);
constexpr Result kResultFileAlreadyExists = MakeResult(0xA00F0016);
constexpr Result kResultFileCopyOntoItself = MakeResult(0xA00F0017);
constexpr Result kResultFileDeleteFailed = MakeResult(0xA00F0018);
// the path holds a device, a pipe, a socket or a folder, which a copy writes beside and renames over: refused
constexpr Result kResultFileNotReplaceable = MakeResult(0xA00F0019);
constexpr Result kResultRegistryValueNotFound = MakeResult(0xA00F0020);
constexpr Result kResultRegistryTypeMismatch = MakeResult(0xA00F0021);
constexpr Result kResultRegistryWriteFailed = MakeResult(0xA00F0022);
constexpr Result kResultConsoleUnknownCommand = MakeResult(0xA00F0030);
constexpr Result kResultConsoleCommandFailed = MakeResult(0xA00F0031);
} // namespace noxcore
