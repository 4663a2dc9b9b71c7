#pragma once
// The largest single allocation made while a watch lives, seen through
// AddressSanitizer's allocation hooks: the image libraries allocate with
// malloc, out of reach of operator new. Without the sanitizer nothing is seen.
#include <cstddef>

namespace KitTest {

class AllocationWatch {
public:
    AllocationWatch();
    ~AllocationWatch();
    AllocationWatch(const AllocationWatch&) = delete;
    AllocationWatch& operator=(const AllocationWatch&) = delete;

    static bool Available();
    size_t Largest() const;
};

}  // namespace KitTest
