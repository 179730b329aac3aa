// The platform of one test as a saver run starts: a fresh framework and cursor, a headless screen of its
// own and the random sequence from its first seed; all undone when the test ends.
#pragma once

#include "platform/backend/headless/headless.h"
#include "platform/runtime/system.h"
#include "platform/runtime/test_hooks.h"
#include "platform/ui/framework.h"

namespace klvr::testing {

class HeadlessRun {
public:
    HeadlessRun(int width, int height) {
        platform::ResetFramework();
        platform::ResetCursorState();
        platform::headless::Install(width, height);
        platform::srand(1);
    }
    ~HeadlessRun() {
        platform::headless::Uninstall();
        platform::ResetFramework();
    }
    HeadlessRun(const HeadlessRun&) = delete;
    HeadlessRun& operator=(const HeadlessRun&) = delete;
};

}  // namespace klvr::testing
