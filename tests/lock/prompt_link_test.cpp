// The lock's view of its prompt on made-up answers and times: where a key goes, when a new prompt
// may start, and when a prompt that stopped reading is replaced.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "lock/prompt_link.h"
#include "platform/backend/fltk/prompt_keys.h"

namespace {

using klvr::lock::PromptLink;
using platform::fltk::kPromptClosed;
using platform::fltk::kPromptDenied;
using platform::fltk::kPromptGranted;

constexpr uint64_t kSecond = 1'000'000;
constexpr uint64_t kStart = 100 * kSecond;

struct Case {
    const char* what;
    std::string answers;  // what the prompt said, in order, at kStart
    bool hungUp;          // then its socket closed
    bool takesKeys, going;
    PromptLink::Heard last;
};

TEST(PromptLinkTest, KeysGoOnlyToAPromptThatStillReadsThem) {
    const Case cases[] = {
        {"just started", "", false, true, false, PromptLink::Heard::Nothing},
        // The fault this guards: a prompt that said it is done still counted as running until its
        // process was gone, and the keys typed meanwhile were passed to it and lost.
        {"Esc or its time-out", {kPromptClosed}, false, false, true, PromptLink::Heard::Done},
        {"a wrong password: its box still takes keys", {kPromptDenied}, false, true, false, PromptLink::Heard::Denied},
        {"a wrong password, its box closed", {kPromptDenied, kPromptClosed}, false, false, true, PromptLink::Heard::Done},
        {"hung up without a word", "", true, false, true, PromptLink::Heard::Nothing},
        {"a byte it has no business sending", "x", false, true, false, PromptLink::Heard::Nothing},
        {"nothing heard after it said it is done", {kPromptClosed, kPromptGranted}, false, false, true,
         PromptLink::Heard::Nothing},
        {"the right password", {kPromptGranted}, false, true, false, PromptLink::Heard::Granted},
    };
    for (const Case& c : cases) {
        PromptLink link;
        link.Started();
        PromptLink::Heard last = PromptLink::Heard::Nothing;
        for (char a : c.answers) last = link.Answer(a, kStart);
        if (c.hungUp) link.HungUp();
        EXPECT_EQ(link.TakesKeys(), c.takesKeys) << c.what;
        EXPECT_EQ(link.Going(), c.going) << c.what;
        EXPECT_EQ(last, c.last) << c.what;
        link.Ended();
        EXPECT_FALSE(link.TakesKeys()) << c.what << ", then reaped";
        EXPECT_FALSE(link.Going()) << c.what << ", then reaped";
    }
}

TEST(PromptLinkTest, EachWrongPasswordDoublesTheWaitUpToThirtySeconds) {
    PromptLink link;
    EXPECT_TRUE(link.Allowed(0));
    const uint64_t waits[] = {1, 2, 4, 8, 16, 30, 30, 30};
    uint64_t now = kStart;
    for (unsigned i = 0; i < std::size(waits); ++i) {
        const uint64_t wait = waits[i];
        link.Started();
        EXPECT_EQ(link.Answer(kPromptDenied, now), PromptLink::Heard::Denied);
        EXPECT_EQ(link.Failures(), i + 1);
        EXPECT_FALSE(link.Allowed(now + wait * kSecond - 1)) << "wait " << wait;
        EXPECT_TRUE(link.Allowed(now + wait * kSecond)) << "wait " << wait;
        link.Answer(kPromptClosed, now);
        link.Ended();
        now += wait * kSecond;
    }
    // Esc and time-outs cost nothing.
    link.Started();
    link.Answer(kPromptClosed, now);
    EXPECT_TRUE(link.Allowed(now));
    EXPECT_EQ(link.Failures(), 8u);
}

TEST(PromptLinkTest, APromptThatLeavesAKeyUnreadIsTakenToHang) {
    struct Row {
        const char* what;
        std::vector<std::pair<uint64_t, bool>> passed;  // when a key went, whether some were unread then
        uint64_t lookAt;                                // when the lock looks
        bool unread;                                    // what it sees then
        bool hung;
    };
    const Row rows[] = {
        {"a key unread for the whole patience", {{0, false}}, PromptLink::kPatience, true, true},
        {"a key unread, not yet for long enough", {{0, false}}, PromptLink::kPatience - 1, true, false},
        {"every key read", {{0, false}}, PromptLink::kPatience, false, false},
        // Counted from the oldest key still waiting, not from the newest.
        {"keys typed on while the first waits", {{0, false}, {3 * kSecond, true}}, PromptLink::kPatience, true, true},
        // A key read before the next was passed: the clock starts again.
        {"a new key after the others were read", {{0, false}, {3 * kSecond, false}}, PromptLink::kPatience, true,
         false},
    };
    for (const Row& r : rows) {
        PromptLink link;
        link.Started();
        EXPECT_EQ(link.NextLook(), 0u) << r.what << ": nothing to look at before a key";
        for (auto [at, unreadBefore] : r.passed) link.Passed(kStart + at, unreadBefore);
        EXPECT_GT(link.NextLook(), 0u) << r.what;
        EXPECT_LE(link.NextLook(), kStart + PromptLink::kPatience + r.passed.back().first) << r.what;
        EXPECT_EQ(link.Hung(kStart + r.lookAt, r.unread), r.hung) << r.what;
        if (!r.unread) {
            EXPECT_EQ(link.NextLook(), 0u) << r.what << ": all read, nothing waits";
        }
    }
}

TEST(PromptLinkTest, OnlyAPromptThatTakesKeysCanHang) {
    // Done, hung up or gone: its unread keys are its own affair, the next input replaces it.
    for (int how = 0; how < 3; ++how) {
        PromptLink link;
        link.Started();
        link.Passed(kStart, false);
        if (how == 0) link.Answer(kPromptClosed, kStart);
        if (how == 1) link.HungUp();
        if (how == 2) link.Ended();
        EXPECT_FALSE(link.Hung(kStart + 10 * PromptLink::kPatience, true)) << how;
        EXPECT_EQ(link.NextLook(), 0u) << how;
    }
    // A new prompt starts with a clean slate.
    PromptLink link;
    link.Started();
    link.Passed(kStart, false);
    link.Started();
    EXPECT_EQ(link.NextLook(), 0u);
    EXPECT_FALSE(link.Hung(kStart + 10 * PromptLink::kPatience, false));
}

}  // namespace
