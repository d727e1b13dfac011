#pragma once
// What the capture tests share: a delegate that records the frames it is handed and lets a test
// wait for them (bounded), and small images with a known pixel in each corner.
#include "platform/media/CaptureSession.hpp"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace mediatest {

class RecordingDelegate : public platform::VideoDataOutputSampleBufferDelegate {
public:
    void didOutputSampleBuffer(platform::VideoDataOutput&, const platform::SampleBuffer& sample,
                               platform::CaptureConnection&) override {
        std::unique_lock lock(mutex_);
        frames_.push_back(sample);
        changed_.notify_all();
        // A test can hold the delegate inside a frame to make the next ones late.
        changed_.wait(lock, [this] { return !holding_; });
    }
    void didDropSampleBuffer(platform::VideoDataOutput&, const platform::SampleBuffer&,
                             platform::CaptureConnection&) override {
        std::lock_guard lock(mutex_);
        ++drops_;
        changed_.notify_all();
    }

    void hold() { std::lock_guard lock(mutex_); holding_ = true; }
    void release() {
        { std::lock_guard lock(mutex_); holding_ = false; }
        changed_.notify_all();
    }
    bool waitForFrames(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return frames_.size() >= count; });
    }
    bool waitForDrops(int count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return drops_ >= count; });
    }
    std::vector<platform::SampleBuffer> frames() const { std::lock_guard lock(mutex_); return frames_; }
    int drops() const { std::lock_guard lock(mutex_); return drops_; }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<platform::SampleBuffer> frames_;
    int drops_ = 0;
    bool holding_ = false;
};

// Colours of the four corners of `cornerImage`.
inline constexpr std::uint32_t kTopLeft = 0xFFFF0000;      // red
inline constexpr std::uint32_t kTopRight = 0xFF00FF00;     // green
inline constexpr std::uint32_t kBottomLeft = 0xFF0000FF;   // blue
inline constexpr std::uint32_t kBottomRight = 0xFFFFFFFF;  // white
inline constexpr std::uint32_t kRest = 0xFF404040;

// A width x height image, grey, with a 2 x 2 block of each corner colour in its corner.
inline platform::Image cornerImage(int width, int height) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height, kRest);
    auto block = [&](int x0, int y0, std::uint32_t colour) {
        for (int y = y0; y < y0 + 2; ++y)
            for (int x = x0; x < x0 + 2; ++x) pixels[static_cast<std::size_t>(y) * width + x] = colour;
    };
    block(0, 0, kTopLeft);
    block(width - 2, 0, kTopRight);
    block(0, height - 2, kBottomLeft);
    block(width - 2, height - 2, kBottomRight);
    return *platform::Image::fromPixels(width, height, std::move(pixels));
}

}  // namespace mediatest
