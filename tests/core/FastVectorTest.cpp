#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>

#include "engine/core/FastVector.h"
#include "tests/support/ReportCapture.h"

template class KX2::fastvector<char>;

TEST(FastVector, GrowsExactlyOntoTheHeapAndLeavesTheInitialStoreAlone) {
    char store[256];
    std::memset(store, 'x', sizeof(store));
    KX2::fastvector<char> v(store, sizeof(store));
    EXPECT_EQ(v.capacity(), 256u);
    EXPECT_EQ(v.size(), 0u);
    v.resize(256, 'a');
    EXPECT_EQ(v.begin(), store);
    v.resize(512, 'b');
    EXPECT_NE(v.begin(), store);
    EXPECT_EQ(v.capacity(), 512u);
    EXPECT_EQ(std::string(v.begin(), v.end()), std::string(256, 'a') + std::string(256, 'b'));
    EXPECT_EQ(std::string(store, sizeof(store)), std::string(256, 'a'))
        << "leaving the initial store must not write bookkeeping into it";
}
