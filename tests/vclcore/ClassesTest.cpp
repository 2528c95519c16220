// Owned components, liveness references and string lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vcl/Classes.h"
#include "vcl/SysUtils.h"

using namespace vcl;

namespace {

// Each Probe appends its name to a shared log when it is destroyed, so the order can be read once
// the objects are gone. The log belongs to the test and must outlive them.
class Probe : public TComponent {
public:
    Probe(TComponent* owner, std::vector<std::string>* log, std::string name) : TComponent(owner), log_(log) {
        Name = std::move(name);
    }
    // This body runs before the TComponent destructor, which frees the owned components. An owner
    // therefore logs itself ahead of them.
    ~Probe() override { log_->push_back(Name); }

private:
    std::vector<std::string>* log_;
};

// Keeps the address from the last removal notice. Tests compare it but must not use it, as the
// object is being destroyed.
class Listener : public TComponent {
public:
    TComponent* removed = nullptr;

protected:
    void Notification(TComponent* c, TOperation op) override {
        if (op == opRemove) removed = c;
    }
};

}  // namespace

TEST(Component, OwnerFreesOwnedLastMadeFirstAndChildrenLeaveTheirOwner) {
    std::vector<std::string> log;
    auto* owner = new Probe(nullptr, &log, "owner");
    auto* a = new Probe(owner, &log, "a");
    new Probe(owner, &log, "b");
    auto* grand = new Probe(a, &log, "a.1");
    (void)grand;
    // a.1 belongs to a, so the owner counts two components and not three.
    ASSERT_EQ(owner->ComponentCount(), 2);
    // The lookup ignores case.
    EXPECT_EQ(owner->FindComponent("B")->Name, "b");

    // A component freed by hand leaves its owner's list, so the owner does not free it again.
    auto* c = new Probe(owner, &log, "c");
    delete c;
    EXPECT_EQ(owner->ComponentCount(), 2);

    delete owner;
    // After c, deleted by hand, comes the owner, then its components from the newest back: b
    // before a. a.1 follows a because a frees it.
    EXPECT_EQ(log, (std::vector<std::string>{"c", "owner", "b", "a", "a.1"}));
}

TEST(Component, FreeNotificationTellsTheListenerEitherWay) {
    Listener listener;
    auto* watched = new TComponent(nullptr);
    watched->FreeNotification(&listener);
    delete watched;
    EXPECT_EQ(listener.removed, watched);

    // The opposite order: the listener goes first. other is destroyed at the end of the test and
    // would notify a freed object if early were still registered.
    auto* early = new Listener;
    TComponent other;
    other.FreeNotification(early);
    delete early;  // must not leave a dangling listener behind in `other`
}

TEST(Component, ObjectRefTellsWhetherTheObjectStillExists) {
    auto* c = new TComponent(nullptr);
    TObjectRef ref(c);
    EXPECT_TRUE(ref.Alive());
    delete c;
    EXPECT_FALSE(ref.Alive());
    EXPECT_FALSE(TObjectRef(nullptr).Alive());
}

TEST(StringList, TextSplitsAtEveryLineBreakKindAndJoinsWithCrLf) {
    TStringList list;
    // Each of CR LF, LF and CR counts as one break, so CR LF must not produce an empty line
    // between one and two.
    list.SetText("one\r\ntwo\nthree\rfour");
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list[3], "four");
    EXPECT_EQ(list.Text(), "one\r\ntwo\r\nthree\r\nfour\r\n");
    // The empty line in the middle is kept, while the final break just ends b and starts no fourth
    // line.
    list.SetText("a\r\n\r\nb\r\n");
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list[1], "");
}

TEST(StringList, SortedListsKeepOrderFindCaseInsensitivelyAndHonourDuplicates) {
    TStringList list;
    list.SetSorted(true);
    list.Duplicates = dupIgnore;
    // apple equals Apple when case is ignored, so it is dropped and the spelling added first
    // stays.
    for (const char* s : {"pear", "Apple", "banana", "apple"}) list.Add(s);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list[0], "Apple");
    EXPECT_EQ(list[2], "pear");
    EXPECT_EQ(list.IndexOf("BANANA"), 1);
    EXPECT_EQ(list.IndexOf("cherry"), -1);
    list.Duplicates = dupError;
    EXPECT_THROW(list.Add("PEAR"), Exception);
}

TEST(StringList, OutOfRangeIndexRaisesInsteadOfReadingPastTheEnd) {
    TStringList list;
    list.Add("x");
    EXPECT_THROW(list.Get(1), Exception);
    EXPECT_THROW(list.Delete(-1), Exception);
    // With one item, index 3 lies beyond even the position just after the end, so there is nowhere
    // to insert.
    EXPECT_THROW(list.Insert(3, "y"), Exception);
}

TEST(StringList, NameValuePairsAndChangeEvents) {
    TStringList list;
    int changes = 0;
    list.OnChange = [&](TObject*) { ++changes; };
    list.SetValue("Rate", "44100");
    list.SetValue("bits", "16");
    EXPECT_EQ(list.Values("RATE"), "44100");
    // Setting an empty value removes the whole entry, and its name is matched without regard to
    // case. That leaves bits alone in the list.
    list.SetValue("rate", "");
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Names(0), "bits");
    changes = 0;
    list.BeginUpdate();
    list.Add("a");
    list.Add("b");
    list.EndUpdate();
    // The two additions are held back and reported as a single change by EndUpdate.
    EXPECT_EQ(changes, 1);
}
