// The translation between plug-in error numbers and library results. Expected values are the numbers as plug-ins
// and applications know them, written out here rather than taken from the library's own names.
#include "ML/Inc/Importer/ImporterResults.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace
{
using ML::ImporterResultTranslation;

constexpr std::int32_t R(std::uint32_t inBits)
{
    return static_cast<std::int32_t>(inBits);
}

struct ToResultCase
{
    std::int32_t mPluginError;
    std::int32_t mResult;
};

// Every plug-in number with a meaning of its own, and the numbers around them that have none.
constexpr ToResultCase kToResultCases[] = {
    {0, 0},
    {1, R(0xA0070065)},
    {2, R(0xA0070066)},
    {3, R(0xA0070077)},
    {4, R(0xA00F0006)},
    {5, R(0xA0070068)},
    {6, R(0xA0070069)},
    {7, R(0xA007006A)},
    {8, R(0xA007006B)},
    {9, R(0xA007006C)},
    {10, R(0xA007006D)},
    {11, R(0xA007006E)},
    {12, R(0x20070002)},
    {13, R(0xA007006F)},
    {14, R(0xA0070070)},
    {15, R(0xA0070071)},
    {16, R(0xA0070068)},
    {17, R(0x20070003)},
    {18, R(0x20070004)},
    {19, R(0xA0070079)},
    {20, R(0xA0070068)},
    {21, R(0xA0070068)},
    {22, R(0xA0070068)},
    {23, R(0xA0070074)},
    {24, R(0xA0070068)},
    {25, R(0xA0070078)},
    {26, R(0xA007007A)},
    {27, R(0xA0070010)},
    {28, R(0xA0070075)},
    {29, R(0xA007007F)},
    {30, R(0xA0070080)},
    {31, R(0xA0070081)},
    {32, R(0xA0070082)},
    {33, R(0xA0070083)},
    {34, R(0xA0070084)},
    {35, R(0xA0070085)},
    {36, R(0xA0070086)},
    {37, R(0xA0070087)},
    {38, R(0xA0070068)},
    {299, R(0xA0070068)},
    {300, R(0xA00F0007)},
    {301, R(0xA0070068)},
    {400, R(0xA0070068)},
    {-1, R(0xA0070068)},
    {std::numeric_limits<std::int32_t>::min(), R(0xA0070068)},
    {std::numeric_limits<std::int32_t>::max(), R(0xA0070068)},
};

TEST(ImporterResultsTest, PluginErrorsTranslateToLibraryResults)
{
    for (const ToResultCase& test : kToResultCases)
        EXPECT_EQ(ImporterResultTranslation::ImporterErrorToZEPResult(test.mPluginError), test.mResult)
            << "plug-in error " << test.mPluginError;
}

struct FromResultCase
{
    std::int32_t mResult;
    std::int32_t mPluginError;
};

constexpr FromResultCase kFromResultCases[] = {
    {0, 0},
    {R(0x20070002), 12},
    {R(0x20070003), 17},
    {R(0x20070004), 18},
    {R(0xA0070010), 27},
    {R(0xA0070065), 1},
    {R(0xA0070066), 2},
    {R(0xA0070068), 5},
    {R(0xA0070069), 6},
    {R(0xA007006A), 7},
    {R(0xA007006B), 8},
    {R(0xA007006C), 9},
    {R(0xA007006D), 10},
    {R(0xA007006E), 11},
    {R(0xA007006F), 13},
    {R(0xA0070070), 14},
    {R(0xA0070071), 15},
    {R(0xA0070074), 23},
    {R(0xA0070075), 28},
    {R(0xA0070078), 25},
    {R(0xA0070079), 19},
    {R(0xA007007A), 26},
    {R(0xA00F0006), 4},
    {R(0xA00F0007), 300},
    // Results with no plug-in number of their own come back as the plug-in's "other" error.
    {R(0xA0070064), 5},
    {R(0xA0070073), 5},
    {R(0xA0070077), 5},
    {R(0xA007007F), 5},
    {R(0xA0070087), 5},
    {R(0xA0070011), 5},
    {R(0xA007007B), 5},
    {R(0x20070000), 5},
    {R(0x20070001), 5},
    {R(0xA00F0001), 5},
    {R(0xA00A0001), 5},
    {1, 5},
    {-1, 5},
};

TEST(ImporterResultsTest, LibraryResultsTranslateBackToPluginErrors)
{
    for (const FromResultCase& test : kFromResultCases)
        EXPECT_EQ(ImporterResultTranslation::ImporterErrorFromZEPResult(test.mResult), test.mPluginError)
            << std::hex << "result 0x" << static_cast<std::uint32_t>(test.mResult);
}

TEST(ImporterResultsTest, NumbersWithoutWayBackDoNotSurviveTheRoundTrip)
{
    // "Unsupported" and 29 to 37 reach the application as results but return to a plug-in as "other".
    for (const std::int32_t pluginError : {3, 29, 30, 31, 32, 33, 34, 35, 36, 37})
        EXPECT_EQ(ImporterResultTranslation::ImporterErrorFromZEPResult(
                      ImporterResultTranslation::ImporterErrorToZEPResult(pluginError)),
                  5)
            << "plug-in error " << pluginError;
    for (const std::int32_t pluginError : {0, 1, 2, 4, 6, 12, 17, 18, 19, 27, 28, 300})
        EXPECT_EQ(ImporterResultTranslation::ImporterErrorFromZEPResult(
                      ImporterResultTranslation::ImporterErrorToZEPResult(pluginError)),
                  pluginError)
            << "plug-in error " << pluginError;
}

TEST(ImporterResultsTest, AsynchronousAnswersAreReadInTheirOwnTermsFirst)
{
    const ToResultCase cases[] = {
        {0, 0},
        {1, R(0xA0070077)},
        {2, R(0xA0070068)},
        {3, R(0xA0070075)},
        // Not an asynchronous answer of its own: read as the plug-in number 4.
        {4, R(0xA00F0006)},
        {27, R(0xA0070010)},
        {-1, R(0xA0070068)},
    };
    for (const ToResultCase& test : cases)
        EXPECT_EQ(ImporterResultTranslation::AsyncImporterErrorToZEPResult(test.mPluginError), test.mResult)
            << "asynchronous answer " << test.mPluginError;
}
} // namespace
