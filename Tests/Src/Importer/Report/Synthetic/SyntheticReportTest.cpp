// The clip report of a synthetic importer, through the importer factory with the scripted plug-in "Tone" that
// opens no files: the report names the path its instance was given, and sizes no file.
#include "Src/Importer/FactoryOpen/FactoryOpenTestSupport.h"

#include "BackEnd/MediaAnalysis.h"
#include "ML/Inc/Importer/SyntheticImporter.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace FactoryOpenTests
{
namespace
{
using ::testing::ElementsAre;
using ::testing::StartsWith;

TEST_F(FactoryOpenTest, ASyntheticReportNamesItsInstancesPathAndHasNoFileSize)
{
    const UTF16String tone = noxcore::utility::FormatUnsigned(ImporterIDOf(kTone));
    const ZEP::InterfaceRef<ML::IMediaModule> module = mFactory->FindModuleByInstanceString(tone);
    MF::BinaryData settings;
    BE::DependencyMap information;
    ZEP::InterfaceRef<BE::IMediaInfo> importer;
    ASSERT_GE(
        mFactory->CreateSyntheticImporter(module, tone, u"bars and tone", {}, settings, information, importer, true),
        0);
    const ZEP::InterfaceRef<BE::IMediaAnalysis> analysis(importer);
    ASSERT_TRUE(analysis);

    std::vector<UTF16String> lines;
    ASSERT_EQ(analysis->DoAnalysis({}, lines), ML::kResultImporterSuccess);
    std::vector<std::string> narrow;
    narrow.reserve(lines.size());
    for (const UTF16String& line : lines)
        narrow.push_back(noxcore::utility::UTF16to8(line));
    EXPECT_THAT(narrow, ElementsAre("File Path: bars and tone", "Image Size: 720 x 480", StartsWith("Frame Rate: "),
                                    StartsWith("Total Duration: "), StartsWith("Pixel Aspect Ratio: ")));
}
} // namespace
} // namespace FactoryOpenTests
