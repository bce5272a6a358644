#pragma once
// One bounded stress run of the library in this process: for each of a few lifetimes the library is started,
// worker threads open, read, conform, draw waveforms of, write XMP into, replace, refresh and release the run's real
// files while the idle sweep is forced to run all the time and the background workers are paused and resumed; then
// every worker is stopped and the library is shut down. Every frame, sample, peak and packet that a worker reads is
// checked against the clips' truth; what disagrees is a fault.
//
// The run ends by itself after its budget of work. A watchdog aborts the process, after printing what every thread
// was doing, when the run overstays its budget by far: a deadlock fails instead of stalling.
#include "StressClips.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace StressTest
{
struct RunSettings
{
    std::string mRole;                     // "first" or "second": names the process in values and messages
    std::chrono::milliseconds mBudget{0};  // the work of all lifetimes together
    int mLifetimes = 3;                    // start-ups and shutdowns within the budget
    std::chrono::seconds mWatchdogGrace{}; // beyond the budget, before the watchdog aborts
};

/// What a run did and found.
struct RunFigures
{
    struct Worker
    {
        std::string mName;
        std::uint64_t mOperations = 0; // over every lifetime
    };
    std::vector<Worker> mWorkers;
    std::uint64_t mMostOpenFiles = 0; // the most that the open-file manager held at once
    std::uint64_t mOpenFileLimit = 0; // what it keeps to
    std::uint64_t mTolerated = 0;     // reads of a file being replaced that failed, superseded writes
    std::chrono::milliseconds mElapsed{0};
    std::vector<std::string> mFaults; // the first few, in words
    std::uint64_t mFaultCount = 0;
};

/// Runs the workload in this process; the library must be down, and INTAKEHUB_HOME set.
RunFigures RunStress(const ClipSet& inClips, const RunSettings& inSettings);

/// The look of a later process at what the run left: with the library started anew, every clip's conformed audio
/// is found complete, read back right and drawn right, and each copy takes one more packet and reads it back. The
/// faults, in words.
std::vector<std::string> CheckWhatTheRunLeft(const ClipSet& inClips);

/// The cache folder's files as a reader finds them: no temporary file of a conform is left, every conformed audio
/// file has whole blocks and a complete peak file beside it. The faults, in words; outConformed counts the files.
std::vector<std::string> CheckCacheFolder(const std::filesystem::path& inHome, std::size_t& outConformed);
} // namespace StressTest
