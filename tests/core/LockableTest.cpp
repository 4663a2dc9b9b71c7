/*
 * Tests Lockable's nesting. Buffer records each call of DoLock and DoUnlock, which happen only for
 * the outermost lock and unlock, and it can be told to make either one fail. The tests check that
 * locks nest under a writing lock and that a writing lock under a read-only one is refused with a
 * report. They also check that a failed map, or an unlock without a lock, leaves the count at
 * zero.
 */
#include <gtest/gtest.h>

#include "engine/core/Lockable.h"
#include "tests/support/ReportCapture.h"

namespace {

// Stands in for a buffer: counts how often the resource is really mapped.
class Buffer : public KX2::Lockable {
public:
    int32_t LockCount() const { return m_LockCount; }

    // Calls of the overrides, to show the base class maps and unmaps once per outermost pair.
    int doLocks = 0;
    int doUnlocks = 0;
    bool lastReadOnly = false;
    // The results the overrides return, so a test can make mapping or unmapping fail.
    bool mapSucceeds = true;
    bool unmapSucceeds = true;

protected:
    bool DoLock(bool readOnly) override {
        ++doLocks;
        lastReadOnly = readOnly;
        return mapSucceeds;
    }
    bool DoUnlock() override {
        ++doUnlocks;
        return unmapSucceeds;
    }
};

TEST(Lockable, ReadOnlyNestsInsideWriting) {
    Buffer buffer;
    EXPECT_TRUE(buffer.Lock(false));
    EXPECT_TRUE(buffer.Lock(true));
    EXPECT_TRUE(buffer.Lock(false)) << "the outer lock writes, so a writing lock nests too";
    EXPECT_EQ(buffer.LockCount(), 3);
    // Three nested locks map once, with the first lock's writing mode.
    EXPECT_EQ(buffer.doLocks, 1);
    EXPECT_FALSE(buffer.lastReadOnly);

    EXPECT_TRUE(buffer.Unlock());
    EXPECT_TRUE(buffer.Unlock());
    // Inner unlocks only count down and do not unmap.
    EXPECT_EQ(buffer.doUnlocks, 0);
    buffer.unmapSucceeds = false;
    EXPECT_FALSE(buffer.Unlock()) << "the outermost unlock gives the unmap result";
    EXPECT_EQ(buffer.doUnlocks, 1);
    EXPECT_EQ(buffer.LockCount(), 0);
}

TEST(Lockable, WritingInsideReadOnlyIsRefused) {
    Buffer buffer;
    ASSERT_TRUE(buffer.Lock(true));
    EXPECT_TRUE(buffer.Lock(true));
    {
        KX2Test::ExpectReports reports;
        // The refusal returns false, reports, and neither maps nor raises the count.
        EXPECT_FALSE(buffer.Lock(false));
        ASSERT_EQ(reports.Count(), 1u);
        EXPECT_EQ(reports.Reports()[0].expression, "ERROR_DETECTED");
        EXPECT_EQ(reports.Reports()[0].message,
                  "Trying to lock for writing, while already locked read only.");
    }
    EXPECT_EQ(buffer.LockCount(), 2);
    EXPECT_EQ(buffer.doLocks, 1);
    EXPECT_TRUE(buffer.Unlock());
    EXPECT_TRUE(buffer.Unlock());
    EXPECT_EQ(buffer.doUnlocks, 1);

    EXPECT_TRUE(buffer.Lock(false)) << "once unlocked, a writing lock maps again";
    EXPECT_EQ(buffer.doLocks, 2);
}

TEST(Lockable, FailedMapAndUnlockWithoutLockChangeNothing) {
    Buffer buffer;
    // An unlock with no lock returns true and does not unmap.
    EXPECT_TRUE(buffer.Unlock());
    EXPECT_EQ(buffer.doUnlocks, 0);
    buffer.mapSucceeds = false;
    // A failed map leaves the count at zero, so the next lock maps again, which makes two calls of
    // DoLock.
    EXPECT_FALSE(buffer.Lock(true));
    EXPECT_EQ(buffer.LockCount(), 0);
    buffer.mapSucceeds = true;
    EXPECT_TRUE(buffer.Lock(false));
    EXPECT_EQ(buffer.LockCount(), 1);
    EXPECT_EQ(buffer.doLocks, 2);
}

}  // namespace
