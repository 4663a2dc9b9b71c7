/*
 * Tests fastvector, a vector that starts in a store the caller supplies and moves to the heap when
 * it has to grow. The tests check that growth allocates exactly the requested capacity and that
 * the initial store keeps only what was written while it was in use. They also check that
 * shrinking only moves the end, that reallocate can insert a range during the move, and that bad
 * arguments or indexes report and leave the contents as they were.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/core/FastVector.h"
#include "tests/support/ReportCapture.h"

// Explicit instantiation compiles every member for char, including members that no test calls.
template class KX2::fastvector<char>;

namespace {

std::string Contents(const KX2::fastvector<char>& v) { return std::string(v.begin(), v.end()); }

}  // namespace

TEST(FastVector, GrowsExactlyOntoTheHeapAndLeavesTheInitialStoreAlone) {
    char store[256];
    std::memset(store, 'x', sizeof(store));
    KX2::fastvector<char> v(store, sizeof(store));
    EXPECT_EQ(v.capacity(), 256u);
    EXPECT_EQ(v.size(), 0u);
    v.resize(256, 'a');
    // Filling exactly to capacity keeps the vector in the store.
    EXPECT_EQ(v.begin(), store);
    v.resize(512, 'b');
    EXPECT_NE(v.begin(), store);
    EXPECT_EQ(v.capacity(), 512u);
    // The heap block is exactly 512, not a rounded-up size, and the old contents are carried over
    // in order.
    EXPECT_EQ(Contents(v), std::string(256, 'a') + std::string(256, 'b'));
    EXPECT_EQ(std::string(store, sizeof(store)), std::string(256, 'a'))
        << "leaving the initial store must not write bookkeeping into it";
    v.resize(1024, 'c');
    EXPECT_EQ(v.capacity(), 1024u);
    EXPECT_EQ(v[1023], 'c');
}

TEST(FastVector, ShrinkingOnlyMovesTheEnd) {
    char store[8] = {};
    KX2::fastvector<char> v(store, sizeof(store));
    v.resize(20, 'z');
    const char* heap = v.begin();
    v.resize(3, 'q');
    EXPECT_EQ(v.begin(), heap);
    EXPECT_EQ(v.capacity(), 20u);
    EXPECT_EQ(Contents(v), "zzz");
    v.resize(6, 'q');
    EXPECT_EQ(Contents(v), "zzzqqq");
}

TEST(FastVector, DestructorGivesTheHeapStoreBackAndKeepsTheCreatorsBytes) {
    char store[16];
    std::memset(store, 'x', sizeof(store));
    {
        KX2::fastvector<char> v(store, sizeof(store));
        v.resize(4, 'a');
        v.resize(64, 'b');  // LeakSanitizer fails the run if the destructor keeps this
    }
    // Only the four 'a's written before the move reached the store; its other twelve bytes are
    // still 'x'.
    EXPECT_EQ(std::string(store, sizeof(store)), "aaaa" + std::string(12, 'x'));
}

TEST(FastVector, ReallocateInsertsOnTheWay) {
    char store[4];
    KX2::fastvector<char> v(store, sizeof(store));
    v.resize(4, 'a');
    v[2] = 'b';
    v[3] = 'b';
    const char middle[] = "XYZ";
    // Grows to 10 and in the same step inserts XYZ before element 2, giving aa + XYZ + bb.
    v.reallocate(10, v.begin() + 2, middle, middle + 3);
    EXPECT_EQ(Contents(v), "aaXYZbb");
    EXPECT_EQ(v.capacity(), 10u);
}

TEST(FastVector, BadArgumentsReportAndChangeNothing) {
    char store[4];
    KX2::fastvector<char> v(store, sizeof(store));
    v.resize(4, 'a');
    const char text[] = "0123456789";
    struct Case {
        const char* name;
        std::size_t newcapacity;
        std::ptrdiff_t where, from, to;
        const char* expression;
    };
    // Each case breaks one precondition, named by the expression it reports; afterwards the vector
    // must still be in the store and hold aaaa.
    const Case cases[] = {
        {"not growing", 4, 0, 0, 0, "newcapacity > capacity()"},
        {"where past the end", 8, 5, 0, 0, "where <= m_End"},
        {"reversed range", 8, 0, 3, 1, "ibegin <= iend"},
        {"inserting more than the room", 6, 4, 0, 10, "needed <= newcapacity"},
    };
    for (const Case& c : cases) {
        KX2Test::ExpectReports reports;
        v.reallocate(c.newcapacity, v.begin() + c.where, text + c.from, text + c.to);
        ASSERT_EQ(reports.Count(), 1u) << c.name;
        EXPECT_EQ(reports.Reports()[0].expression, c.expression) << c.name;
        EXPECT_EQ(v.begin(), store) << c.name;
        EXPECT_EQ(Contents(v), "aaaa") << c.name;
    }

    KX2Test::ExpectReports reports;
    // Out-of-range reads give a zero char, and out-of-range writes do not reach the contents; each
    // access reports i < size().
    EXPECT_EQ(v[4], '\0');
    v[9] = 'w';
    EXPECT_EQ(reports.CountOf("i < size()"), 2u);
    EXPECT_EQ(Contents(v), "aaaa");
}
