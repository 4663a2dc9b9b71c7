#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "engine/core/ObjectFactory.h"
#include "engine/framework/AnimTree.h"
#include "engine/framework/Application.h"
#include "engine/framework/GameWindow.h"
#include "engine/io/FileArchive.h"
#include "engine/io/ResourceManager.h"
#include "engine/script/LuaState.h"
#include "engine/script/LuaTableRef.h"
#include "engine/sound/SoundManager.h"
#include "engine/sound/SoundNode.h"
#include "platform/fmod3/FMOD3.h"
#include "platform/fmod3/FMOD3Layer.h"
#include "tests/support/TempHome.h"
#include "tools/soundwriter/SoundWriter.h"

namespace KX2Test {

// `frames` frames of one value on every channel.
inline SoundWriter::Pcm ConstantPcm(int16_t value, size_t frames, int frequency = 44100, int channels = 1) {
    SoundWriter::Pcm pcm;
    pcm.channels = channels;
    pcm.frequency = frequency;
    pcm.samples.assign(frames * static_cast<size_t>(channels), value);
    return pcm;
}

// An application with a Lua state, the object factory with the resource
// kinds and the sound node, and the resource manager the test makes.
class SoundApplication : public KX2::Application {
public:
    SoundApplication() : Application("manifest.xml") {
        m_LuaState = boost::make_shared<KX2::LuaState>();
        m_LuaState->GetGlobal("kxr").AssignNewTable();
        CreateObjectFactory();
    }
    void SetResourceManager(const boost::shared_ptr<KX2::ResourceManager>& manager) { m_ResourceManager = manager; }
    void SetSoundManager(const boost::shared_ptr<KX2::SoundManager>& manager) { m_SoundManager = manager; }
    void SetGameWindow(const boost::shared_ptr<KX2::GameWindow>& window) { m_GameWindow = window; }
    void SetAnimTree(const boost::shared_ptr<KX2::AnimTree>& tree) { m_AnimTree = tree; }
    // Data files of another kind than plain files, as a manifest's archive makes them.
    void UseArchive(int32_t type) {
        m_FileArchive.reset(new KX2::FileArchive("", KX2::ArchiveType(type)));
        KX2::FileArchive::SetArchiveType(KX2::ArchiveType(type));
    }
};

// A fresh working folder for the data, the sound system started without a
// device (the mix is pulled by the test), and an installed application.
class SoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_Previous = std::filesystem::current_path();
        std::filesystem::current_path(m_Home.Path());
        m_App = boost::make_shared<SoundApplication>();
        KX2::Application::SetInstance(m_App);
        StartSound(FMOD3Layer::Output::Manual);
    }

    void TearDown() override {
        if (m_Resources) m_Resources->StopThread();
        m_Resources.reset();
        m_App->SetResourceManager(nullptr);
        m_App->SetSoundManager(nullptr);
        m_App->SetGameWindow(nullptr);
        m_Manager.reset();
        KX2::Application::SetInstance(boost::shared_ptr<KX2::Application>());
        m_App.reset();
        FSOUND_Close();
        FMOD3Layer::SetOptions({});
        FMOD3Layer::SetLogSink(nullptr);
        std::filesystem::current_path(m_Previous);
    }

    // A new sound manager on the given output; the old one goes first.
    void StartSound(FMOD3Layer::Output output) {
        m_App->SetSoundManager(nullptr);
        m_Manager.reset();
        FMOD3Layer::SetOptions({output});
        m_Manager = boost::make_shared<KX2::SoundManager>(m_App->GetLuaState());
        m_App->SetSoundManager(m_Manager);
    }

    static void WriteWav(const std::string& name, const SoundWriter::Pcm& pcm, int bits = 16) {
        const std::filesystem::path path(name);
        if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
        const std::vector<uint8_t> bytes = SoundWriter::EncodeWav(pcm, bits);
        std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
    }

    static void WriteText(const std::string& name, const std::string& text) {
        const std::filesystem::path path(name);
        if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
        std::ofstream(name, std::ios::binary) << text;
    }

    // Resource sections from their XML; sounds load on demand.
    void UseResources(const std::string& sections) {
        m_Sections = sections;
        WriteText("resources.xml", "<?xml version=\"1.0\"?>\n<root><Vector id=\"Sections\">" + sections +
                                       "</Vector></root>\n");
        m_Resources = boost::make_shared<KX2::ResourceManager>();
        m_Resources->AddResourceList("resources.xml");
        m_Resources->ReloadResources();
        m_App->SetResourceManager(m_Resources);
    }

    // Sounds of one constant level in the section "fx", so the mix shows
    // what plays: "chime" 1200 ms at 10000, "hum" 100 ms at 1000.
    void UseLevelSounds() {
        WriteWav("sounds/chime.wav", ConstantPcm(10000, 52920));
        WriteWav("sounds/hum.wav", ConstantPcm(1000, 4410));
        UseResources("<Section name=\"fx\"><Sound id=\"chime\" file=\"sounds/chime.wav\"/>"
                     "<Sound id=\"hum\" file=\"sounds/hum.wav\"/></Section>");
    }

    // A sound system with nothing playing and the same resources loaded anew.
    void RestartSound() {
        StartSound(FMOD3Layer::Output::Manual);
        if (m_Resources) m_Resources->StopThread();
        UseResources(m_Sections);
    }

    // Interleaved stereo frames, as the device would pull them.
    static std::vector<int16_t> Mix(int frames) {
        std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
        FMOD3Layer::Mix(out.data(), frames);
        return out;
    }

    static FMOD3Layer::ChannelState State(int channel) {
        FMOD3Layer::ChannelState state;
        EXPECT_TRUE(FMOD3Layer::GetChannelState(channel, state)) << "channel " << channel;
        return state;
    }

    static bool IsPlaying(int channel) {
        FMOD3Layer::ChannelState state;
        return FMOD3Layer::GetChannelState(channel, state) && state.playing;
    }

    TempHome m_Home;
    std::filesystem::path m_Previous;
    boost::shared_ptr<SoundApplication> m_App;
    boost::shared_ptr<KX2::SoundManager> m_Manager;
    boost::shared_ptr<KX2::ResourceManager> m_Resources;
    std::string m_Sections;
};

}  // namespace KX2Test
