#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "engine/framework/Application.h"
#include "engine/io/FileArchive.h"
#include "tests/support/TempHome.h"

namespace KX2Test {

// An application that holds nothing but the archive it is given.
class ArchiveApplication : public KX2::Application {
public:
    explicit ArchiveApplication(const boost::shared_ptr<KX2::FileArchive>& archive)
        : KX2::Application("manifest.xml")
    {
        m_FileArchive = archive;
    }
};

inline void InstallApplicationArchive(const boost::shared_ptr<KX2::FileArchive>& archive)
{
    KX2::Application::SetInstance(archive ? boost::shared_ptr<KX2::Application>(new ArchiveApplication(archive))
                                          : boost::shared_ptr<KX2::Application>());
}

// Runs each test in a fresh folder that becomes the working directory, with
// no application archive and the current archive type back at "file".
class DataFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_Previous = std::filesystem::current_path();
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Unique per run: several checkouts may run these tests at once.
        m_Folder = std::filesystem::temp_directory_path() /
                   ("kx2io-" + std::string(info->test_suite_name()) + "-" + info->name() + "-" +
                    std::to_string(std::random_device{}()));
        std::filesystem::remove_all(m_Folder);
        std::filesystem::create_directories(m_Folder);
        std::filesystem::current_path(m_Folder);
        // Saved data goes below the scratch folder, never to the real home.
        const char* dataHome = std::getenv("XDG_DATA_HOME");
        m_HadDataHome = dataHome != nullptr;
        m_PreviousDataHome = m_HadDataHome ? dataHome : "";
        ::setenv("XDG_DATA_HOME", (m_Folder / "xdg").c_str(), 1);
    }

    void TearDown() override
    {
        InstallApplicationArchive(boost::shared_ptr<KX2::FileArchive>());
        if (m_HadDataHome) {
            ::setenv("XDG_DATA_HOME", m_PreviousDataHome.c_str(), 1);
        } else {
            ::unsetenv("XDG_DATA_HOME");
        }
        std::filesystem::current_path(m_Previous);
        std::filesystem::remove_all(m_Folder);
    }

    static void WriteFile(const std::string& name, const std::string& bytes)
    {
        std::filesystem::path path(name);
        if (path.has_parent_path()) {
            std::filesystem::create_directories(path.parent_path());
        }
        std::ofstream(name, std::ios::binary) << bytes;
    }

    static std::string ReadFile(const std::string& name) { return TempHome::ReadFile(name); }

    // Runs the data tool (tools/kxdata); true when it succeeded.
    static bool RunTool(const std::string& arguments)
    {
        std::string command = std::string("'") + KXDATA_TOOL + "' " + arguments;
        return std::system(command.c_str()) == 0;
    }

    // Packs the folder into a zip archive with the tool and installs it as
    // the application's archive.
    static boost::shared_ptr<KX2::FileArchive> InstallArchive(const std::string& folder,
                                                              const std::string& archiveName)
    {
        EXPECT_TRUE(RunTool("zip '" + folder + "' '" + archiveName + "'"));
        boost::shared_ptr<KX2::FileArchive> archive(new KX2::FileArchive(archiveName, KX2::ARCHIVE_ZIP));
        InstallApplicationArchive(archive);
        return archive;
    }

    std::filesystem::path m_Previous;
    std::filesystem::path m_Folder;
    bool m_HadDataHome = false;
    std::string m_PreviousDataHome;
};

inline std::string BufferText(const KX2::MemoryBuffer_t<unsigned char>& buffer)
{
    return std::string(reinterpret_cast<const char*>(buffer.GetData()), static_cast<size_t>(buffer.GetSize()));
}

}  // namespace KX2Test
