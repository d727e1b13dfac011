#pragma once
// Capture devices, in place of the platform's camera devices: what each camera can do (focus and
// exposure points of interest, focus, exposure and white-balance modes, torch and flash, zoom),
// its settable state, and the configuration lock that every change needs. Where the frames come
// from is the device's FrameSource: a camera of the machine (a V4L2 device, read through
// GStreamer's v4l2src), a synthetic test pattern (videotestsrc), a set of image files, or frames
// that a test pushes itself (both through appsrc). Frames arrive in the sensor's landscape
// orientation, as on the phone.
//
// The device list is found once: the machine's /dev/video* nodes that V4L2 says capture video
// (a webcam's metadata node does not), each a back camera; on a machine without one, a single
// back "test camera" whose pattern is the synthetic one, or the images of the folder
// NORVALIX_CAMERA_FRAMES names. Tests replace the list or the node listing it is made from, and
// script each device's capabilities, lock failures, input failures and being in use elsewhere.
//
// Thread: any; each device guards its state with its own lock. Ownership: shared; the device
// list holds its devices for the life of the process (or until a test replaces it).
//
//   auto camera = platform::CaptureDevice::defaultDevice(platform::MediaType::video);
//   if (camera && camera->lockForConfiguration()) { camera->setFocusMode(...); camera->unlockForConfiguration(); }
#include "platform/foundation/Error.hpp"
#include "platform/graphics/Geometry.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/media/SampleBuffer.hpp"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

enum class MediaType { video, audio };
// Raw values are the platform's.
enum class CaptureDevicePosition { unspecified = 0, back = 1, front = 2 };
enum class FocusMode { locked = 0, autoFocus = 1, continuousAutoFocus = 2 };
enum class ExposureMode { locked = 0, autoExpose = 1, continuousAutoExposure = 2, custom = 3 };
enum class WhiteBalanceMode { locked = 0, autoWhiteBalance = 1, continuousAutoWhiteBalance = 2 };
enum class TorchMode { off = 0, on = 1, automatic = 2 };

// Error domain of the capture layer, with its codes.
inline constexpr const char* captureErrorDomain = "CaptureErrorDomain";
enum class CaptureErrorCode : long {
    deviceNotConfigured = -11800,   // the device cannot be locked or used
    deviceInUseByAnotherApplication = -11804,
    deviceNotAvailable = -11814,    // no such device, or it cannot be opened
    sessionNotRunning = -11803,     // the pipeline could not start or stopped with an error
};
Error captureError(CaptureErrorCode code, std::string description);

struct CaptureDeviceCapabilities {
    bool focusPointOfInterestSupported = false;
    std::vector<FocusMode> focusModes{FocusMode::locked};
    bool exposurePointOfInterestSupported = false;
    std::vector<ExposureMode> exposureModes{ExposureMode::locked};
    std::vector<WhiteBalanceMode> whiteBalanceModes{WhiteBalanceMode::locked};
    bool hasTorch = false;
    bool hasFlash = false;
    double videoMaxZoomFactor = 1;

    // What the test camera offers: every point and mode above, torch, flash and 4x zoom.
    static CaptureDeviceCapabilities full();
};

// Frames that a test hands to a device one at a time; each pushed frame goes through the real
// pipeline (appsrc) as soon as the session runs. Any thread.
class ScriptedFrames {
public:
    void push(const Image& frame);
    // Frames pushed and not yet taken by a running pipeline.
    std::size_t pending() const;
    // Ends the frames as an unplugged camera does: the pipeline, once it has taken the frames
    // pushed before, fails with `message` (its session's runtime error). The failure is spent by
    // the pipeline that meets it. A pipeline that has shown no frame yet is still starting, and a
    // failure then keeps it from playing.
    void fail(std::string message);

    // What a pipeline takes next: a frame, or the failure. Internal.
    struct Next {
        std::optional<Image> frame;
        std::optional<std::string> failure;
    };

private:
    friend class CapturePipeline;
    // Takes the next frame or failure, waiting at most until `stop` holds (then neither). Internal.
    Next take(const std::function<bool()>& stop);
    void wake();

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Image> frames_;
    std::optional<std::string> failure_;
};

// Where a device's frames come from, at what size and rate.
struct FrameSource {
    enum class Kind { videoDevice, testPattern, imageFiles, scripted };
    Kind kind = Kind::testPattern;
    std::string devicePath;          // videoDevice: "/dev/video0"
    int pattern = 0;                 // testPattern: videotestsrc's pattern number (0: colour bars)
    std::vector<std::string> files;  // imageFiles: PNG or JPEG files, shown in turn, looped
    std::shared_ptr<ScriptedFrames> scripted;  // scripted
    int width = 1280;
    int height = 720;
    int framesPerSecond = 30;
    // imageFiles and scripted: a picture higher than wide is turned a quarter counter-clockwise,
    // as a sensor held upright records it.
    bool turnPortraitToSensor = true;

    static FrameSource testPattern(int width, int height, int framesPerSecond, int pattern = 0);
    static FrameSource imageFiles(std::vector<std::string> files, int width, int height, int framesPerSecond);
    static FrameSource scriptedFrames(std::shared_ptr<ScriptedFrames> frames, int width, int height);
};

// One /dev/video* node as V4L2 describes it (VIDIOC_QUERYCAP).
struct VideoDeviceNode {
    std::string path;            // "/dev/video0"
    bool capturesVideo = false;  // the node's own capabilities include video capture
};

class CaptureDevice {
public:
    CaptureDevice(std::string uniqueID, std::string localizedName, CaptureDevicePosition position,
                  CaptureDeviceCapabilities capabilities, FrameSource source);

    // The devices in the order the machine lists them; the first back camera is the default.
    static std::vector<std::shared_ptr<CaptureDevice>> devices();
    static std::shared_ptr<CaptureDevice> defaultDevice(MediaType mediaType);
    // Replaces the device list (nullopt: find the machine's devices again). Tests only.
    static void setDevicesForTesting(std::optional<std::vector<std::shared_ptr<CaptureDevice>>> devices);
    // Replaces what lists the machine's V4L2 nodes when the list is found (null: the machine's
    // own). Takes effect at the next finding (setDevicesForTesting(std::nullopt)). Tests only.
    static void setVideoNodeListerForTesting(std::function<std::vector<VideoDeviceNode>()> lister);

    const std::string& uniqueID() const { return uniqueID_; }
    const std::string& localizedName() const { return localizedName_; }
    CaptureDevicePosition position() const { return position_; }
    bool hasMediaType(MediaType mediaType) const { return mediaType == MediaType::video; }
    const FrameSource& frameSource() const { return source_; }

    // --- Capabilities
    bool isFocusPointOfInterestSupported() const;
    bool isFocusModeSupported(FocusMode mode) const;
    bool isExposurePointOfInterestSupported() const;
    bool isExposureModeSupported(ExposureMode mode) const;
    bool isWhiteBalanceModeSupported(WhiteBalanceMode mode) const;
    bool hasTorch() const;
    bool hasFlash() const;
    double videoMaxZoomFactor() const;

    // --- The configuration lock. False (and `error` set) when the device cannot be locked now;
    // each failure is counted.
    bool lockForConfiguration(Error* error = nullptr);
    void unlockForConfiguration();
    bool isLockedForConfiguration() const;

    // --- State. A change while the device is not locked is a programming error and stops the
    // process; an unsupported mode or point is refused (the state stays) with a console line.
    FocusMode focusMode() const;
    void setFocusMode(FocusMode mode);
    Point focusPointOfInterest() const;
    void setFocusPointOfInterest(Point point);
    ExposureMode exposureMode() const;
    void setExposureMode(ExposureMode mode);
    Point exposurePointOfInterest() const;
    void setExposurePointOfInterest(Point point);
    WhiteBalanceMode whiteBalanceMode() const;
    void setWhiteBalanceMode(WhiteBalanceMode mode);
    TorchMode torchMode() const;
    void setTorchMode(TorchMode mode);
    double videoZoomFactor() const;
    void setVideoZoomFactor(double factor);
    // The frame rate bounds; invalid (the source's own rate) until set.
    MediaTime activeVideoMinFrameDuration() const;
    void setActiveVideoMinFrameDuration(MediaTime duration);
    MediaTime activeVideoMaxFrameDuration() const;
    void setActiveVideoMaxFrameDuration(MediaTime duration);

    // --- Scripting, for tests
    void setCapabilitiesForTesting(CaptureDeviceCapabilities capabilities);
    // Every lock fails with this error (nullopt: locks work again).
    void setLockFailureForTesting(std::optional<Error> error);
    int lockFailureCount() const;
    int lockCount() const;
    // Making an input of this device fails with this error.
    void setInputFailureForTesting(std::optional<Error> error);
    std::optional<Error> inputFailure() const;
    // Another session holds the device: a session cannot add its input.
    void setInUseByAnotherSessionForTesting(bool inUse);
    bool isInUseByAnotherSession() const;

private:
    void requireLock(const char* what) const;

    const std::string uniqueID_;
    const std::string localizedName_;
    const CaptureDevicePosition position_;
    const FrameSource source_;

    mutable std::mutex mutex_;
    CaptureDeviceCapabilities capabilities_;
    bool locked_ = false;
    int lockCount_ = 0;
    int lockFailures_ = 0;
    std::optional<Error> lockFailure_;
    std::optional<Error> inputFailure_;
    bool inUseElsewhere_ = false;
    FocusMode focusMode_ = FocusMode::locked;
    Point focusPoint_{0.5, 0.5};
    ExposureMode exposureMode_ = ExposureMode::locked;
    Point exposurePoint_{0.5, 0.5};
    WhiteBalanceMode whiteBalanceMode_ = WhiteBalanceMode::locked;
    TorchMode torchMode_ = TorchMode::off;
    double zoom_ = 1;
    MediaTime minFrameDuration_{};
    MediaTime maxFrameDuration_{};
};

}  // namespace platform
