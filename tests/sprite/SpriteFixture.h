#pragma once

#include <png.h>

#include <filesystem>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "engine/framework/AnimTree.h"
#include "engine/graphics/Image.h"
#include "engine/graphics/ImageFrame.h"
#include "engine/io/BasicProperties.h"
#include "engine/io/DataManager.h"
#include "engine/io/PropertyNode.h"
#include "engine/io/PropertyValue.h"
#include "engine/io/ResourceManager.h"
#include "engine/sprite/Sprite.h"
#include "tests/framework/LuaNodeFixture.h"
#include "tests/support/RecordingRenderer.h"
#include "tools/imagewriter/ImageWriter.h"

namespace KX2Test {

// The managers sprites reach through the application: Lua, the object
// factory with the engine's classes, the animation tree and the strings.
class SpriteApplication : public LuaApplication {
public:
    explicit SpriteApplication(const boost::shared_ptr<KX2::LuaState>& lua) : LuaApplication(lua) {
        RegisterFactories();
        m_AnimTree = KX2::AnimTree::Create(boost::shared_ptr<KX2::LuaState>());
        m_BasicProperties = boost::make_shared<KX2::BasicProperties>();
    }
    void AddString(const std::string& id, const std::string& text) {
        KX2::PropertyValue value(id, "String", text);
        m_BasicProperties->CreateObject(&value);
    }
    void SetRenderer(const boost::shared_ptr<KX2::Renderer>& renderer) { m_Renderer = renderer; }
    void SetGameWindow(const boost::shared_ptr<KX2::GameWindow>& window) { m_GameWindow = window; }
    void SetDataManager(const boost::shared_ptr<KX2::DataManager>& data) { m_DataManager = data; }
    void SetResourceManager(const boost::shared_ptr<KX2::ResourceManager>& resources) {
        m_ResourceManager = resources;
    }
};

// Sprites with their boxes in a fresh interpreter.
class SpriteTest : public LuaNodeTest {
protected:
    void SetUp() override {
        LuaNodeTest::SetUp();
        // The class tables of the boxed sprite classes without scripts of
        // their own come with the sprite's, as in the bundled data.
        WriteScript("engine/Sprite.lua", "kxr.Sprite = {}\nkxr.Label = {}\nkxr.Dialog = {}\nkxr.Button = {}\n");
        m_App = boost::make_shared<SpriteApplication>(m_Lua);
        KX2::Application::SetInstance(m_App);
    }
    void TearDown() override {
        m_App.reset();
        m_ResourceRenderer.reset();
        LuaNodeTest::TearDown();
        // Nodes held by scripts go with the interpreter.
        m_Lua->DestroyState();
    }

    // An image of `count` frames of w x h in a row, each with the offset.
    static boost::shared_ptr<KX2::Image> MakeImage(int32_t count, int32_t w, int32_t h, float offsetX = 0.0f,
                                                   float offsetY = 0.0f) {
        const auto data = boost::make_shared<MemoryImageData>("sheet", w * count, h);
        KX2::Image::FrameList frames;
        for (int32_t i = 0; i < count; ++i) {
            frames.push_back(boost::make_shared<KX2::ImageFrame>(i * w, 0, w, h, offsetX, offsetY, data));
        }
        return boost::make_shared<KX2::Image>(frames);
    }

    // A property node of the given type with attribute values.
    static boost::shared_ptr<KX2::PropertyNode> Node(
        const std::vector<std::pair<std::string, std::string>>& values, const std::string& type = "Sprite") {
        auto node = boost::make_shared<KX2::PropertyNode>("node", type);
        for (const auto& value : values) node->AddPropertyValue(new KX2::PropertyValue(value.first, value.second, true));
        return node;
    }

    // Resources of these sections, loaded when asked for; pictures on a
    // recording renderer.
    void UseResources(const std::string& sections) {
        m_ResourceRenderer = RecordingRenderer::Create();
        KX2::RegisterRendererResourceFactories(*m_App->GetObjectFactory(), m_ResourceRenderer);
        WriteScript("resources.xml",
                    "<?xml version=\"1.0\"?>\n<root><Vector id=\"Sections\">" + sections + "</Vector></root>\n");
        const auto resources = boost::make_shared<KX2::ResourceManager>();
        resources->AddResourceList("resources.xml");
        resources->ReloadResources();
        m_App->SetResourceManager(resources);
    }
    // A w x h PNG of one colour.
    void WritePicture(const std::string& name, int32_t w, int32_t h, uint32_t argb) {
        std::vector<uint8_t> pixels;
        for (int32_t i = 0; i < w * h; ++i) {
            for (int shift : {16, 8, 0, 24}) pixels.push_back(static_cast<uint8_t>(argb >> shift));
        }
        const std::filesystem::path folder = std::filesystem::path(name).parent_path();
        if (!folder.empty()) std::filesystem::create_directories(folder);
        ImageWriter::WriteFile(name, ImageWriter::EncodePng(w, h, PNG_COLOR_TYPE_RGB_ALPHA, 8, pixels));
    }

    KX2::SmartPtr<KX2::Sprite> NewSprite(float x, float y, float w, float h) {
        return KX2::SmartPtr<KX2::Sprite>(new KX2::Sprite(x, y, w, h));
    }

    boost::shared_ptr<SpriteApplication> m_App;
    boost::shared_ptr<RecordingRenderer> m_ResourceRenderer;
};

}  // namespace KX2Test
