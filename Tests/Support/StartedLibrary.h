#pragma once
// The library started once for a suite of tests, in a home folder of its own that goes when the suite ends.
//
//     static void SetUpTestSuite() { sLibrary.Start("trim-ffmpeg-home"); }
//     static void TearDownTestSuite() { sLibrary.Stop(); }
//     static inline TestSupport::StartedLibrary sLibrary;
#include "IntakeHub/IntakeHub.h"
#include "Support/Environment.h"
#include "Support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace TestSupport
{
class StartedLibrary
{
public:
    /// Makes the home, points INTAKEHUB_HOME at it and starts the library; a failed start fails the suite.
    void Start(const std::string& inHomeName)
    {
        mHome = std::make_unique<ScratchFolder>(inHomeName);
        mEarlierHome = GetEnvironment(kHomeVariable);
        SetEnvironment(kHomeVariable, mHome->Path().string());
        ASSERT_EQ(IntakeHub::Initialize(), 0);
    }

    /// Shuts the library down, gives INTAKEHUB_HOME back its earlier value and removes the home.
    void Stop()
    {
        IntakeHub::Shutdown();
        if (mEarlierHome)
            SetEnvironment(kHomeVariable, *mEarlierHome);
        else
            ClearEnvironment(kHomeVariable);
        mHome.reset();
    }

private:
    static constexpr const char* kHomeVariable = "INTAKEHUB_HOME";
    std::unique_ptr<ScratchFolder> mHome;
    std::optional<std::string> mEarlierHome;
};
} // namespace TestSupport
