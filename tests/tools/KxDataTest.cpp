/*
 * Drives the data tool through RunTool in a test data folder. It scrambles and unscrambles a file,
 * checks that bad commands are refused, and packs a folder into a zip archive that the engine's
 * FileArchive reads back.
 */
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "engine/io/FileArchive.h"
#include "engine/io/ScrambleBuffer.h"
#include "tests/io/IoTestSupport.h"

using namespace KX2;

namespace {

class KxDataTest : public KX2Test::DataFolderTest {};

}  // namespace

TEST_F(KxDataTest, ScrambleWritesTheBangFormAndUnscrambleRestoresIt)
{
    // Holds UTF-8, a control byte and 0xFF, so the round trip must keep every byte value, not just
    // plain text.
    const std::string text = "<root>\xC3\xA9 data \x01\xFF</root>";
    WriteFile("a.xml", text);
    ASSERT_TRUE(RunTool("scramble a.xml"));
    std::string scrambled = ReadFile("a.xml.!");
    ASSERT_EQ(scrambled.size(), text.size());
    EXPECT_NE(scrambled, text);
    // Running the engine's ScrambleBuffer over the tool's output gives the original back, so
    // applying it twice is the identity here.
    ScrambleBuffer(reinterpret_cast<unsigned char*>(&scrambled[0]), scrambled.size());
    EXPECT_EQ(scrambled, text) << "the tool uses the engine's own scrambler";

    // Removing the source lets the check below show that unscramble recreated a.xml from the .!
    // file.
    std::filesystem::remove("a.xml");
    ASSERT_TRUE(RunTool("unscramble a.xml.!"));
    EXPECT_EQ(ReadFile("a.xml"), text);
}

TEST_F(KxDataTest, RefusesBadArguments)
{
    WriteFile("plain.txt", "x");
    // Each call must fail: unscrambling a plain file, scrambling a missing one, an unknown
    // command, and zipping a missing folder.
    EXPECT_FALSE(RunTool("unscramble plain.txt 2>/dev/null"));
    EXPECT_FALSE(RunTool("scramble missing.txt 2>/dev/null"));
    EXPECT_FALSE(RunTool("frobnicate 2>/dev/null"));
    EXPECT_FALSE(RunTool("zip missing-folder out.zip 2>/dev/null"));
}

TEST_F(KxDataTest, ZipPacksAFolderWithRelativeNames)
{
    WriteFile("data/Images/bg.png", "png");
    WriteFile("data/scripts/main.lua", "print('hi')");
    WriteFile("data/empty.txt", "");
    ASSERT_TRUE(RunTool("zip data"));  // default name data.dat
    FileArchive archive("data.dat", ARCHIVE_ZIP);
    std::vector<std::string> names;
    for (bool more = archive.GoToFirstFile(); more; more = archive.GoToNextFile()) {
        names.push_back(archive.GetCurrentFileInfo().fileName);
    }
    // Names are relative to the packed folder, include the empty file, and come in sorted order.
    EXPECT_EQ(names, (std::vector<std::string>{"Images/bg.png", "empty.txt", "scripts/main.lua"}));
    const std::string first = ReadFile("data.dat");
    // A second pack of the same folder under another name must give the same bytes.
    ASSERT_TRUE(RunTool("zip data again.dat"));
    EXPECT_EQ(ReadFile("again.dat"), first) << "archives are reproducible";
}
