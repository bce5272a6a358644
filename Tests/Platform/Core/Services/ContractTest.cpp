/*
 * Breaks input and output contracts on purpose and checks the two effects of a violation: a report
 * to the dialog callback, then a ContractError. The fixture installs a callback that collects the
 * reports, so a test can compare the recorded expression, file and function with the exception it
 * caught. The last test checks how a function name is cut out of a compiler's full signature.
 */
#include "Core/Contract.h"
#include "Core/Localizer.h"

#include <gtest/gtest.h>

#include <vector>

using namespace noxcore::contract;

namespace
{
class ContractTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The callback captures this, so it must be removed before the fixture is destroyed;
        // TearDown does that.
        SetContractDialogCallback([this](const ContractViolation& inViolation) { mReports.push_back(inViolation); });
    }
    void TearDown() override
    {
        SetContractDialogCallback(nullptr);
        // Translations live in the shared Localizer and would otherwise change the error texts
        // seen by later tests.
        noxcore::config::Localizer::Get().ClearTranslations();
    }

    std::vector<ContractViolation> mReports;
};

namespace Sample
{
// Sits in a named namespace inside the unnamed one, so that the reported function name has
// qualifiers to check.
int CheckedIndex(int inIndex)
{
    NOX_INPUT_CONTRACT(inIndex >= 0);
    return inIndex;
}

void CheckedResult(int inResult)
{
    NOX_OUTPUT_CONTRACT(inResult == 0);
}
} // namespace Sample

TEST_F(ContractTest, AViolatedInputContractIsReportedAndThenThrown)
{
    try
    {
        Sample::CheckedIndex(-1);
        // Reached only if the contract did not throw; FAIL also leaves the test function at once.
        FAIL() << "no exception";
    }
    catch (const ContractError& inError)
    {
        EXPECT_EQ(inError.GetKind(), ContractKind::Input);
        EXPECT_STREQ(inError.what(), "An input contract violation has occurred!");
    }
    // ASSERT stops the test here if there is no report, before mReports[0] is read.
    ASSERT_EQ(mReports.size(), 1u);
    EXPECT_EQ(mReports[0].kind, ContractKind::Input);
    // The expression is the source text of the condition, and the file is reported without its
    // directories. "{anonymous}" is how GCC spells an unnamed namespace.
    EXPECT_EQ(mReports[0].expression, "inIndex >= 0");
    EXPECT_EQ(mReports[0].file, "ContractTest.cpp");
    EXPECT_EQ(mReports[0].function, "{anonymous}::Sample::CheckedIndex");
    EXPECT_GT(mReports[0].line, 0);
}

TEST_F(ContractTest, AHeldContractReportsNothing)
{
    EXPECT_EQ(Sample::CheckedIndex(3), 3);
    EXPECT_NO_THROW(Sample::CheckedResult(0));
    EXPECT_TRUE(mReports.empty());
}

TEST_F(ContractTest, TheOutputErrorIsLocalized)
{
    // The key is given without "=" and a default text. GetText then returns the translation in
    // place of the built-in message.
    noxcore::config::Localizer::Get().SetTranslation("$$$/noxcore/utility/Error/Contract/OutputContractViolation",
                                                     u"Ausgabevertrag verletzt");
    try
    {
        Sample::CheckedResult(5);
        FAIL() << "no exception";
    }
    catch (const ContractError& inError)
    {
        EXPECT_EQ(inError.GetKind(), ContractKind::Output);
        EXPECT_EQ(inError.GetText(), u"Ausgabevertrag verletzt");
    }
    ASSERT_EQ(mReports.size(), 1u);
    EXPECT_EQ(mReports[0].expression, "inResult == 0");
}

TEST_F(ContractTest, NamedChecksReportTheGivenExpressionAndFunction)
{
    const int sperr = 3;
    // The condition that is evaluated and the text that is reported are independent here: 3 == 0
    // fails, but the report carries the given strings.
    EXPECT_THROW(NOX_OUTPUT_CONTRACT_NAMED(sperr == 0, "sperr == kHVNoError", "IntakeHub::Initialize"), ContractError);
    ASSERT_EQ(mReports.size(), 1u);
    EXPECT_EQ(mReports[0].expression, "sperr == kHVNoError");
    EXPECT_EQ(mReports[0].function, "IntakeHub::Initialize");
}

TEST_F(ContractTest, TheDefaultDialogWritesOneLineOnStandardError)
{
    // Null brings back the default dialog, so this violation goes to standard error and not into
    // mReports.
    SetContractDialogCallback(nullptr);
    ::testing::internal::CaptureStderr();
    EXPECT_THROW(Sample::CheckedIndex(-2), ContractError);
    const std::string text = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(text.find("Input contract violation: inIndex >= 0"), std::string::npos) << text;
    EXPECT_NE(text.find("ContractTest.cpp:"), std::string::npos) << text;
    EXPECT_EQ(text.back(), '\n');
}

TEST(ContractFunctionNameTest, KeepsOnlyTheQualifiedName)
{
    // The cases are hard to split at the first blank or parenthesis: template arguments contain
    // blanks, a parameter may itself have parentheses, and operator() has them in its name. A
    // plain "main" has neither return type nor parameters and stays as it is.
    const struct
    {
        const char* pretty;
        const char* name;
    } cases[] = {
        {"noxcore::Result IntakeHub::Initialize()", "IntakeHub::Initialize"},
        {"void ML::ImporterInstance::QuietSynchronous(bool)", "ML::ImporterInstance::QuietSynchronous"},
        {"static ZEP::InterfaceRef<ML::IImporter> ML::SyntheticImporter::Create(const X&)",
         "ML::SyntheticImporter::Create"},
        {"std::map<int, std::pair<int, int> > Ns::Make(int (*)(int))", "Ns::Make"},
        {"bool Functor::operator()(int) const", "Functor::operator()"},
        {"main", "main"},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(QualifiedFunctionName(entry.pretty), entry.name) << entry.pretty;
}
} // namespace
