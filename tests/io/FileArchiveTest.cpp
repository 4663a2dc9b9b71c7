/*
 * Tests ScrambleBuffer, the ArchiveType flags, and FileArchive loading named files from the data
 * folder, from a zip installed as the application's archive, and in scrambled ".!" form. Loads go
 * through the static FileArchive::LoadFile. It picks disk or zip from the type flags or, for
 * ARCHIVE_USE_CURRENT, from the process-wide current type, which SetArchiveType changes only while
 * an archive is installed. The DataFolderTest base supplies the folder, WriteFile, RunTool and
 * InstallArchive. The helpers here turn a buffer into text and find header fields in a zip so that
 * damaged copies can be made.
 */
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/io/FileArchive.h"
#include "engine/io/FileSystem.h"
#include "engine/io/ScrambleBuffer.h"
#include "tests/io/IoTestSupport.h"
#include "tests/support/ReportCapture.h"

using namespace KX2;
using KX2Test::BufferText;

namespace {

std::string Scrambled(std::string bytes)
{
    ScrambleBuffer(reinterpret_cast<unsigned char*>(&bytes[0]), bytes.size());
    return bytes;
}

class FileArchiveTest : public KX2Test::DataFolderTest {
protected:
    // Converts the buffer to text even when the load fails, and returns LoadFile's result.
    static bool Load(const std::string& name, ArchiveType type, std::string& text)
    {
        MemoryBuffer_t<unsigned char> buffer;
        bool loaded = FileArchive::LoadFile(name, buffer, type);
        text = BufferText(buffer);
        return loaded;
    }

    // Offset of the first entry's data, and of its sizes in the local and
    // central headers, in a zip written by the tool.
    static void EntryOffsets(const std::string& zip, size_t& data, size_t& localSizes, size_t& centralSizes)
    {
        // Reads a little-endian 16-bit field.
        auto u16 = [&zip](size_t at) {
            return static_cast<size_t>(static_cast<unsigned char>(zip[at]) |
                                       static_cast<unsigned char>(zip[at + 1]) << 8);
        };
        localSizes = 18;
        // For example, a 5-byte name with no extra field puts the data at 30 + 5 + 0 = 35.
        data = 30 + u16(26) + u16(28);
        centralSizes = zip.find("PK\x01\x02") + 20;
    }
};

}  // namespace

TEST(ScrambleBufferTest, GoldenBytesForTheFormatSeed)
{
    // Frozen: ".!" files written by any version must read back.
    std::vector<unsigned char> bytes(300, 0);
    // Scrambling 300 zero bytes must give exactly these first 16 bytes, and bytes 256 to 299 must
    // equal bytes 0 to 43.
    ScrambleBuffer(bytes.data(), bytes.size());
    const unsigned char golden[16] = {0x43, 0x1D, 0x1C, 0x5F, 0x11, 0x3D, 0x61, 0x34,
                                      0x70, 0x66, 0x16, 0x4D, 0x78, 0x5E, 0x57, 0x47};
    EXPECT_EQ(std::memcmp(bytes.data(), golden, sizeof golden), 0);
    for (size_t i = 0; i < 44; ++i) {
        EXPECT_EQ(bytes[256 + i], bytes[i]) << "the keystream repeats every 256 bytes";
    }
}

TEST(ScrambleBufferTest, IsItsOwnInverseAndKeepsTheHighBit)
{
    std::vector<unsigned char> original(700);
    for (size_t i = 0; i < original.size(); ++i) {
        // i * 37 + 11, cut to a byte, gives varied values with the high bit both set and clear.
        original[i] = static_cast<unsigned char>(i * 37 + 11);
    }
    std::vector<unsigned char> bytes = original;
    ScrambleBuffer(bytes.data(), bytes.size());
    EXPECT_NE(bytes, original);
    for (size_t i = 0; i < bytes.size(); ++i) {
        // The high bit of every byte is left unchanged.
        ASSERT_EQ(bytes[i] & 0x80, original[i] & 0x80) << i;
    }
    ScrambleBuffer(bytes.data(), bytes.size());
    EXPECT_EQ(bytes, original);
}

// Four threads scramble at once; if the table were built differently in any of them, its row would
// differ from the first.
TEST(ScrambleBufferTest, BuildsItsTableOnceAcrossThreads)
{
    std::vector<std::vector<unsigned char>> results(4, std::vector<unsigned char>(256, 0));
    std::vector<std::thread> threads;
    for (auto& result : results) {
        threads.emplace_back([&result] { ScrambleBuffer(result.data(), result.size()); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const auto& result : results) {
        EXPECT_EQ(result, results[0]);
    }
}

TEST(ArchiveTypeTest, NamesMapToFlags)
{
    // "encrypt" adds 4 and "zip" adds 2, so encryptzip is 6. Names are case-sensitive, and "ZIP"
    // gives the same 0 as "file".
    EXPECT_EQ(ArchiveType::FromName("file").GetValue(), 0);
    EXPECT_EQ(ArchiveType::FromName("zip").GetValue(), 2);
    EXPECT_EQ(ArchiveType::FromName("encryptfile").GetValue(), 4);
    EXPECT_EQ(ArchiveType::FromName("encryptzip").GetValue(), 6);
    EXPECT_EQ(ArchiveType::FromName("ZIP").GetValue(), 0);
    EXPECT_TRUE(ArchiveType(6).IsSet(ARCHIVE_ZIP));
    EXPECT_FALSE(ArchiveType(4).IsSet(ARCHIVE_ZIP));
}

TEST_F(FileArchiveTest, PlainFilesAreFoundByNormalisedNameThenIgnoringCase)
{
    WriteFile("images/bg.png", "png bytes");
    WriteFile("Data/Mixed.TXT", "mixed");
    const struct {
        const char* name;
        int32_t type;
        const char* expected;
    } cases[] = {{"images\\bg.png", ARCHIVE_FILE, "png bytes"},
                 {"./images//bg.png", ARCHIVE_FILE, "png bytes"},
                 {"images/bg.png", ARCHIVE_USE_CURRENT, "png bytes"},
                 {"IMAGES/BG.PNG", ARCHIVE_FILE, "png bytes"},
                 {"data/mixed.txt", ARCHIVE_FILE, "mixed"}};
    // Backslashes, "./" and doubled slashes are normalised, and a case mismatch is resolved by a
    // case-insensitive search. ARCHIVE_USE_CURRENT uses the current type, which is the plain file
    // type by default here.
    for (const auto& c : cases) {
        std::string text;
        EXPECT_TRUE(Load(c.name, c.type, text)) << c.name;
        EXPECT_EQ(text, c.expected) << c.name;
    }
}

TEST_F(FileArchiveTest, ScrambledFilesAreReadFromTheirBangForm)
{
    // On disk the scrambled file carries a trailing ".!". ARCHIVE_ENCRYPTED adds the suffix and
    // unscrambles; the plain type looks for x.xml, which does not exist.
    WriteFile("properties/x.xml.!", Scrambled("<root/>"));
    std::string text;
    EXPECT_TRUE(Load("properties/x.xml", ARCHIVE_ENCRYPTED, text));
    EXPECT_EQ(text, "<root/>");
    EXPECT_FALSE(Load("properties/x.xml", ARCHIVE_FILE, text));
}

TEST_F(FileArchiveTest, FailuresLeaveTheBufferAsItWas)
{
    WriteFile("empty.txt", "");
    WriteFile("kept.txt", "kept");
    MemoryBuffer_t<unsigned char> buffer;
    ASSERT_TRUE(FileArchive::LoadFile("kept.txt", buffer, ARCHIVE_FILE));
    EXPECT_FALSE(FileArchive::LoadFile("empty.txt", buffer, ARCHIVE_FILE));
    EXPECT_FALSE(FileArchive::LoadFile("missing.txt", buffer, ARCHIVE_FILE));
    EXPECT_EQ(BufferText(buffer), "kept");
}

TEST_F(FileArchiveTest, NamesLeavingTheDataFolderAreRefused)
{
    WriteFile("inside.txt", "inside");
    // The program's own absolute names, in the saved-data folder, still load.
    const std::string saved = GetSavedDataDirectory() + "/saved.txt";
    WriteFile(saved, "saved");
    std::string text;
    EXPECT_TRUE(Load(saved, ARCHIVE_FILE, text));
    EXPECT_EQ(text, "saved");
    // Refused: parent steps with either separator, a system path, the data folder's own absolute
    // path, and a step out of the saved-data folder. Each is refused with exactly one
    // ERROR_DETECTED report.
    const std::string refused[] = {"../inside.txt", "a/../../inside.txt", "..\\inside.txt", "/etc/hostname",
                                   (m_Folder / "inside.txt").string(), GetSavedDataDirectory() + "/../x.txt"};
    for (const std::string& name : refused) {
        KX2Test::ExpectReports reports;
        EXPECT_FALSE(Load(name, ARCHIVE_FILE, text)) << name;
        EXPECT_EQ(reports.CountOf("ERROR_DETECTED"), 1u) << name;
    }
}

TEST_F(FileArchiveTest, ZipLoadsIgnoreCaseAndNeverFallBackToDisk)
{
    WriteFile("src/Images/BG.png", "zipped png");
    WriteFile("src/props/x.xml.!", Scrambled("<root/>"));
    WriteFile("src/empty.txt", "");
    WriteFile("ondisk.txt", "disk only");
    // Packs src into data.dat and installs it as the application's archive; ondisk.txt exists only
    // on disk.
    InstallArchive("src", "data.dat");

    std::string text;
    EXPECT_TRUE(Load("images/bg.png", ARCHIVE_ZIP, text));
    EXPECT_EQ(text, "zipped png");
    // The scrambled entry is looked up as "props/x.xml.!" and unscrambled.
    EXPECT_TRUE(Load("props\\x.xml", ARCHIVE_ZIP | ARCHIVE_ENCRYPTED, text));
    EXPECT_EQ(text, "<root/>");
    EXPECT_FALSE(Load("ondisk.txt", ARCHIVE_ZIP, text));

    MemoryBuffer_t<unsigned char> buffer;
    EXPECT_TRUE(FileArchive::LoadFile("empty.txt", buffer, ARCHIVE_ZIP)) << "an empty entry is an empty file";
    EXPECT_EQ(buffer.GetSize(), 0);
    // Installing an archive leaves the current type at ARCHIVE_FILE.
    EXPECT_EQ(FileArchive::GetArchiveType(), ArchiveType(ARCHIVE_FILE));
}

TEST_F(FileArchiveTest, ZipLoadWithoutAnArchiveIsReported)
{
    std::string text;
    KX2Test::ExpectReports reports;
    EXPECT_FALSE(Load("a.txt", ARCHIVE_ZIP, text));
    // The failure is reported with the expression that checks for an installed archive.
    EXPECT_EQ(reports.CountOf("Application::Instance()->GetFileArchive()"), 1u);
}

TEST_F(FileArchiveTest, DamagedOrShortEntriesFail)
{
    std::string content;
    for (int i = 0; i < 2000; ++i) {
        content += "line " + std::to_string(i) + "\n";
    }
    WriteFile("src/a.txt", content);
    ASSERT_TRUE(RunTool("zip src good.zip"));
    const std::string good = ReadFile("good.zip");
    size_t data = 0, localSizes = 0, centralSizes = 0;
    EntryOffsets(good, data, localSizes, centralSizes);

    // Writes the size, little-endian, into the uncompressed-size field of both the local and the
    // central header.
    auto withSize = [&](uint32_t size) {
        std::string zip = good;
        for (size_t at : {localSizes + 4, centralSizes + 4}) {
            for (int b = 0; b < 4; ++b) {
                zip[at + b] = static_cast<char>((size >> (8 * b)) & 0xFF);
            }
        }
        return zip;
    };
    std::string flipped = good;
    // Changes one byte of the compressed data.
    flipped[data + 40] = static_cast<char>(flipped[data + 40] ^ 0x55);
    std::string badCrc = good;
    // Flips the low CRC bit in the local header (offset 14) and in the central header (4 bytes
    // before its sizes), so both headers agree and only the data check can fail.
    for (size_t at : {size_t(14), centralSizes - 4}) {
        badCrc[at] = static_cast<char>(badCrc[at] ^ 0x01);
    }
    const struct {
        const char* what;
        std::string zip;
    } cases[] = {{"corrupted data", flipped},
                 {"bad CRC", badCrc},
                 {"size larger than the data", withSize(static_cast<uint32_t>(content.size() + 100))},
                 {"size beyond any deflate ratio", withSize(0x7FFFFFF0u)},
                 {"truncated archive", good.substr(0, data + 100)}};
    for (const auto& c : cases) {
        WriteFile("data.dat", c.zip);
        // A fresh archive for each case, so each load opens that case's damaged file.
        boost::shared_ptr<FileArchive> archive(new FileArchive("data.dat", ARCHIVE_ZIP));
        KX2Test::InstallApplicationArchive(archive);
        MemoryBuffer_t<unsigned char> buffer;
        EXPECT_FALSE(FileArchive::LoadFile("a.txt", buffer, ARCHIVE_ZIP)) << c.what;
        // On failure the buffer is left empty.
        EXPECT_EQ(buffer.GetSize(), 0) << c.what;
    }
    // The undamaged zip still loads, so each case above fails from its damage alone.
    WriteFile("data.dat", good);
    KX2Test::InstallApplicationArchive(boost::shared_ptr<FileArchive>(new FileArchive("data.dat", ARCHIVE_ZIP)));
    std::string text;
    EXPECT_TRUE(Load("a.txt", ARCHIVE_ZIP, text));
    EXPECT_EQ(text, content);
}

TEST_F(FileArchiveTest, ConstructorTakesDataDatWithoutReportingItsType)
{
    WriteFile("src/x.txt", "x");
    ASSERT_TRUE(RunTool("zip src data.dat"));
    // An empty name selects data.dat. The constructor neither opens the archive nor changes the
    // process-wide type.
    FileArchive archive("", ARCHIVE_FILE);
    EXPECT_EQ(archive.GetArchiveName(), "data.dat");
    EXPECT_FALSE(archive.IsArchiveOpen());
    EXPECT_EQ(FileArchive::GetArchiveType(), ArchiveType(ARCHIVE_FILE));

    // Walks the single entry x.txt (1 byte); LocateFile ignores case, and after reading the one
    // byte the entry is at its end.
    ASSERT_TRUE(archive.GoToFirstFile());
    EXPECT_EQ(archive.GetCurrentFileInfo().fileName, "x.txt");
    EXPECT_EQ(archive.GetCurrentFileInfo().uncompressedSize, 1u);
    EXPECT_FALSE(archive.GoToNextFile());
    EXPECT_TRUE(archive.LocateFile("X.TXT"));
    EXPECT_TRUE(archive.OpenCurrentFile());
    EXPECT_EQ(archive.ReadByte(), 'x');
    EXPECT_TRUE(archive.IsEndOfFile());
    EXPECT_TRUE(archive.CloseCurrentFile());
}

TEST_F(FileArchiveTest, CurrentTypeChangesOnlyWithAnInstalledArchive)
{
    {
        KX2Test::ExpectReports reports;
        // With no archive installed, the ZIP request is reported and ignored, and USE_CURRENT as a
        // target is reported as well, once each.
        FileArchive::SetArchiveType(ARCHIVE_ZIP);
        FileArchive::SetArchiveType(ARCHIVE_USE_CURRENT);
        EXPECT_EQ(reports.CountOf("Application::Instance()->GetFileArchive() || archiveType == ARCHIVE_FILE"), 1u);
        EXPECT_EQ(reports.CountOf("!archiveType.IsSet(ARCHIVE_USE_CURRENT)"), 1u);
        EXPECT_EQ(FileArchive::GetArchiveType(), ArchiveType(ARCHIVE_FILE));
    }
    WriteFile("src/a.txt", "from zip");
    InstallArchive("src", "data.dat");
    // With an archive installed the change takes effect, so a USE_CURRENT load reads from the zip.
    FileArchive::SetArchiveType(ARCHIVE_ZIP);
    std::string text;
    EXPECT_TRUE(Load("a.txt", ARCHIVE_USE_CURRENT, text));
    EXPECT_EQ(text, "from zip");
}

TEST_F(FileArchiveTest, ZipLoadsFromTwoThreadsTakeTurns)
{
    std::vector<std::string> contents;
    for (int i = 0; i < 8; ++i) {
        // Each file has its own letter and its own length (5000 to 5700), so any mix-up between
        // files shows.
        contents.push_back(std::string(5000 + i * 100, static_cast<char>('a' + i)));
        WriteFile("src/f" + std::to_string(i) + ".txt", contents.back());
    }
    InstallArchive("src", "data.dat");
    std::vector<int> failures(2, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                // i = (round + 3t) % 8 keeps the two threads on different files; at round 5,
                // thread 0 reads f5 and thread 1 reads f0.
                int i = (round + t * 3) % 8;
                MemoryBuffer_t<unsigned char> buffer;
                if (!FileArchive::LoadFile("f" + std::to_string(i) + ".txt", buffer, ARCHIVE_ZIP) ||
                    BufferText(buffer) != contents[i]) {
                    // Each thread counts only into its own element, so the threads share no
                    // counter.
                    ++failures[t];
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures, (std::vector<int>{0, 0}));
}

TEST(MakeArchiveFileNameTest, AppendsTheBangOnlyForScrambledTypes)
{
    // The ".!" suffix is added only when the encrypted bit is set; ZIP alone and USE_CURRENT with
    // the default current type leave the name as it is.
    EXPECT_EQ(MakeArchiveFileName("a.xml", ARCHIVE_ENCRYPTED | ARCHIVE_ZIP), "a.xml.!");
    EXPECT_EQ(MakeArchiveFileName("a.xml", ARCHIVE_USE_CURRENT), "a.xml");
    EXPECT_EQ(MakeArchiveFileName("a.xml", ARCHIVE_ZIP), "a.xml");
}
