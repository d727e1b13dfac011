/*
 * Runs a GStreamer pipeline that turns a device's frame source into BGRA frames of a fixed size
 * and hands them to a callback. start() builds and links the elements, starts a feeder thread for
 * image files and scripted frames, and checks the state change before giving out the object.
 * Frames pass from the source through conversion to an appsink, whose callback wraps the mapped
 * memory as a sample buffer; errors arrive through the bus handler. These threads share State,
 * whose destructor stops them in a set order.
 */
#include "platform/media/CapturePipeline.hpp"


#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
// Clang reports the sanitizer through __has_feature. The test is nested because a preprocessor
// without that macro could not parse the call.
#define NORVALIX_THREAD_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
// GCC announces the sanitizer with this predefined macro instead.
#define NORVALIX_THREAD_SANITIZER 1
#endif
#ifdef NORVALIX_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif

namespace platform {

namespace {

// GStreamer starts, runs and stops its streaming threads with GLib's locks, which
// ThreadSanitizer does not see: these tell it of those hand-overs of the pipeline's state (what
// the starting thread wrote is seen by the streaming threads' callbacks, and what they did is seen
// by the thread that stops the pipeline). Nothing outside a ThreadSanitizer build.
void handOver([[maybe_unused]] const void* state) {
#ifdef NORVALIX_THREAD_SANITIZER
    __tsan_release(const_cast<void*>(state));
#endif
}
void takeOver([[maybe_unused]] const void* state) {
#ifdef NORVALIX_THREAD_SANITIZER
    __tsan_acquire(const_cast<void*>(state));
#endif
}

// A callback of GStreamer's threads: it sees the pipeline's state as started, and what it does
// is seen by the stop.
struct InCallback {
    explicit InCallback(const void* state) : state_(state) { takeOver(state_); }
    ~InCallback() { handOver(state_); }
    InCallback(const InCallback&) = delete;
    InCallback& operator=(const InCallback&) = delete;
    const void* state_;
};

// call_once makes concurrent first callers wait for a single gst_init_check. ready and failure are
// written only inside it, so reading them afterwards needs no lock. A failure is remembered: later
// calls return the same text without another try.
bool initializeGStreamer(std::string* error) {
    static std::once_flag once;
    static bool ready = false;
    static std::string failure;
    std::call_once(once, [] {
        GError* gerror = nullptr;
        ready = gst_init_check(nullptr, nullptr, &gerror) != FALSE;
        if (!ready) {
            failure = gerror ? gerror->message : "GStreamer could not be initialised";
            if (gerror) g_error_free(gerror);
        }
    });
    if (!ready && error) *error = failure;
    return ready;
}

// A mapped frame of a sample, kept while any pixel buffer refers to it.
struct MappedFrame {
    GstSample* sample = nullptr;
    GstVideoFrame frame{};
    bool mapped = false;
    // Unmaps first, while the sample still holds the buffer behind the mapping. When mapping
    // failed, mapped is false and only the sample is released.
    ~MappedFrame() {
        if (mapped) gst_video_frame_unmap(&frame);
        if (sample) gst_sample_unref(sample);
    }
};

std::optional<Image> loadImage(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return Image::fromData(bytes);
}

// A picture as the sensor records it, at the source's size, as BGRA bytes.
std::optional<std::vector<std::uint8_t>> sensorFrame(const Image& picture, const FrameSource& source) {
    Image upright = picture.upright();
    // A 720x1280 picture becomes 1280x720 here and then needs no scaling for a source of that
    // size. A square picture is not turned.
    if (source.turnPortraitToSensor && upright.pixelHeight() > upright.pixelWidth()) {
        upright = upright.rotatedQuarterTurns(-1);
    }
    std::optional<Image> sized = upright.pixelWidth() == source.width && upright.pixelHeight() == source.height
                                     ? std::optional<Image>(upright)
                                     : upright.scaledTo(source.width, source.height, InterpolationQuality::medium);
    if (!sized) return std::nullopt;
    const auto& argb = sized->argb();
    std::vector<std::uint8_t> bytes(argb.size() * 4);
    // Rows are packed without padding: 1280x720 gives 3,686,400 bytes. The plain copy relies on a
    // little-endian machine, where the 32-bit value 0xFF112233 lies in memory as 33 22 11 FF,
    // which is BGRA order.
    std::memcpy(bytes.data(), argb.data(), bytes.size());
    return bytes;
}

}  // namespace

// GStreamer's callbacks and the feeder hold raw pointers to this object, so it must stay at one
// address until its destructor has stopped them. The handlers, source, appsrc and framesPerSecond
// are set before those threads start and only read afterwards; stopping is atomic because it
// changes while they run.
struct CapturePipeline::State {
    GstElement* pipeline = nullptr;
    GstElement* appsrc = nullptr;
    FrameHandler onFrame;
    ErrorHandler onError;
    std::atomic<bool> stopping{false};
    std::thread feeder;
    FrameSource source;
    int framesPerSecond = 30;

    // The order matters. Setting stopping first ends the feeder loops and silences the handlers,
    // wake() releases a feeder waiting in take(), and the change to NULL releases one blocked in a
    // push; only then is join sure to return. Because this waits for running callbacks, a handler
    // must not destroy its own pipeline. The null checks let it clean up a start() that failed
    // halfway.
    ~State() {
        stopping.store(true);
        if (source.scripted) source.scripted->wake();
        if (appsrc) gst_app_src_end_of_stream(GST_APP_SRC(appsrc));
        if (pipeline) {
            // Reaching NULL waits for the streaming threads and unblocks a waiting push.
            gst_element_set_state(pipeline, GST_STATE_NULL);
        }
        takeOver(this);
        if (feeder.joinable()) feeder.join();
        if (pipeline) {
            GstBus* bus = gst_element_get_bus(pipeline);
            // Takes the raw State pointer out of the bus, which could outlive the pipeline if
            // something else holds a reference.
            gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
            gst_object_unref(bus);
            gst_object_unref(pipeline);
        }
        // Released after the join, because the feeder uses appsrc until it ends.
        if (appsrc) gst_object_unref(appsrc);
    }

    // A sync handler runs on the thread that posts the message, so onError may be called from a
    // streaming thread or from the feeder, even before start() has returned. Errors posted during
    // the stop are not reported.
    static GstBusSyncReply onBusMessage(GstBus*, GstMessage* message, gpointer data) {
        auto* self = static_cast<State*>(data);
        InCallback callback(self);
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR && !self->stopping.load()) {
            GError* gerror = nullptr;
            gst_message_parse_error(message, &gerror, nullptr);
            std::string text = gerror ? gerror->message : "capture pipeline error";
            if (gerror) g_error_free(gerror);
            if (self->onError) self->onError(text);
        }
        return GST_BUS_DROP;
    }

    // Runs on the sink's streaming thread, so a slow onFrame holds up the frames behind it.
    static GstFlowReturn onNewSample(GstAppSink* sink, gpointer data) {
        auto* self = static_cast<State*>(data);
        InCallback callback(self);
        GstSample* sample = gst_app_sink_pull_sample(sink);
        if (sample == nullptr) return GST_FLOW_OK;
        GstVideoInfo info;
        GstCaps* caps = gst_sample_get_caps(sample);
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        auto mapped = std::make_shared<MappedFrame>();
        mapped->sample = sample;  // owned from here on
        // A sample that cannot be mapped is skipped: GST_FLOW_OK keeps the stream running, and
        // leaving the function lets MappedFrame release the sample.
        if (caps == nullptr || buffer == nullptr || !gst_video_info_from_caps(&info, caps) ||
            !gst_video_frame_map(&mapped->frame, &info, buffer, GST_MAP_READ)) {
            return GST_FLOW_OK;
        }
        mapped->mapped = true;
        const int width = GST_VIDEO_FRAME_WIDTH(&mapped->frame);
        const int height = GST_VIDEO_FRAME_HEIGHT(&mapped->frame);
        // Rows may be padded, so the stride is read from the frame and not taken as width * 4.
        const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&mapped->frame, 0);
        const auto* pixels = static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&mapped->frame, 0));
        const GstClockTime pts = GST_BUFFER_PTS(buffer);
        auto pixelBuffer = PixelBuffer::wrap(width, height, stride, pixels, mapped);
        if (pixelBuffer && !self->stopping.load() && self->onFrame) {
            // A buffer without a timestamp is reported at time 0.
            self->onFrame(SampleBuffer(std::move(pixelBuffer),
                                       std::chrono::nanoseconds(GST_CLOCK_TIME_IS_VALID(pts) ? pts : 0)));
        }
        return GST_FLOW_OK;
    }

    // Image files come with a computed time. Scripted frames pass nullopt, and the source's
    // do-timestamp setting stamps them on arrival.
    void pushFrame(const std::vector<std::uint8_t>& bytes, std::optional<GstClockTime> pts) {
        GstBuffer* buffer = gst_buffer_new_allocate(nullptr, bytes.size(), nullptr);
        gst_buffer_fill(buffer, 0, bytes.data(), bytes.size());
        if (pts) {
            GST_BUFFER_PTS(buffer) = *pts;
            GST_BUFFER_DURATION(buffer) = gst_util_uint64_scale_int(1, GST_SECOND, framesPerSecond);
        }
        handOver(this);  // the pixels, to the streaming thread that the app source hands them to
        gst_app_src_push_buffer(GST_APP_SRC(appsrc), buffer);  // takes the buffer
    }

    // Needs at least one frame, which start() ensures, or the modulo would divide by zero. With 2
    // frames at 30 per second the duration is 33,333,333 ns, so n = 3 shows the second picture at
    // 99,999,999 ns. No sleep is needed: the push blocks once the source's queue is full, and the
    // sink plays by the clock.
    void feedImageFiles(std::vector<std::vector<std::uint8_t>> frames) {
        const GstClockTime duration = gst_util_uint64_scale_int(1, GST_SECOND, framesPerSecond);
        for (std::uint64_t n = 0; !stopping.load(); ++n) {
            pushFrame(frames[n % frames.size()], n * duration);
        }
    }

    void feedScripted() {
        while (!stopping.load()) {
            ScriptedFrames::Next next = source.scripted->take([this] { return stopping.load(); });
            if (next.failure) {
                // As a source whose device went away: an error on the bus from the source.
                GST_ELEMENT_ERROR(appsrc, RESOURCE, READ, ("%s", next.failure->c_str()), (nullptr));
                // The failure ends this feeder, so frames pushed later stay queued for another
                // pipeline.
                break;
            }
            // Neither a frame nor a failure: stopping was set during the wait.
            if (!next.frame) break;
            // A frame that cannot be brought to the source's size is dropped, and the loop goes
            // on.
            if (auto bytes = sensorFrame(*next.frame, source)) pushFrame(*bytes, std::nullopt);
        }
    }
};

CapturePipeline::CapturePipeline(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defined here, where State is complete, because unique_ptr needs the full type to delete it.
// Destroying the object runs ~State and so stops the pipeline.
CapturePipeline::~CapturePipeline() = default;

std::unique_ptr<CapturePipeline> CapturePipeline::start(const CaptureDevice& device, FrameHandler onFrame,
                                                        ErrorHandler onError, std::string* error) {
    // Returning null also destroys the local state once it exists, and its destructor undoes what
    // was stored there so far.
    auto fail = [error](std::string text) -> std::unique_ptr<CapturePipeline> {
        if (error) *error = std::move(text);
        return nullptr;
    };
    if (!initializeGStreamer(error)) return nullptr;

    auto state = std::make_unique<State>();
    // A copy, so the running pipeline does not depend on the device object; for scripted frames it
    // shares the queue.
    state->source = device.frameSource();
    state->onFrame = std::move(onFrame);
    state->onError = std::move(onError);
    const FrameSource& source = state->source;
    const MediaTime minDuration = device.activeVideoMinFrameDuration();
    state->framesPerSecond = source.framesPerSecond;
    if (minDuration.isValid() && minDuration.value > 0) {
        // A minimum duration of 1/15 s gives 15 frames per second. One of 4 s would round to 0 and
        // is raised to 1.
        state->framesPerSecond = std::max(1, static_cast<int>(std::lround(1.0 / minDuration.seconds())));
    }
    if (source.width <= 0 || source.height <= 0 || state->framesPerSecond <= 0) {
        return fail("the frame source has no size or rate");
    }

    // Frames to feed an appsrc, decoded before the pipeline starts.
    std::vector<std::vector<std::uint8_t>> fileFrames;
    if (source.kind == FrameSource::Kind::imageFiles) {
        // Unreadable files are skipped, and one good picture is enough. All decoded pictures stay
        // in memory at the source's size while the pipeline runs.
        for (const auto& path : source.files) {
            if (auto picture = loadImage(path)) {
                if (auto bytes = sensorFrame(*picture, source)) fileFrames.push_back(std::move(*bytes));
            }
        }
        if (fileFrames.empty()) return fail("no readable image among the frame source's files");
    }
    if (source.kind == FrameSource::Kind::scripted && !source.scripted) {
        return fail("the scripted frame source has no frames object");
    }

    auto make = [](const char* factory) { return gst_element_factory_make(factory, nullptr); };
    GstElement* pipeline = gst_pipeline_new("norvalix-capture");
    GstElement* src = nullptr;
    switch (source.kind) {
        case FrameSource::Kind::videoDevice:
            src = make("v4l2src");
            if (src) g_object_set(src, "device", source.devicePath.c_str(), nullptr);
            break;
        case FrameSource::Kind::testPattern:
            src = make("videotestsrc");
            if (src) g_object_set(src, "is-live", TRUE, "pattern", source.pattern, nullptr);
            break;
        case FrameSource::Kind::imageFiles:
        case FrameSource::Kind::scripted: src = make("appsrc"); break;
    }
    GstElement* convert = make("videoconvert");
    GstElement* scale = make("videoscale");
    GstElement* rate = make("videorate");
    GstElement* filter = make("capsfilter");
    GstElement* sink = make("appsink");
    if (!pipeline || !src || !convert || !scale || !rate || !filter || !sink) {
        for (GstElement* e : {src, convert, scale, rate, filter, sink}) {
            // A new element has a floating reference; ref_sink turns it into an owned one, so the
            // unref frees the element. None of them is in the pipeline yet, so freeing the
            // pipeline would not reach them.
            if (e) gst_object_unref(gst_object_ref_sink(e));
        }
        if (pipeline) gst_object_unref(pipeline);
        return fail("a GStreamer element is missing (gstreamer1.0-plugins-base and -good)");
    }

    GstCaps* bgra = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRA", "width", G_TYPE_INT,
                                        source.width, "height", G_TYPE_INT, source.height, "framerate",
                                        GST_TYPE_FRACTION, state->framesPerSecond, 1, nullptr);
    g_object_set(filter, "caps", bgra, nullptr);
    const bool scripted = source.kind == FrameSource::Kind::scripted;
    if (source.kind == FrameSource::Kind::imageFiles || scripted) {
        GstCaps* srcCaps = gst_caps_copy(bgra);
        if (scripted) {
            // Pushed frames have no rate: a variable rate, timestamped on arrival.
            gst_caps_set_simple(srcCaps, "framerate", GST_TYPE_FRACTION, 0, 1, nullptr);
        }
        // Two frames may queue before a push blocks: 1280 * 720 * 4 * 2 = 7,372,800 bytes. The
        // cast to guint64 is needed because g_object_set reads its variadic arguments by the
        // property's type.
        g_object_set(src, "caps", srcCaps, "format", GST_FORMAT_TIME, "is-live", TRUE, "block", TRUE,
                     "max-bytes", static_cast<guint64>(source.width) * source.height * 4 * 2, "do-timestamp",
                     scripted ? TRUE : FALSE, nullptr);
        gst_caps_unref(srcCaps);
        // State's own reference, apart from the one the pipeline will hold.
        state->appsrc = GST_ELEMENT(gst_object_ref(src));
    }
    if (scripted) {
        // A pushed frame goes through at once, whatever its time.
        GstCaps* anyRate = gst_caps_copy(bgra);
        gst_caps_set_simple(anyRate, "framerate", GST_TYPE_FRACTION, 0, 1, nullptr);
        g_object_set(filter, "caps", anyRate, nullptr);
        gst_caps_unref(anyRate);
    }
    gst_caps_unref(bgra);
    // At most one frame waits in the sink, and a newer one replaces it. With sync on, frames are
    // shown by their timestamps; scripted ones are delivered as they come.
    g_object_set(sink, "max-buffers", 1u, "drop", TRUE, "sync", scripted ? FALSE : TRUE, "enable-last-sample",
                 FALSE, nullptr);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = &State::onNewSample;
    // The raw pointer stays valid when the unique_ptr is moved at the end, since the State object
    // itself does not move.
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, state.get(), nullptr);

    // The bin takes over the floating references, so from here on freeing the pipeline frees the
    // elements.
    gst_bin_add_many(GST_BIN(pipeline), src, convert, scale, rate, filter, sink, nullptr);
    // Scripted frames were already sized by sensorFrame and have no fixed rate, so their chain
    // leaves out scale and rate.
    bool linked = scripted ? gst_element_link_many(src, convert, filter, sink, nullptr)
                           : gst_element_link_many(src, convert, scale, rate, filter, sink, nullptr);
    // Stored before the link check, so that ~State frees the pipeline on that error too.
    state->pipeline = pipeline;
    if (!linked) return fail("the capture pipeline could not be linked");

    GstBus* bus = gst_element_get_bus(pipeline);
    gst_bus_set_sync_handler(bus, &State::onBusMessage, state.get(), nullptr);
    gst_object_unref(bus);

    if (source.kind == FrameSource::Kind::imageFiles) {
        // Started only after appsrc, source and framesPerSecond are set, because the feeder reads
        // them without a lock.
        state->feeder = std::thread([s = state.get(), frames = std::move(fileFrames)]() mutable {
            s->feedImageFiles(std::move(frames));
        });
    } else if (scripted) {
        state->feeder = std::thread([s = state.get()] { s->feedScripted(); });
    }

    handOver(state.get());
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        return fail("the capture pipeline did not start");
    }
    // A live pipeline's sink commits to playing with its first frame; pushed frames may come
    // much later, so for them it is enough that nothing failed.
    GstState current = GST_STATE_NULL;
    const GstStateChangeReturn result =
        gst_element_get_state(pipeline, &current, nullptr, scripted ? 0 : 5 * GST_SECOND);
    // For a camera, a test pattern or image files, ASYNC here means that 5 seconds passed without
    // reaching PLAYING, and start() gives up. The scripted case uses a timeout of 0 and fails only
    // on a reported failure.
    if (result == GST_STATE_CHANGE_FAILURE ||
        (result == GST_STATE_CHANGE_ASYNC && current != GST_STATE_PLAYING && !scripted)) {
        return fail("the capture pipeline did not reach the playing state");
    }
    return std::unique_ptr<CapturePipeline>(new CapturePipeline(std::move(state)));
}

}  // namespace platform
