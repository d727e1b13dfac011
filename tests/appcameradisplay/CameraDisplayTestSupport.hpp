#pragma once
// What the camera's window tests share: stopping a camera view and letting its teardown, which
// runs on the camera's frame queue (the pipeline stops there), finish before the test goes on.
// The main loop keeps turning meanwhile, so the window and the main queue are served, and the
// wait is bounded: a teardown that does not end fails the test instead of holding it.
//
// Thread: main.
#include "Classes/Camera/CameraSessionView.hpp"

#include "platform/desktop/DesktopTestSupport.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>

namespace cameradisplaytests {

inline void stopAndSettle(norvalix::CameraSessionView& camera) {
    auto manager = camera.captureManager();
    auto queue = manager ? manager->imageProcessingQueue() : nullptr;
    camera.stop();
    if (!queue) return;
    auto settled = std::make_shared<std::atomic<bool>>(false);
    queue->async([settled] { settled->store(true); });
    EXPECT_TRUE(desktoptests::waitFor([&] { return settled->load(); }, std::chrono::seconds(20)))
        << "the camera's teardown did not end";
}

}  // namespace cameradisplaytests
