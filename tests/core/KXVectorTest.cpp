/*
 * Tests KXVector, the engine's growable array, with std::string elements chosen so that a raw byte
 * copy or a missed destructor shows up. The tests cover the growth policy (a first block of 16,
 * then doubling, with reserve rounding up to it), exact-size copies, and the in-place or new-block
 * paths that erase and insert take depending on where the range falls. They also cover the search
 * and removal helpers, push_back of the vector's own element across growth, and the reports for
 * bad indexes and ranges, which must leave contents and capacity unchanged. Text builds element i,
 * Strings fills a vector with elements 0 to count-1, and ExposedVector opens the block functions
 * to tests.
 */
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/KXVector.h"
#include "engine/core/UTF8String.h"
#include "engine/core/WeakPtrEquals.h"
#include "tests/support/ReportCapture.h"

// Every member must compile for the element kinds the engine stores.
template class KX2::KXVector<int>;
template class KX2::KXVector<std::string>;
template class KX2::KXVector<KX2::UTF8String>;
template class KX2::KXVector<std::pair<std::string, int>>;
template class KX2::KXVector<boost::shared_ptr<int>>;

namespace {

using StringVector = KX2::KXVector<std::string>;

// Odd elements fit libstdc++'s short-string buffer, even ones live on the
// heap: a raw byte copy of either kind is caught by ASan or by the compare.
std::string Text(int i) {
    // For odd i the element is "s" plus the number, so Text(3) is "s3". For even i it is 40 copies
    // of the letter 'a'+i%26 plus the number, so Text(2) is 40 'c's then "2". The number suffix
    // keeps every element distinct.
    return i % 2 ? "s" + std::to_string(i) : std::string(40, static_cast<char>('a' + i % 26)) + std::to_string(i);
}

std::vector<std::string> Texts(std::initializer_list<int> indices) {
    std::vector<std::string> out;
    for (int i : indices) {
        out.push_back(Text(i));
    }
    return out;
}

// Built by push_back, so the capacity follows the growth policy: 16 for up to 16 elements.
StringVector Strings(int count) {
    StringVector v;
    for (int i = 0; i < count; ++i) {
        v.push_back(Text(i));
    }
    return v;
}

std::vector<std::string> Contents(const StringVector& v) { return std::vector<std::string>(v.begin(), v.end()); }

// Lists the captured reports' expressions in order, so a test can check which checks fired and how
// often.
std::vector<std::string> Expressions(const KX2Test::ExpectReports& reports) {
    std::vector<std::string> out;
    for (const auto& r : reports.Reports()) {
        out.push_back(r.expression);
    }
    return out;
}

// Reaches the block management that only the vector itself calls.
class ExposedVector : public StringVector {
public:
    using StringVector::AllocNewBuffer;
    using StringVector::ResizeBuffer;
};

}  // namespace

// An empty vector has no block at all. The first push_back allocates 16, and the seventeenth
// element doubles the block to 32.
TEST(KXVector, GrowsFrom16ByDoublingAndKeepsOrder) {
    StringVector v;
    EXPECT_EQ(v.capacity(), 0);
    EXPECT_EQ(v.begin(), nullptr);
    v.push_back(Text(0));
    EXPECT_EQ(v.capacity(), 16);
    for (int i = 1; i < 17; ++i) {
        v.push_back(Text(i));
    }
    EXPECT_EQ(v.capacity(), 32);
    ASSERT_EQ(v.size(), 17);
    for (int i = 0; i < 17; ++i) {
        EXPECT_EQ(v[i], Text(i));
    }
}

TEST(KXVector, ReserveFollowsTheGrowthPolicy) {
    struct Case {
        int32_t size, initialCapacity, reserve, expected;
    };
    // Reserve rounds up to the growth policy: at least 16, then doubling until the request fits.
    // For example, 16 with a request of 33 goes to 32 and then 64. A request under the current
    // capacity changes nothing, and NewCapacity must give the same numbers.
    const Case cases[] = {
        {16, 0, 5, 16},    // enough already
        {16, 0, 33, 64},   //
        {16, 0, 100, 128}, //
        {0, 8, 9, 16},     // a polygon's ninth point
        {3, 3, 4, 16},     // the fourth element of an exact copy
        {0, 0, 1, 16},
    };
    for (const Case& c : cases) {
        StringVector v(c.size, c.initialCapacity);
        v.reserve(c.reserve);
        EXPECT_EQ(v.capacity(), c.expected) << c.size << "/" << c.initialCapacity << " reserve " << c.reserve;
        EXPECT_EQ(v.size(), c.size);
        EXPECT_EQ(v.NewCapacity(c.reserve), c.expected);
    }
}

TEST(KXVector, SizedConstructorTakesTheLargerCount) {
    // The larger of the two counts becomes the capacity, 5 here, and all five elements are
    // value-initialised, hence 0.
    KX2::KXVector<int> five(5, -1);
    EXPECT_EQ(five.capacity(), 5);
    ASSERT_EQ(five.size(), 5);
    EXPECT_EQ(five[4], 0);

    StringVector none(0, 8);
    EXPECT_EQ(none.capacity(), 8);
    EXPECT_TRUE(none.empty());

    StringVector negativeSize(-2, 4);
    EXPECT_EQ(negativeSize.size(), 0) << "a negative size must not become a negative count";
    EXPECT_EQ(negativeSize.capacity(), 4);

    KX2Test::ExpectReports reports;
    // With both counts negative there is one report of the capacity check, and the vector ends
    // empty with no capacity.
    StringVector bothNegative(-1, -1);
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].expression, "initialCapacity >= 0");
    EXPECT_EQ(reports.Reports()[0].message, "The initial capacity must be greater than or equal to 0.");
    EXPECT_EQ(bothNegative.size(), 0);
    EXPECT_EQ(bothNegative.capacity(), 0);
}

TEST(KXVector, CopyAndAssignmentAllocateExactly) {
    const StringVector three = Strings(3);
    // A copy allocates exactly the source's size, 3, rather than the policy's 16.
    StringVector copy(three);
    EXPECT_EQ(copy.capacity(), 3);
    EXPECT_EQ(Contents(copy), Contents(three));
    // Copying an empty vector allocates no block.
    StringVector emptyCopy{StringVector()};
    EXPECT_EQ(emptyCopy.begin(), nullptr);

    const StringVector two = Strings(2);
    StringVector target(two);  // capacity 2
    const std::string* block = target.begin();
    // Self-assignment must keep the same block and the same contents.
    target = target;
    EXPECT_EQ(target.begin(), block);
    EXPECT_EQ(Contents(target), Texts({0, 1}));

    target = three;  // more than fits: a block of exactly three
    EXPECT_EQ(target.capacity(), 3);
    EXPECT_EQ(Contents(target), Contents(three));

    block = target.begin();
    // An assignment that fits reuses the block and keeps capacity 3; only the one assigned element
    // remains.
    target = Strings(1);  // fits: same block and capacity
    EXPECT_EQ(target.begin(), block);
    EXPECT_EQ(target.capacity(), 3);
    EXPECT_EQ(Contents(target), Texts({0}));
}

TEST(KXVector, EraseTakesEachPathAndReturnsTheFollowingElement) {
    struct Case {
        const char* name;
        int from, to;
        bool newBlock;
        std::vector<std::string> expected;
    };
    // Ten elements sit in a 16-block, and each case name says where the erased gap lies relative
    // to the tail after it. Of these cases only the front erase with a long tail ends in a new
    // block, and every case keeps capacity 16. The result always points at the element now at the
    // erase start.
    const Case cases[] = {
        {"overlapping tail at the front", 0, 2, true, Texts({2, 3, 4, 5, 6, 7, 8, 9})},
        {"overlapping tail behind the front", 2, 4, false, Texts({0, 1, 4, 5, 6, 7, 8, 9})},
        {"tail no longer than the gap", 3, 7, false, Texts({0, 1, 2, 7, 8, 9})},
        {"the last four", 6, 10, false, Texts({0, 1, 2, 3, 4, 5})},
        {"everything", 0, 10, false, {}},
    };
    for (const Case& c : cases) {
        StringVector v = Strings(10);
        v.reserve(16);
        const std::string* block = v.begin();
        std::string* result = v.erase(v.begin() + c.from, v.begin() + c.to);
        EXPECT_EQ(v.begin() != block, c.newBlock) << c.name;
        EXPECT_EQ(v.capacity(), 16) << c.name;
        EXPECT_EQ(result, v.begin() + c.from) << c.name;
        EXPECT_EQ(Contents(v), c.expected) << c.name;
    }

    // The fresh block of a front erase never drops below 16.
    StringVector exact(Strings(3));
    // Erasing the front of an exact block of 3 moves the rest into a fresh block of 16, not of 2
    // or 3.
    exact.erase(exact.begin(), exact.begin() + 1);
    EXPECT_EQ(exact.capacity(), 16);
    EXPECT_EQ(Contents(exact), Texts({1, 2}));
}

TEST(KXVector, InsertTakesEachPathAndReturnsThePositionAfterIt) {
    const std::vector<std::string> source = Texts({20, 21, 22});
    struct Case {
        const char* name;
        int count, capacity, at, n;
        bool newBlock;
        int expectedCapacity;
    };
    // Ten or fifteen elements sit in a 16-block. Inserting at the end or into a short tail stays
    // in place. A tail as long as the head, a range that does not fit, or an empty vector takes a
    // new block, and when the range does not fit the capacity doubles to 32.
    const Case cases[] = {
        {"at the end", 10, 16, 10, 3, false, 16},
        {"at the end, growing", 15, 16, 15, 3, true, 32},
        {"short tail", 10, 16, 8, 3, false, 16},
        {"tail shorter than the head", 10, 16, 6, 2, false, 16},
        {"tail as long as the head", 10, 16, 5, 2, true, 16},
        {"does not fit", 15, 16, 12, 3, true, 32},
        {"into an empty vector", 0, 0, 0, 3, true, 16},
    };
    for (const Case& c : cases) {
        StringVector v = Strings(c.count);
        v.reserve(c.capacity);
        const std::string* block = v.begin();
        std::string* result = v.insert(v.begin() + c.at, source.data(), source.data() + c.n);
        // Builds the expected order separately with std::vector: the new elements go just before
        // element at, or after everything when at is the end.
        std::vector<std::string> expected;
        for (int i = 0; i < c.count; ++i) {
            if (i == c.at) {
                expected.insert(expected.end(), source.begin(), source.begin() + c.n);
            }
            expected.push_back(Text(i));
        }
        if (c.at == c.count) {
            expected.insert(expected.end(), source.begin(), source.begin() + c.n);
        }
        EXPECT_EQ(v.begin() != block, c.newBlock) << c.name;
        EXPECT_EQ(v.capacity(), c.expectedCapacity) << c.name;
        EXPECT_EQ(result, v.begin() + c.at + c.n) << c.name;
        EXPECT_EQ(Contents(v), expected) << c.name;
    }
}

TEST(KXVector, EmptyRangesChangeNothingAndReportNothing) {
    StringVector v = Strings(4);
    // A pointer far outside the block: empty ranges there must be no-ops. Erase and insert return
    // their start, and Find returns end().
    std::string* wild = v.begin() + 100;
    EXPECT_EQ(v.erase(wild, wild), wild);
    EXPECT_EQ(v.insert(v.begin() + 1, wild, wild), v.begin() + 1);
    EXPECT_EQ(v.Find(wild, wild, Text(0)), v.end());
    v.reverse(wild, wild);
    EXPECT_EQ(Contents(v), Texts({0, 1, 2, 3}));

    StringVector none;
    EXPECT_FALSE(none.contains(Text(0)));
    // Remove on an empty vector returns end().
    EXPECT_EQ(none.Remove(Text(0)), none.end());
}

TEST(KXVector, FindOverAPartReturnsTheWholeEnd) {
    StringVector v = Strings(6);
    // A miss inside a subrange returns end() of the whole vector, not the subrange's end.
    EXPECT_EQ(v.Find(v.begin(), v.begin() + 3, Text(4)), v.end());
    EXPECT_EQ(v.Find(v.begin() + 3, v.end(), Text(4)), v.begin() + 4);
    EXPECT_EQ(v.FindItem(Text(5)), v.begin() + 5);
    // With a length comparison, "x1" matches the first element of length 2, which is Text(1),
    // "s1".
    auto sameLength = [](const std::string& a, const std::string& b) { return a.size() == b.size(); };
    EXPECT_EQ(v.Find(v.begin(), v.end(), "x1", sameLength), v.begin() + 1);

    // For a missing element Remove returns end() and changes nothing; otherwise it returns the
    // position the next element moved into.
    EXPECT_EQ(v.Remove(Text(9)), v.end());
    EXPECT_EQ(v.size(), 6);
    EXPECT_EQ(v.Remove(Text(2)), v.begin() + 2);
    EXPECT_EQ(Contents(v), Texts({0, 1, 3, 4, 5}));
}

TEST(KXVector, PushBackUniqueReportsAndStillAppends) {
    StringVector v = Strings(2);
    v.push_back_unique(Text(5));
    EXPECT_EQ(v.size(), 3);

    KX2Test::ExpectReports reports;
    // A duplicate reports the contains check once and is still appended.
    v.push_back_unique(Text(1));
    EXPECT_EQ(Expressions(reports), std::vector<std::string>{"!contains(object, compareFunc)"});
    EXPECT_EQ(Contents(v), Texts({0, 1, 5, 1}));
}

TEST(KXVector, PushBackOfAnOwnElementSurvivesGrowth) {
    StringVector v = Strings(16);
    ASSERT_EQ(v.capacity(), 16);
    // The argument refers into the full 16-block that this push_back replaces, so the value must
    // be taken before the old block is released.
    v.push_back(v[4]);
    v.push_back(v[3]);
    EXPECT_EQ(v.capacity(), 32);
    EXPECT_EQ(v[16], Text(4));
    EXPECT_EQ(v[17], Text(3));

    StringVector single;
    single.push_back(Text(0));
    // Appending back() forty times crosses several growths, with the argument always inside the
    // current block.
    for (int i = 0; i < 40; ++i) {
        single.push_back(single.back());
    }
    EXPECT_EQ(single.back(), Text(0));
}

TEST(KXVector, OutOfRangeAccessReportsAndTouchesNothing) {
    StringVector v = Strings(3);
    const StringVector& constant = v;
    StringVector none;
    struct Case {
        const char* name;
        std::function<const std::string&()> access;
        std::vector<std::string> expressions;
    };
    // Each bad access reports the named check and returns a default-constructed spare element
    // instead of touching the block. front and back report on an empty vector, and indexing with
    // no block reports the upper bound.
    const std::vector<Case> cases = {
        {"[] below", [&]() -> const std::string& { return v[-1]; }, {"idx >= 0"}},
        {"[] above", [&]() -> const std::string& { return v[3]; }, {"idx < m_ArrayCount"}},
        {"const []", [&]() -> const std::string& { return constant[7]; }, {"idx < m_ArrayCount"}},
        {"at", [&]() -> const std::string& { return v.at(-5); }, {"idx >= 0"}},
        {"const at", [&]() -> const std::string& { return constant.at(3); }, {"idx < m_ArrayCount"}},
        {"front", [&]() -> const std::string& { return none.front(); }, {"m_ArrayCount > 0"}},
        {"back", [&]() -> const std::string& { return none.back(); }, {"m_ArrayCount > 0"}},
        {"[] on no block", [&]() -> const std::string& { return none[0]; }, {"idx < m_ArrayCount"}},
    };
    for (const Case& c : cases) {
        KX2Test::ExpectReports reports;
        EXPECT_EQ(c.access(), "") << c.name;
        EXPECT_EQ(Expressions(reports), c.expressions) << c.name;
    }

    KX2Test::ExpectReports reports;
    // A write through a bad index lands in the spare, which is reset at the next bad access, so
    // the contents stay 0, 1, 2.
    v[3] = "written through a bad index";
    EXPECT_EQ(v[5], "") << "the spare element starts fresh on every bad access";
    EXPECT_EQ(Contents(v), Texts({0, 1, 2}));
}

TEST(KXVector, BadRangesReportAndChangeNothing) {
    StringVector v = Strings(4);
    const std::vector<std::string> source = Texts({7, 8});
    struct Case {
        const char* name;
        std::function<void()> operation;
        std::vector<std::string> expressions;
    };
    // Each operation gets a bad range on four elements in a 16-block. It must report exactly the
    // listed checks, in order, and leave contents and capacity untouched; where a result is
    // checked, it is end().
    const std::vector<Case> cases = {
        {"erase past the end", [&] { EXPECT_EQ(v.erase(v.begin() + 3, v.begin() + 6), v.end()); },
         {"offsetTo <= m_ArrayCount"}},
        {"erase before the start", [&] { EXPECT_EQ(v.erase(v.begin() - 2, v.begin() + 1), v.end()); },
         {"offsetFrom >= 0"}},
        {"pop_back of nothing", [] { StringVector().pop_back(); }, {"offsetFrom >= 0", "offsetTo > 0"}},
        {"insert past the end", [&] { EXPECT_EQ(v.insert(v.begin() + 5, source.data(), source.data() + 2), v.end()); },
         {"startOffset <= m_ArrayCount"}},
        {"insert own elements", [&] { v.insert(v.begin(), v.begin() + 1, v.begin() + 3); },
         {"from < m_Array || from >= m_Array + m_ArrayCount", "to <= m_Array || to > m_Array + m_ArrayCount"}},
        {"find past the end", [&] { EXPECT_EQ(v.Find(v.begin() + 2, v.begin() + 9, Text(3)), v.end()); },
         {"to <= m_Array + m_ArrayCount"}},
        {"reverse before the start", [&] { v.reverse(v.begin() - 1, v.begin() + 2); }, {"from >= m_Array"}},
        {"resize below zero", [&] { v.resize(-1); }, {"numItems >= 0"}},
        {"sort past the end", [&] { v.sort(v.begin(), v.begin() + 5, std::greater<std::string>()); },
         {"to <= end()", "it <= end()"}},
        {"iterator past the end", [&] { EXPECT_EQ(v.array_iterator(9), v.end()); }, {"offset <= m_ArrayCount"}},
    };
    for (const Case& c : cases) {
        KX2Test::ExpectReports reports;
        c.operation();
        EXPECT_EQ(Expressions(reports), c.expressions) << c.name;
        EXPECT_EQ(Contents(v), Texts({0, 1, 2, 3})) << c.name;
        EXPECT_EQ(v.capacity(), 16) << c.name;
    }
}

TEST(KXVector, BlockManagementRefusesToShrink) {
    ExposedVector v;
    v.push_back(Text(0));
    KX2Test::ExpectReports reports;
    // Both block functions only grow: 8 and 16 are not above the current 16, so each call reports
    // and the block is kept.
    v.ResizeBuffer(8);
    v.AllocNewBuffer(16);
    EXPECT_EQ(reports.CountOf("newSize > m_BufferSize"), 2u);
    EXPECT_EQ(v.capacity(), 16);
    EXPECT_EQ(Contents(v), Texts({0}));
}

TEST(KXVector, EachCheckIsSilencedOnItsOwn) {
    // Element types of their own: a silenced site stays silenced for the run.
    KX2::KXVector<short> shorts;
    KX2::KXVector<unsigned short> others;
    const KX2::KXVector<short>& constShorts = shorts;
    KX2Test::ExpectReports reports(KX2::ASSERT_RESULT_IGNORE_FOREVER);
    shorts[1];
    shorts[1];
    EXPECT_EQ(reports.Count(), 1u);
    // Another element type and the const operator are sites of their own, so each reports once
    // more even though the first site is silenced.
    others[1];
    constShorts[1];
    EXPECT_EQ(reports.Count(), 3u);
}

TEST(KXVector, ResizeConstructsAndDestroysAtTheEnd) {
    StringVector v = Strings(5);
    // Shrinking keeps capacity 16. Growing to 20 follows the policy to 32 and fills with empty
    // strings, and clear keeps the block.
    v.resize(2);
    EXPECT_EQ(Contents(v), Texts({0, 1}));
    EXPECT_EQ(v.capacity(), 16);
    v.resize(20);
    EXPECT_EQ(v.capacity(), 32);
    EXPECT_EQ(v.size(), 20);
    EXPECT_EQ(v[19], "");
    v.clear();
    EXPECT_TRUE(v.empty());
    EXPECT_EQ(v.capacity(), 32);
}

TEST(KXVector, SortAndReverseWorkOnRanges) {
    StringVector v;
    for (const char* s : {"d", "b", "a", "c", "e"}) {
        v.push_back(s);
    }
    // Only the first four are sorted; "e" lies outside the range and stays last.
    v.sort(v.begin(), v.begin() + 4, std::less<std::string>());
    EXPECT_EQ(Contents(v), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    v.reverse(v.begin() + 1, v.end());
    EXPECT_EQ(Contents(v), (std::vector<std::string>{"a", "e", "d", "c", "b"}));
}

TEST(KXVector, SharedElementsAreReleasedOnceFirstToLast) {
    std::vector<int> released;
    auto make = [&](int id) { return boost::shared_ptr<int>(new int(id), [&released](int* p) {
                                  released.push_back(*p);
                                  delete p;
                              }); };
    {
        KX2::KXVector<boost::shared_ptr<int>> v;
        for (int i = 0; i < 20; ++i) {
            v.push_back(make(i));  // grows past 16 with the counts moved, not copied
        }
        // Erasing elements 1 and 2 releases exactly those two, in order.
        v.erase(v.begin() + 1, v.begin() + 3);
        EXPECT_EQ(released, (std::vector<int>{1, 2}));
        // Shrinking to 16 releases the tail, 18 and then 19.
        v.resize(16);
        EXPECT_EQ(released, (std::vector<int>{1, 2, 18, 19}));
        released.clear();
        // A use count of 1 shows that the vector holds no stray copies.
        EXPECT_EQ(v[0].use_count(), 1);
    }
    // Leaving the scope releases the rest in order: 0, then 3 through 17.
    std::vector<int> expected = {0};
    for (int i = 3; i < 18; ++i) {
        expected.push_back(i);
    }
    EXPECT_EQ(released, expected);
}

TEST(KXVector, WeakListenersCompareByTheObjectTheyLockTo) {
    auto a = boost::make_shared<int>(1);
    auto b = boost::make_shared<int>(2);
    KX2::KXVector<boost::weak_ptr<int>> v;
    v.push_back(boost::weak_ptr<int>(a));
    v.push_back(boost::weak_ptr<int>(b));
    // WeakPtrEquals finds the element that locks to b's object.
    EXPECT_EQ(v.Find(v.begin(), v.end(), boost::weak_ptr<int>(b), &KX2::WeakPtrEquals<int>), v.begin() + 1);
    boost::weak_ptr<int> gone;
    {
        auto c = boost::make_shared<int>(3);
        gone = c;
    }
    // An expired pointer locks to nothing, so it equals an empty one.
    EXPECT_TRUE(KX2::WeakPtrEquals(gone, boost::weak_ptr<int>()));
    // While a and b live, no element is expired, so the expired pointer finds nothing.
    EXPECT_FALSE(v.contains(gone, &KX2::WeakPtrEquals<int>));
    a.reset();
    // Once a is released, the first element locks to nothing too and matches the expired pointer.
    EXPECT_EQ(v.Find(v.begin(), v.end(), gone, &KX2::WeakPtrEquals<int>), v.begin());
    EXPECT_EQ(b.use_count(), 1) << "the comparison must not keep a strong reference";
}
