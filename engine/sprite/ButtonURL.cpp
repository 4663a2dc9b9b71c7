/*
 * Extends Button with an address to open and an optional image file. The address and file come
 * from property nodes ("url", "file", "frames") or from Lua descriptions ("url|URL", "file",
 * "frames"), with 4 frames when none is given. LoadImageFile builds a ResourceImage with the
 * application's renderer and takes its image only when loading reports success. ExecuteMethod
 * leaves full screen by minimizing the window, opens the address, and only then runs Button's
 * bound method, if one is set. Reset and Save cover the address but not the image.
 */
#include "engine/sprite/ButtonURL.h"

#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "engine/core/StringHelpers.h"
#include "engine/framework/Application.h"
#include "engine/framework/GameWindow.h"
#include "engine/io/PropertyNode.h"
#include "engine/io/ResourceImage.h"
#include "engine/io/ResourceManager.h"
#include "engine/script/LuaTableRef.h"
#include "engine/script/LuaVar.h"

namespace KX2 {

namespace {

const char* const PROP_URL = "url";
const char* const PROP_FILE = "file";
const char* const PROP_FRAMES = "frames";

const int32_t kDefaultFrameCount = 4;

}  // namespace

ButtonURL::ButtonURL() = default;

ButtonURL::~ButtonURL() = default;

void ButtonURL::SetProperties(PropertyNode* node) {
    // A null node is ignored entirely, so Button's properties are not read either.
    if (node == nullptr) return;
    Button::SetProperties(node);
    if (node->HasProperty(PROP_URL)) m_Url = node->GetString(PROP_URL);
    if (node->HasProperty(PROP_FILE)) {
        // The frame count comes from StringToInt on the text, or is 4 when "frames" is absent.
        const int32_t frames =
            node->HasProperty(PROP_FRAMES) ? StringToInt(node->GetString(PROP_FRAMES)) : kDefaultFrameCount;
        LoadImageFile(node->GetString(PROP_FILE), frames);
    }
}

void ButtonURL::Setup(const LuaVar& desc) {
    Button::Setup(desc);
    if (!desc.IsTable()) return;
    // When neither spelling is present, m_Url keeps its value.
    desc.QueryKey("url|URL", m_Url);
    std::string file;
    // "frames" is only read alongside "file"; frames without a file load nothing.
    if (desc.QueryKey("file", file)) {
        int frames = kDefaultFrameCount;
        desc.QueryKey("frames", frames);
        LoadImageFile(file, frames);
    }
}

void ButtonURL::Reset() {
    Button::Reset();
    // The image loaded from a file stays after Reset.
    m_Url.clear();
}

void ButtonURL::Save(LuaVar& desc) {
    Button::Save(desc);
    // Saved as "URL", which Setup also accepts.
    if (!m_Url.empty()) desc["URL"] = m_Url.c_str();
}

void ButtonURL::Save(const LuaVar& desc) const {
    LuaVar table(desc);
    const_cast<ButtonURL*>(this)->Save(table);
}

void ButtonURL::LoadImageFile(const std::string& fileName, int32_t frameCount) {
    // Without an application there is no resource manager or renderer: Load is skipped, data stays
    // null and the error is logged.
    const Application* application = Application::Instance();
    const boost::shared_ptr<ResourceManager> resources =
        application != nullptr ? application->GetResourceManager() : boost::shared_ptr<ResourceManager>();
    const boost::shared_ptr<Renderer> renderer =
        application != nullptr ? application->GetRenderer() : boost::shared_ptr<Renderer>();
    const boost::shared_ptr<ResourceImage> resource(
        new ResourceImage(fileName, renderer, std::string(), frameCount, ResourceImage::PADDING_RENDERER));
    if (resources) resource->Load(*resources);
    const boost::shared_ptr<ResourceImage> data =
        resources ? boost::dynamic_pointer_cast<ResourceImage>(resource->GetObject()) : boost::shared_ptr<ResourceImage>();
    // Success needs an error code of -1 together with an image; anything else falls through to the
    // log.
    if (resource->GetError() == -1 && data && data->GetImage()) {
        SetImage(data->GetImage());
        return;
    }
    // On failure the current picture is kept.
    KX2_LOG(LOG_ERROR, "URL Button image not loaded: %s", fileName.c_str());
}

int ButtonURL::ExecuteMethod(BaseObject* parameter) {
    const Application* application = Application::Instance();
    const boost::shared_ptr<GameWindow> window =
        application != nullptr ? application->GetGameWindow() : boost::shared_ptr<GameWindow>();
    // Only a full-screen window is minimized, before the platform gets the address.
    if (window && window->IsFullscreen()) window->SetMinimizedTo(true);
    Platform::OpenAddress(m_Url);
    // With no bound method, Button::ExecuteMethod is skipped and 0 is returned.
    return GetMethod() != nullptr ? Button::ExecuteMethod(parameter) : 0;
}

}  // namespace KX2
