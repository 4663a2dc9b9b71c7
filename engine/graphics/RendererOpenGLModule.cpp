#include "engine/graphics/RendererOpenGLModule.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

#include "engine/core/Log.h"
#include "engine/graphics/Renderer.h"
#include "engine/io/FileSystem.h"

// Weak: linked in, it is the renderer's own; otherwise null and the module is
// loaded.
extern "C" KX2::Renderer* kx2_CreateRendererOpenGL(const boost::shared_ptr<KX2::ImageManager>& imageManager,
                                                   const boost::shared_ptr<KX2::GameWindow>& gameWindow)
    __attribute__((weak));

namespace KX2 {

const char* const kRendererOpenGLModule = "libkx2opengl.so";

namespace {

using Factory = decltype(&kx2_CreateRendererOpenGL);

// The module stays loaded for the rest of the process: its renderers and the
// GL driver under them may live until the end.
Factory LoadFactory(std::string& error) {
    static std::mutex mutex;
    static Factory factory = nullptr;
    static std::string failure;
    std::lock_guard<std::mutex> lock(mutex);
    if (factory || !failure.empty()) {
        error = failure;
        return factory;
    }
    const std::string path = GetModuleDirectory() + "/" + kRendererOpenGLModule;
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module) factory = reinterpret_cast<Factory>(dlsym(module, "kx2_CreateRendererOpenGL"));
    if (!factory) {
        const char* why = dlerror();
        failure = path + ": " + (why ? why : "no renderer entry");
    }
    error = failure;
    return factory;
}

}  // namespace

boost::shared_ptr<Renderer> CreateRendererOpenGL(const boost::shared_ptr<ImageManager>& imageManager,
                                                 const boost::shared_ptr<GameWindow>& gameWindow) {
    Factory factory = kx2_CreateRendererOpenGL;
    std::string error;
    if (!factory) factory = LoadFactory(error);
    if (!factory) {
        KX2_LOG(LOG_ERROR, "Cannot load the OpenGL renderer: %s", error.c_str());
        return boost::shared_ptr<Renderer>();
    }
    return boost::shared_ptr<Renderer>(factory(imageManager, gameWindow));
}

}  // namespace KX2
