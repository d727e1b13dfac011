#pragma once
// The GStreamer pipeline behind a running capture session: source (v4l2src, videotestsrc or
// appsrc), conversion to BGRA at the source's size and rate, and an appsink whose streaming
// thread hands each frame over. Internal to platform/media.
//
// Thread: made and destroyed by the session under its state lock, never on GStreamer's threads.
// `onFrame` and `onError` run on GStreamer's streaming threads (or the feeder thread).
#include "platform/media/CaptureDevice.hpp"
#include "platform/media/SampleBuffer.hpp"

#include <functional>
#include <memory>
#include <string>

namespace platform {

class CapturePipeline {
public:
    using FrameHandler = std::function<void(const SampleBuffer&)>;
    using ErrorHandler = std::function<void(const std::string&)>;

    // Builds the pipeline for `device` and waits (a few seconds at most) until it plays. Nothing,
    // with `error` set, when GStreamer, an element or the source is missing or refuses to start.
    static std::unique_ptr<CapturePipeline> start(const CaptureDevice& device, FrameHandler onFrame,
                                                  ErrorHandler onError, std::string* error);
    // Stops the pipeline and waits for its threads: no handler runs after this returns.
    ~CapturePipeline();

    struct State;

private:
    explicit CapturePipeline(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace platform
