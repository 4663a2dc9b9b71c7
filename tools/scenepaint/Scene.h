#pragma once
// The pictures of the holiday scene.

#include "tools/scenepaint/Canvas.h"

namespace ScenePaint {

// The room in its evening light, opaque, 800 x 600.
Canvas PaintRoom();
// The same room lit by the fire; alpha is how far the fire's light reaches.
Canvas PaintRoomFireLight();
// What of the room lies in front of a window's view, within [x0, x1) x
// [y0, y1): transparent where the view shows, so that what falls outside
// can be drawn between the room and this.
Canvas PaintWindowFront(int x0, int y0, int x1, int y1);

// The fire's frames in a grid, row by row; each frame's flames stand on its
// bottom edge.
Canvas PaintFire(int frames, int columns, int frameWidth, int frameHeight);

// Stand-ins for a picture that is missing or cannot be read, 64 x 64.
Canvas PaintImageMissing();
Canvas PaintImageError();

// One bumper: its frames side by side, its dream, and where both sit in the
// 800 x 600 scene (top-left corners).
struct Bumper {
    std::string name;
    Canvas frames;
    Canvas dream;
    int x, y;
    int dreamX, dreamY;
};
std::vector<Bumper> PaintBumpers(int frames);

}  // namespace ScenePaint
