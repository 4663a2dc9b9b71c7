/*
 * Supplies the module's C-linkage entry: a new OpenGL renderer on the heap that the caller owns.
 */
#include "engine/graphics/RendererOpenGL.h"
#include "engine/graphics/RendererOpenGLModule.h"

KX2::Renderer* kx2_CreateRendererOpenGL(const boost::shared_ptr<KX2::ImageManager>& imageManager,
                                        const boost::shared_ptr<KX2::GameWindow>& gameWindow) {
    return new KX2::RendererOpenGL(imageManager, gameWindow);
}
