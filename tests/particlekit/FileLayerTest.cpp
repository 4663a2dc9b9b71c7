/*
 * Unit tests pin down the contracts of the file layer. They cover how memory files clamp and grow,
 * the window a CInFile opens onto a parent file, opening by name through the shared open settings,
 * stdio seeks, the archive readers' short-read errors and string length prefixes, the adaptors
 * that forward to a user stream, and the shared log's line format. Each test builds its own file
 * objects. The CFile and log tests change shared singletons and set them back before they return.
 * Both tests that write to disk use one temporary directory, made once per process.
 */
#include "particlekit/Archive.h"
#include "particlekit/BitmapFile.h"
#include "particlekit/CountedString.h"
#include "particlekit/EmberFileIO.h"
#include "particlekit/Exception.h"
#include "particlekit/File.h"
#include "particlekit/InFile.h"
#include "particlekit/Log.h"
#include "particlekit/MemoryFile.h"
#include "particlekit/StdioFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <sys/stat.h>
#include <fstream>
#include <string>
#include <vector>

using namespace Engine;

namespace {

// Runs f and returns the message of any CException it throws, or a fixed marker if it returns
// normally. This lets error checks compare plain strings. Exceptions of other types pass through.
std::string ThrownMessage(const std::function<void()>& f)
{
    try {
        f();
    } catch (const CException& e) {
        return e.GetMessage();
    }
    return "(nothing thrown)";
}

std::string TempDir()
{
    // The static is initialised once, so every call returns the same directory. mkdtemp fills in
    // the XXXXXX of the writable pattern array.
    static const std::string dir = [] {
        char pattern[] = "/tmp/particlekit-XXXXXX";
        return std::string(mkdtemp(pattern));
    }();
    return dir;
}

}  // namespace

TEST(MemoryFile, ReadsStopAtTheEnd)
{
    const char bytes[6] = {1, 2, 3, 4, 5, 6};
    CMemoryFile file(bytes, 6);
    char buf[10];
    // Origin 0 counts from the start. Position 4 leaves two of the six bytes, so a ten-byte read
    // returns 2 and the next one returns 0.
    file.Seek(4, 0);
    EXPECT_EQ(file.Read(buf, 10), 2);
    EXPECT_EQ(file.Read(buf, 10), 0);
    // Origin 1 moves from the current position, 6 + 3 = 9, and the position is not held at the
    // size. A read from there returns 0.
    EXPECT_EQ(file.Seek(3, 1), 9);
    EXPECT_EQ(file.Read(buf, 10), 0);
    // With origin 2 and an offset of 99, the reported position is 6, the size.
    EXPECT_EQ(file.Seek(99, 2), 6);
    EXPECT_EQ(file.Seek(-3, 0), -3);
    EXPECT_EQ(file.Read(buf, 10), 0);  // never before the start either
    EXPECT_EQ(file.Write(bytes, 1), 0);  // not its bytes to grow
}

// A default-constructed memory file owns its buffer. One byte makes the capacity 128. For 300
// bytes, doubling from 128 gives 256, still too small, then 512. Rewriting byte 0 later leaves the
// size at 300, because the size follows the furthest byte written.
TEST(MemoryFile, OwnedBufferGrowsByDoubling)
{
    CMemoryFile one;
    EXPECT_EQ(one.Write("x", 1), 1);
    EXPECT_EQ(one.GetCapacity(), 128);
    CMemoryFile big;
    std::vector<char> data(300, 'a');
    EXPECT_EQ(big.Write(data.data(), 300), 300);
    EXPECT_EQ(big.GetCapacity(), 512);
    EXPECT_EQ(big.GetSize(), 300);
    big.Seek(0, 0);
    EXPECT_EQ(big.Write("b", 1), 1);
    EXPECT_EQ(big.GetSize(), 300);
}

TEST(InFile, WindowClampsSeeksAndReads)
{
    const char bytes[10] = {};
    CMemoryFile parent(bytes, 10);
    parent.Seek(7, 0);
    // The window is opened while the parent stands at 7. The checks below show it still starts at
    // position 0 and spans 10 bytes.
    CInFile window(&parent);
    EXPECT_EQ(window.Tell(), 0);
    // An absolute seek past the window is clamped to its size, 10.
    window.Seek(20, 0);
    EXPECT_EQ(window.Tell(), 10);
    window.Seek(8, 0);
    char buf[5];
    // Reads stop at the window's end: from position 8, only 2 of the 5 requested bytes come back.
    EXPECT_EQ(window.Read(buf, 5), 2);
    // A relative seek before the start is clamped to 0.
    window.Seek(-50, 1);
    EXPECT_EQ(window.Tell(), 0);
    window.Seek(3, 0);
    EXPECT_EQ(window.GetSize(), 10);
    EXPECT_EQ(window.Tell(), 3);  // GetSize leaves the position
}

TEST(InFile, RefusesAParentReportingAnInvalidSize)
{
    // The stub parent reports a size of -5. Building a window over it throws, and the message
    // compares that size with -1.
    struct Broken : CAbstractFile {
        int Read(void*, int) override { return 0; }
        int Write(const void*, int) override { return 0; }
        int Seek(int, int) override { return 0; }
        int Tell() override { return 0; }
        int GetSize() override { return -5; }
    } broken;
    EXPECT_EQ(ThrownMessage([&] { CInFile window(&broken); }), "CInFile : Requested size is invalid (-5 < -1)");
}

// Backslashes in the name must reach the subdirectory made with forward slashes. The file opens
// for reading only, so Write returns 0. A missing name makes Open return false.
TEST(CFile, OpensByNameWithBackslashesAndHonoursTheEnabledFlag)
{
    const std::string dir = TempDir();
    mkdir((dir + "/sub").c_str(), 0700);
    std::ofstream(dir + "/sub/a.bin", std::ios::binary) << "hello";
    CFile file;
    ASSERT_TRUE(file.Open((dir + "\\sub\\a.bin").c_str()));
    EXPECT_EQ(file.GetSize(), 5);
    char buf[8] = {};
    EXPECT_EQ(file.Read(buf, 8), 5);
    EXPECT_STREQ(buf, "hello");
    EXPECT_EQ(file.Write("x", 1), 0);
    EXPECT_FALSE(file.Open((dir + "/missing").c_str()));

    // The shared settings outlive this test, so each change is undone right after its check.
    // Leaving enabled false would make every later Open fail.
    SFileOpenSettings::Shared().enabled = false;
    EXPECT_FALSE(file.Open((dir + "/sub/a.bin").c_str()));
    SFileOpenSettings::Shared().enabled = true;

    // A relative name is looked up under the shared rootFolder.
    SFileOpenSettings::Shared().rootFolder = dir;
    EXPECT_TRUE(file.Open("sub/a.bin"));
    SFileOpenSettings::Shared().rootFolder.clear();
}

TEST(StdioFile, SeekReturnsZeroOnSuccess)
{
    FILE* stream = std::tmpfile();
    CStdioFile file(stream);
    EXPECT_EQ(file.Write("abcdef", 6), 6);
    // Here Seek returns 0 for success, as fseek does, not the new position that CMemoryFile::Seek
    // returns. GetSize must then leave the position at 2.
    EXPECT_EQ(file.Seek(2, 0), 0);
    EXPECT_EQ(file.GetSize(), 6);
    EXPECT_EQ(file.Tell(), 2);
    std::fclose(stream);
}

TEST(Archive, ShortReadsThrowWithTheCounts)
{
    const unsigned char bytes[] = {0x78, 0x56, 0x34, 0x12, 0xAA, 0xBB};
    CMemoryFile file(bytes, sizeof bytes);
    // The fields are little-endian: 78 56 34 12 reads as 0x12345678. The second read finds only
    // two bytes left, and the error names both counts.
    EXPECT_EQ(ReadU32(file), 0x12345678u);
    EXPECT_EQ(ThrownMessage([&] { ReadU32(file); }), "Archive serialization error: Cannot read 4 bytes, 2 readed");
    // A zero-sized file over the same bytes makes even a one-byte read fail, with 0 bytes read.
    CMemoryFile empty(bytes, 0);
    EXPECT_EQ(ThrownMessage([&] { ReadBool8(empty); }), "Archive serialization error: Cannot read 1 bytes, 0 readed");
}

TEST(Archive, StringLengthForms)
{
    struct Case {
        std::vector<unsigned char> bytes;
        std::string text;  // or the error
    };
    // A first byte below 0xFF is the length. 0xFF leads to a 16-bit little-endian length. A 16-bit
    // 0xFFFF leads to a 32-bit length, and the fifth case shows 0xFFFE does the same. Each error
    // names the length wanted and the bytes actually read.
    const Case cases[] = {
        {{0}, ""},
        {{3, 'a', 'b', 'c'}, "abc"},
        {{0xFF, 3, 0, 'x', 'y', 'z'}, "xyz"},
        {{0xFF, 0xFF, 0xFF, 2, 0, 0, 0, 'h', 'i'}, "hi"},
        {{0xFF, 0xFE, 0xFF, 1, 0, 0, 0, 'q'}, "q"},
        {{5, 'a', 'b'}, "Archive serialization error: Cannot read 5 bytes, 2 readed"},
        {{0xFF, 3}, "Archive serialization error: Cannot read 2 bytes, 1 readed"},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, "Archive serialization error: Cannot read 2147483647 bytes, 0 readed"},
    };
    for (const Case& c : cases) {
        CMemoryFile file(c.bytes.data(), int(c.bytes.size()));
        // Starting from "old" shows that a successful read replaces the old text, even with an
        // empty string.
        CCountedString s("old");
        std::string got;
        try {
            s.Read(file);
            got = s.c_str();
            // The reader must consume exactly the encoded bytes, no more and no less.
            EXPECT_EQ(file.Tell(), int(c.bytes.size()));
        } catch (const CException& e) {
            got = e.GetMessage();
        }
        EXPECT_EQ(got, c.text);
    }
}

TEST(Adaptors, ForwardToTheirFiles)
{
    struct Stream : EmberParticles::IEmberFileIO {
        CMemoryFile mem{"0123456789", 10};
        int Read(void* d, int n) override { return mem.Read(d, n); }
        int Write(const void*, int) override { return 0; }
        int Seek(int o, int origin) override { return mem.Seek(o, origin); }
        int Tell() override { return mem.Tell(); }
    } stream;
    EmberParticles::CEmberFileIO file(&stream);
    file.Skip(4);
    // GetSize must leave the position after the skip at 4, so the read below still gets '4', the
    // fifth byte.
    EXPECT_EQ(file.GetSize(), 10);
    EmberParticles::CBitmapFile bitmap(&file);
    char c = 0;
    EXPECT_EQ(bitmap.Read(&c, 1), 1);
    EXPECT_EQ(c, '4');
    EXPECT_EQ(bitmap.Write(&c, 1), 0);
    // 5 is the 4 skipped plus the 1 read. The refused write does not move the position.
    EXPECT_EQ(bitmap.Tell(), 5);
}

TEST(Log, WritesPrefixedLinesOnlyWhenConfigured)
{
    const std::string path = TempDir() + "/kit.log";
    // The log is not configured yet, so this line must not reach the file.
    CLog::Shared().Printf("dropped %d", 1);
    CLog::Shared().Configure(path.c_str(), 4, true);
    CLog::Shared().SetIndent(1);
    // The newline in the format splits the output into two lines. Each line gets the same
    // 11-character prefix starting with '[', then four spaces of indent before its text, so
    // "first" gives 11 + 9 = 20 characters.
    CLog::Shared().Printf("first\nsecond %s", "line");
    // Configuring again with no path leaves the shared log unconfigured for later tests, before
    // the file is read back.
    CLog::Shared().Configure(nullptr, 0, false);
    std::ifstream in(path);
    std::string line1, line2;
    std::getline(in, line1);
    std::getline(in, line2);
    ASSERT_EQ(line1.size(), 20u);
    EXPECT_EQ(line1.substr(11), "    first");
    EXPECT_EQ(line2.substr(11), "    second line");
    EXPECT_EQ(line1[0], '[');
}
