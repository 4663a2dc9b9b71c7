#pragma once
// The OpenGL renderer is a module of its own, "libkx2opengl.so" beside the
// program, loaded the first time a program asks for it: a program that draws
// with Direct3D never maps OpenGL, GLU, GLEW or the GL driver.

#include <boost/shared_ptr.hpp>

namespace KX2 {

class GameWindow;
class ImageManager;
class Renderer;

// The module's file name, looked for in the program's folder.
extern const char* const kRendererOpenGLModule;

// A new OpenGL renderer; null, with an error logged, when the module cannot
// be loaded. A program that links the renderer in (tests) gets it without
// loading anything.
boost::shared_ptr<Renderer> CreateRendererOpenGL(const boost::shared_ptr<ImageManager>& imageManager,
                                                 const boost::shared_ptr<GameWindow>& gameWindow);

}  // namespace KX2

// The module's entry: a renderer the caller owns.
extern "C" KX2::Renderer* kx2_CreateRendererOpenGL(const boost::shared_ptr<KX2::ImageManager>& imageManager,
                                                   const boost::shared_ptr<KX2::GameWindow>& gameWindow);
