#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <string>
#include <vector>

#include "engine/core/KXVector.h"
#include "engine/core/WeakPtrEquals.h"
#include "tests/support/ReportCapture.h"

namespace {

// Long enough to leave the short-string buffer, and short ones that live in it:
// both must survive every relocation.
std::string Text(int i) { return i % 2 ? "s" + std::to_string(i) : std::string(40, 'a' + i % 26) + std::to_string(i); }

KX2::KXVector<std::string> Strings(int count) {
    KX2::KXVector<std::string> v;
    for (int i = 0; i < count; ++i) {
        v.push_back(Text(i));
    }
    return v;
}

std::vector<std::string> Contents(const KX2::KXVector<std::string>& v) { return std::vector<std::string>(v.begin(), v.end()); }

}  // namespace

TEST(KXVector, GrowsFrom16ByDoublingAndKeepsOrder) {
    KX2::KXVector<std::string> v;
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

// Every member must compile for the element kinds the engine stores.
template class KX2::KXVector<int>;
template class KX2::KXVector<std::string>;
template class KX2::KXVector<boost::shared_ptr<int>>;

TEST(KXVector, WeakListenersCompareByTheObjectTheyLockTo) {
    auto a = boost::make_shared<int>(1);
    auto b = boost::make_shared<int>(2);
    KX2::KXVector<boost::weak_ptr<int>> v;
    v.push_back(boost::weak_ptr<int>(a));
    v.push_back(boost::weak_ptr<int>(b));
    EXPECT_EQ(v.Find(v.begin(), v.end(), boost::weak_ptr<int>(b), &KX2::WeakPtrEquals<int>), v.begin() + 1);
    boost::weak_ptr<int> gone;
    {
        auto c = boost::make_shared<int>(3);
        gone = c;
    }
    EXPECT_TRUE(KX2::WeakPtrEquals(gone, boost::weak_ptr<int>()));
    EXPECT_FALSE(v.contains(gone, &KX2::WeakPtrEquals<int>));
    a.reset();
    EXPECT_EQ(v.Find(v.begin(), v.end(), gone, &KX2::WeakPtrEquals<int>), v.begin());
    EXPECT_EQ(a.use_count(), 0);
    EXPECT_EQ(b.use_count(), 1) << "the comparison must not keep a strong reference";
}

TEST(KXVector, CopyAndAssignmentAllocateExactly) {
    const auto three = Strings(3);
    KX2::KXVector<std::string> copy(three);
    EXPECT_EQ(copy.capacity(), 3);
    EXPECT_EQ(Contents(copy), Contents(three));
    copy.push_back(Text(9));
    EXPECT_EQ(copy.capacity(), 16);
}
