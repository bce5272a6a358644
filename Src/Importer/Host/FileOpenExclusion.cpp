#include "IntakeHub/FileOpenExclusion.h"

#include "Core/Gate.h"
#include "Core/RecursiveMutex.h"

#include <map>

namespace IntakeHub
{
namespace
{
// The mutex guards only the map and is never held while a thread waits for a path: waiters stand at the holder's
// gate instead.
noxcore::threads::RecursiveMutex sExclusionMutex;
std::map<UTF16String, std::shared_ptr<noxcore::threads::Gate>> sHolders; // guarded by sExclusionMutex
} // namespace

FileOpenExclusion::FileOpenExclusion(const UTF16String& inPath) : mPath(inPath)
{
    for (;;)
    {
        {
            noxcore::threads::RecursiveMutexLock lock(sExclusionMutex);
            const auto holder = sHolders.find(mPath);
            if (holder == sHolders.end())
            {
                mGate = std::make_shared<noxcore::threads::Gate>(false);
                sHolders.emplace(mPath, mGate);
                return;
            }
            mGate = holder->second;
        }
        // Every waiter passes when the holder leaves; the first one back under the mutex takes the path and the
        // others wait again, at its gate.
        mGate->PassThrough(noxcore::threads::Gate::kWaitForever);
    }
}

FileOpenExclusion::~FileOpenExclusion()
{
    noxcore::threads::RecursiveMutexLock lock(sExclusionMutex);
    const auto holder = sHolders.find(mPath);
    if (holder != sHolders.end() && holder->second == mGate)
        sHolders.erase(holder);
    mGate->Open();
}
} // namespace IntakeHub
