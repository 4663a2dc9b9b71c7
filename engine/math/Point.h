#pragma once

namespace KX2 {

// A 2D point or vector; the float form is the engine's position type.
template <typename T>
struct Point_t {
    T x{};
    T y{};

    constexpr Point_t() = default;
    constexpr Point_t(T px, T py) : x(px), y(py) {}
};

}  // namespace KX2
