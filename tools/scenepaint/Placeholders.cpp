// The pictures shown in place of a missing or broken image: loud on purpose.
#include "tools/scenepaint/Scene.h"

namespace ScenePaint {

Canvas PaintImageMissing() {
    Canvas c(64, 64);
    c.Fill(Box(0, 0, 64, 64), [](float x, float y) {
        const bool odd = (static_cast<int>(x) / 8 + static_cast<int>(y) / 8) % 2 != 0;
        return odd ? Rgb(0xff00ff) : Rgb(0x200020);
    });
    // A question mark.
    const Shape hook = Intersect(Subtract(Circle(32, 24, 13), Circle(32, 24, 6)),
                                 [](float x, float y) { return y > 28 && x < 32 ? 1.0f : -1.0f; });
    const Shape mark = Union(Union(hook, Box(29, 33, 35, 43, 1)), Circle(32, 51, 3.5f));
    c.Fill(mark, Rgb(0x000000), 2);
    c.Fill(mark, Rgb(0xffffff));
    return c;
}

Canvas PaintImageError() {
    Canvas c(64, 64, Rgb(0xc0101a));
    c.Fill(Subtract(Box(0, 0, 64, 64), Box(3, 3, 61, 61)), Rgb(0xffffff));
    c.Fill(Union(Capsule(14, 14, 50, 50, 4.5f), Capsule(50, 14, 14, 50, 4.5f)), Rgb(0xffffff));
    return c;
}

}  // namespace ScenePaint
