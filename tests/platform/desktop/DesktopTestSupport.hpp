#pragma once
// What the display tests share: GTK started once per process (a display is required: the suite
// runs under `xvfb-run -a`), and a fixture that leaves no main-queue work behind.
//
//   class MyWindowTest : public desktoptests::DesktopTest {};
//   TEST_F(MyWindowTest, ...) { ASSERT_TRUE(desktoptests::waitFor([&] { return done; })); }
#include "platform/desktop/Desktop.hpp"
#include "platform/desktop/RunLoop.hpp"
#include "platform/dispatch/Dispatch.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace desktoptests {

// Iterates the GLib main loop (and the main queue) until `predicate` holds; bounded.
inline bool waitFor(const std::function<bool()>& predicate,
                    std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    return platform::desktop::runUntil(predicate, timeout);
}

class DesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(platform::desktop::initializeDesktop())
            << "no display: the display tests run under xvfb-run -a (scripts/test does that)";
    }
    void TearDown() override { platform::drainMain(); }
};

}  // namespace desktoptests
