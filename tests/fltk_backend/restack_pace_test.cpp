// How often the saver may restack itself over another client: eight times at once, then one every
// quarter of a second, and the whole allowance again after two seconds of quiet.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/backend/fltk/restack_pace.h"

namespace {

using platform::fltk::RestackPace;

constexpr uint64_t kStart = 5'000'000;  // any clock reading; the pace knows no absolute time
constexpr uint64_t kQuarter = 250'000;

TEST(RestackPaceTest, EightAtOnceThenOneEveryQuarterSecond) {
    struct Case {
        const char* what;
        std::vector<uint64_t> restacks;  // when each restack happened, from kStart
        uint64_t at;                     // when the next is asked for, from kStart
        uint64_t wait;
    };
    const Case cases[] = {
        {"the first", {}, 0, 0},
        {"the eighth in the same moment", {0, 0, 0, 0, 0, 0, 0}, 0, 0},
        {"the ninth in the same moment", {0, 0, 0, 0, 0, 0, 0, 0}, 0, kQuarter},
        {"the ninth 100 ms on", {0, 0, 0, 0, 0, 0, 0, 0}, 100'000, kQuarter - 100'000},
        {"the ninth a quarter on", {0, 0, 0, 0, 0, 0, 0, 0}, kQuarter, 0},
        {"the tenth right after the ninth", {0, 0, 0, 0, 0, 0, 0, 0, kQuarter}, kQuarter, kQuarter},
        // 3.5 of the allowance grew back meanwhile: three more at once, the fourth half a quarter later.
        {"eight spread over 7/8 s, three more", {0, 125'000, 250'000, 375'000, 500'000, 625'000, 750'000, 875'000,
                                                 875'000, 875'000},
         875'000, 0},
        {"eight spread over 7/8 s, four more", {0, 125'000, 250'000, 375'000, 500'000, 625'000, 750'000, 875'000,
                                                875'000, 875'000, 875'000},
         875'000, 125'000},
        {"one every quarter goes on for ever", {0, kQuarter, 2 * kQuarter, 3 * kQuarter, 4 * kQuarter, 5 * kQuarter,
                                                6 * kQuarter, 7 * kQuarter, 8 * kQuarter, 9 * kQuarter},
         10 * kQuarter, 0},
        {"after two seconds of quiet, eight again", {0, 0, 0, 0, 0, 0, 0, 0, 2'000'000, 2'000'000, 2'000'000,
                                                     2'000'000, 2'000'000, 2'000'000, 2'000'000},
         2'000'000, 0},
        {"but not nine", {0, 0, 0, 0, 0, 0, 0, 0, 2'000'000, 2'000'000, 2'000'000, 2'000'000, 2'000'000, 2'000'000,
                          2'000'000, 2'000'000},
         2'000'000, kQuarter},
    };
    for (const Case& c : cases) {
        RestackPace pace;
        for (uint64_t t : c.restacks) pace.Restacked(kStart + t);
        EXPECT_EQ(pace.Wait(kStart + c.at), c.wait) << c.what;
    }
}

// A client that raises itself each time it is covered gets at most the pace: over ten seconds of
// asking every millisecond, eight at once, then one at 0.25 s, 0.5 s ... 9.75 s (39 more).
TEST(RestackPaceTest, AClientRaisingItselfForTenSecondsGetsFortySeven) {
    RestackPace pace;
    int restacks = 0;
    for (uint64_t t = 0; t < 10'000'000; t += 1000)
        if (pace.Wait(kStart + t) == 0) {
            pace.Restacked(kStart + t);
            ++restacks;
        }
    EXPECT_EQ(restacks, 8 + 39);
}

}  // namespace
