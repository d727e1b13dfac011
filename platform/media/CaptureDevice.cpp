/*
 * Finds the capture devices, keeps one list of them, and holds each device's settable state behind
 * a configuration lock. The list is built on the first call to devices() and handed out as a copy
 * of shared pointers, so callers share the device objects. A device only records its modes, points
 * and zoom; nothing here sends them to hardware. Setters of the camera state need
 * lockForConfiguration first; those tied to a capability then store or refuse the value.
 * ScriptedFrames is a separate queue between a pushing thread and the pipeline's feeder.
 */
#include "platform/media/CaptureDevice.hpp"

#include "platform/foundation/Console.hpp"

#include <linux/videodev2.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace platform {

// The code travels as its number: deviceNotAvailable becomes -11814 in captureErrorDomain.
Error captureError(CaptureErrorCode code, std::string description) {
    return Error::withDescription(captureErrorDomain, static_cast<long>(code), std::move(description));
}

CaptureDeviceCapabilities CaptureDeviceCapabilities::full() {
    CaptureDeviceCapabilities c;
    c.focusPointOfInterestSupported = true;
    c.focusModes = {FocusMode::locked, FocusMode::autoFocus, FocusMode::continuousAutoFocus};
    c.exposurePointOfInterestSupported = true;
    // ExposureMode::custom is not in the list, so a device with these capabilities refuses it in
    // setExposureMode.
    c.exposureModes = {ExposureMode::locked, ExposureMode::autoExpose, ExposureMode::continuousAutoExposure};
    c.whiteBalanceModes = {WhiteBalanceMode::locked, WhiteBalanceMode::autoWhiteBalance,
                           WhiteBalanceMode::continuousAutoWhiteBalance};
    c.hasTorch = true;
    c.hasFlash = true;
    c.videoMaxZoomFactor = 4;
    return c;
}

// --- ScriptedFrames

void ScriptedFrames::push(const Image& frame) {
    {
        std::lock_guard lock(mutex_);
        frames_.push_back(frame);
    }
    // Notified after the lock is released, so the woken thread can take the mutex at once.
    changed_.notify_all();
}

std::size_t ScriptedFrames::pending() const {
    std::lock_guard lock(mutex_);
    return frames_.size();
}

void ScriptedFrames::fail(std::string message) {
    {
        std::lock_guard lock(mutex_);
        // At most one failure is pending: a second one set before the first is taken replaces it.
        failure_ = std::move(message);
    }
    changed_.notify_all();
}

// Frames go before a failure: after push, push, fail, three calls return frame, frame, failure,
// and a fourth waits. An empty Next therefore means that stop held with nothing queued. The
// predicate runs with mutex_ held, so stop must not call into this object.
ScriptedFrames::Next ScriptedFrames::take(const std::function<bool()>& stop) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !frames_.empty() || failure_ || stop(); });
    Next next;
    if (!frames_.empty()) {
        next.frame = frames_.front();
        frames_.pop_front();
    } else if (failure_) {
        // The exchange clears the failure while handing it over, so the next pipeline on the same
        // frames does not meet it again.
        next.failure = std::exchange(failure_, std::nullopt);
    }
    return next;
}

// The empty locked block matters. A waiter that has just found stop false holds the mutex until it
// sleeps, so taking the mutex here keeps the notification from falling in between and being lost.
// Whatever stop reads must be set before this call.
void ScriptedFrames::wake() {
    { std::lock_guard lock(mutex_); }
    changed_.notify_all();
}

// --- FrameSource

FrameSource FrameSource::testPattern(int width, int height, int framesPerSecond, int pattern) {
    FrameSource s;
    s.kind = Kind::testPattern;
    s.width = width;
    s.height = height;
    s.framesPerSecond = framesPerSecond;
    s.pattern = pattern;
    return s;
}

FrameSource FrameSource::imageFiles(std::vector<std::string> files, int width, int height, int framesPerSecond) {
    FrameSource s;
    s.kind = Kind::imageFiles;
    s.files = std::move(files);
    s.width = width;
    s.height = height;
    s.framesPerSecond = framesPerSecond;
    return s;
}

// No rate is passed, so framesPerSecond keeps its default of 30.
FrameSource FrameSource::scriptedFrames(std::shared_ptr<ScriptedFrames> frames, int width, int height) {
    FrameSource s;
    s.kind = Kind::scripted;
    s.scripted = std::move(frames);
    s.width = width;
    s.height = height;
    return s;
}

// --- The device list

namespace {

// What V4L2 says of one node; a node that cannot be opened or asked captures nothing.
VideoDeviceNode describeVideoNode(const std::string& path) {
    VideoDeviceNode node{path, false};
    // Opened for reading and writing, so a node this process may not write to counts as not
    // capturing.
    const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return node;
    v4l2_capability capability{};
    if (::ioctl(fd, VIDIOC_QUERYCAP, &capability) == 0) {
        // A driver that reports per-node capabilities says what this node does; the others
        // report for the whole device.
        const std::uint32_t caps =
            (capability.capabilities & V4L2_CAP_DEVICE_CAPS) != 0 ? capability.device_caps : capability.capabilities;
        // Either the single-planar or the multi-planar capture bit is enough.
        node.capturesVideo = (caps & (V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_VIDEO_CAPTURE_MPLANE)) != 0;
    }
    ::close(fd);
    return node;
}

std::vector<VideoDeviceNode> machineVideoNodes() {
    std::error_code ec;
    std::vector<std::string> paths;
    // With the error_code form, a folder that cannot be opened gives an empty range instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator("/dev", ec)) {
        const std::string name = entry.path().filename().string();
        struct stat info {};
        // rfind from position 0 matches the start of the name only. stat follows links, so a link
        // named video... to a character device counts as a node too.
        if (name.rfind("video", 0) == 0 && ::stat(entry.path().c_str(), &info) == 0 && S_ISCHR(info.st_mode)) {
            paths.push_back(entry.path().string());
        }
    }
    // Directory order is unspecified, so sorting fixes the device order. It is a text sort:
    // /dev/video10 comes before /dev/video2.
    std::sort(paths.begin(), paths.end());
    std::vector<VideoDeviceNode> nodes;
    for (const auto& path : paths) nodes.push_back(describeVideoNode(path));
    return nodes;
}

// The result is never empty: when no listed node captures video, the test camera is added. A null
// listNodes means the machine's own nodes.
std::vector<std::shared_ptr<CaptureDevice>> discoverDevices(
    const std::function<std::vector<VideoDeviceNode>()>& listNodes) {
    std::vector<std::shared_ptr<CaptureDevice>> found;
    std::error_code ec;
    for (const auto& node : listNodes ? listNodes() : machineVideoNodes()) {
        if (!node.capturesVideo) continue;
        FrameSource source;
        source.kind = FrameSource::Kind::videoDevice;
        source.devicePath = node.path;
        CaptureDeviceCapabilities capabilities;
        // Only the focus modes go beyond the defaults. There is no torch, flash or point of
        // interest, and the maximum zoom is 1, so setVideoZoomFactor(2) stores 1.
        capabilities.focusModes = {FocusMode::locked, FocusMode::continuousAutoFocus};
        found.push_back(std::make_shared<CaptureDevice>("v4l2:" + node.path, "Camera " + node.path,
                                                        CaptureDevicePosition::back, capabilities, source));
    }
    if (!found.empty()) return found;

    FrameSource source = FrameSource::testPattern(1280, 720, 30, 0);
    // The test pattern stays when the variable is unset or empty, and also when the folder holds
    // no matching file.
    if (const char* folder = std::getenv("NORVALIX_CAMERA_FRAMES"); folder != nullptr && *folder != '\0') {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
            const std::string extension = entry.path().extension().string();
            // The comparison is case-sensitive: photo.jpg is taken, photo.JPG is not.
            if (entry.is_regular_file(ec) && (extension == ".png" || extension == ".jpg" || extension == ".jpeg")) {
                files.push_back(entry.path().string());
            }
        }
        // The path order becomes the order in which the pictures are shown.
        std::sort(files.begin(), files.end());
        if (!files.empty()) source = FrameSource::imageFiles(std::move(files), 1280, 720, 30);
    }
    found.push_back(std::make_shared<CaptureDevice>("norvalix.testcamera.back", "Test camera",
                                                    CaptureDevicePosition::back,
                                                    CaptureDeviceCapabilities::full(), source));
    return found;
}

// The mutex guards both other members. In devices, nullopt means "not searched yet", while an
// empty vector is a finished list without devices and starts no search.
struct DeviceList {
    std::mutex mutex;
    std::optional<std::vector<std::shared_ptr<CaptureDevice>>> devices;
    std::function<std::vector<VideoDeviceNode>()> listNodes;  // null: the machine's nodes
};

// The function-local static makes the first creation thread-safe, and no destructor runs at exit
// while another thread may still use the list.
DeviceList& deviceList() {
    static auto* list = new DeviceList();  // lives for the process
    return *list;
}

}  // namespace

std::vector<std::shared_ptr<CaptureDevice>> CaptureDevice::devices() {
    auto& list = deviceList();
    std::lock_guard lock(list.mutex);
    // The search runs with the list mutex held, so concurrent first calls search once. A lister
    // must not call devices() or the list's testing setters, because the mutex is not recursive.
    if (!list.devices) list.devices = discoverDevices(list.listNodes);
    return *list.devices;
}

std::shared_ptr<CaptureDevice> CaptureDevice::defaultDevice(MediaType mediaType) {
    for (const auto& device : devices()) {
        // hasMediaType holds for video only, so asking for audio ends in nullptr, as does a list
        // without a back camera.
        if (device->hasMediaType(mediaType) && device->position() == CaptureDevicePosition::back) return device;
    }
    return nullptr;
}

void CaptureDevice::setDevicesForTesting(std::optional<std::vector<std::shared_ptr<CaptureDevice>>> devices) {
    auto& list = deviceList();
    std::lock_guard lock(list.mutex);
    // Shared pointers handed out earlier keep their old devices alive; only later devices() calls
    // see the change.
    list.devices = std::move(devices);
}

void CaptureDevice::setVideoNodeListerForTesting(std::function<std::vector<VideoDeviceNode>()> lister) {
    auto& list = deviceList();
    std::lock_guard lock(list.mutex);
    list.listNodes = std::move(lister);
}

// --- One device

CaptureDevice::CaptureDevice(std::string uniqueID, std::string localizedName, CaptureDevicePosition position,
                             CaptureDeviceCapabilities capabilities, FrameSource source)
    : uniqueID_(std::move(uniqueID)),
      localizedName_(std::move(localizedName)),
      position_(position),
      source_(std::move(source)),
      capabilities_(std::move(capabilities)) {}

namespace {
// T is deduced from both arguments, so the value must have exactly the vector's element type.
template <typename T>
bool contains(const std::vector<T>& values, T value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}
}  // namespace

// The capability queries take the lock because setCapabilitiesForTesting can replace the whole set
// at any time. An answer is a snapshot; the setters check again for themselves.
bool CaptureDevice::isFocusPointOfInterestSupported() const {
    std::lock_guard lock(mutex_);
    return capabilities_.focusPointOfInterestSupported;
}
bool CaptureDevice::isFocusModeSupported(FocusMode mode) const {
    std::lock_guard lock(mutex_);
    return contains(capabilities_.focusModes, mode);
}
bool CaptureDevice::isExposurePointOfInterestSupported() const {
    std::lock_guard lock(mutex_);
    return capabilities_.exposurePointOfInterestSupported;
}
bool CaptureDevice::isExposureModeSupported(ExposureMode mode) const {
    std::lock_guard lock(mutex_);
    return contains(capabilities_.exposureModes, mode);
}
bool CaptureDevice::isWhiteBalanceModeSupported(WhiteBalanceMode mode) const {
    std::lock_guard lock(mutex_);
    return contains(capabilities_.whiteBalanceModes, mode);
}
bool CaptureDevice::hasTorch() const {
    std::lock_guard lock(mutex_);
    return capabilities_.hasTorch;
}
bool CaptureDevice::hasFlash() const {
    std::lock_guard lock(mutex_);
    return capabilities_.hasFlash;
}
double CaptureDevice::videoMaxZoomFactor() const {
    std::lock_guard lock(mutex_);
    return capabilities_.videoMaxZoomFactor;
}

// Fails only while a scripted failure is set. Success sets a flag that records neither owner nor
// depth: a second lock without an unlock also succeeds, and one unlock ends both. Two refused
// tries and one good one leave lockFailures_ at 2 and lockCount_ at 1.
bool CaptureDevice::lockForConfiguration(Error* error) {
    std::lock_guard lock(mutex_);
    if (lockFailure_) {
        ++lockFailures_;
        if (error) *error = *lockFailure_;
        return false;
    }
    locked_ = true;
    ++lockCount_;
    return true;
}

void CaptureDevice::unlockForConfiguration() {
    std::lock_guard lock(mutex_);
    locked_ = false;
}

bool CaptureDevice::isLockedForConfiguration() const {
    std::lock_guard lock(mutex_);
    return locked_;
}

// Expects mutex_ to be held by the caller. It reads locked_ directly, since
// isLockedForConfiguration() would lock the same non-recursive mutex a second time.
void CaptureDevice::requireLock(const char* what) const {
    if (!locked_) {
        fatalError(std::string("CaptureDevice: ") + what + " changed without lockForConfiguration");
    }
}

FocusMode CaptureDevice::focusMode() const {
    std::lock_guard lock(mutex_);
    return focusMode_;
}
// The configuration check, the capability check and the store share one hold of the mutex, so
// neither the lock flag nor the capabilities can change between them. The other mode setters
// follow the same order.
void CaptureDevice::setFocusMode(FocusMode mode) {
    std::lock_guard lock(mutex_);
    requireLock("focusMode");
    if (!contains(capabilities_.focusModes, mode)) {
        consolePrint("CaptureDevice: focus mode not supported");
        return;
    }
    focusMode_ = mode;
}
Point CaptureDevice::focusPointOfInterest() const {
    std::lock_guard lock(mutex_);
    return focusPoint_;
}
void CaptureDevice::setFocusPointOfInterest(Point point) {
    std::lock_guard lock(mutex_);
    requireLock("focusPointOfInterest");
    if (!capabilities_.focusPointOfInterestSupported) {
        consolePrint("CaptureDevice: focus point of interest not supported");
        return;
    }
    // Point and mode are independent state: storing one leaves the other as it is.
    focusPoint_ = point;
}
ExposureMode CaptureDevice::exposureMode() const {
    std::lock_guard lock(mutex_);
    return exposureMode_;
}
void CaptureDevice::setExposureMode(ExposureMode mode) {
    std::lock_guard lock(mutex_);
    requireLock("exposureMode");
    if (!contains(capabilities_.exposureModes, mode)) {
        consolePrint("CaptureDevice: exposure mode not supported");
        return;
    }
    exposureMode_ = mode;
}
Point CaptureDevice::exposurePointOfInterest() const {
    std::lock_guard lock(mutex_);
    return exposurePoint_;
}
void CaptureDevice::setExposurePointOfInterest(Point point) {
    std::lock_guard lock(mutex_);
    requireLock("exposurePointOfInterest");
    if (!capabilities_.exposurePointOfInterestSupported) {
        consolePrint("CaptureDevice: exposure point of interest not supported");
        return;
    }
    exposurePoint_ = point;
}
WhiteBalanceMode CaptureDevice::whiteBalanceMode() const {
    std::lock_guard lock(mutex_);
    return whiteBalanceMode_;
}
void CaptureDevice::setWhiteBalanceMode(WhiteBalanceMode mode) {
    std::lock_guard lock(mutex_);
    requireLock("whiteBalanceMode");
    if (!contains(capabilities_.whiteBalanceModes, mode)) {
        consolePrint("CaptureDevice: white balance mode not supported");
        return;
    }
    whiteBalanceMode_ = mode;
}
TorchMode CaptureDevice::torchMode() const {
    std::lock_guard lock(mutex_);
    return torchMode_;
}
void CaptureDevice::setTorchMode(TorchMode mode) {
    std::lock_guard lock(mutex_);
    requireLock("torchMode");
    // One flag covers all torch modes: without a torch even TorchMode::off is refused and the
    // stored mode stays.
    if (!capabilities_.hasTorch) {
        consolePrint("CaptureDevice: the device has no torch");
        return;
    }
    torchMode_ = mode;
}
double CaptureDevice::videoZoomFactor() const {
    std::lock_guard lock(mutex_);
    return zoom_;
}
void CaptureDevice::setVideoZoomFactor(double factor) {
    std::lock_guard lock(mutex_);
    requireLock("videoZoomFactor");
    // A factor out of range is pulled in, not refused: with a maximum of 4, 6 is stored as 4 and
    // 0.5 as 1. std::clamp needs the maximum to be at least 1.
    zoom_ = std::clamp(factor, 1.0, capabilities_.videoMaxZoomFactor);
}
MediaTime CaptureDevice::activeVideoMinFrameDuration() const {
    std::lock_guard lock(mutex_);
    return minFrameDuration_;
}
// CapturePipeline::start reads this value once, so a change affects the next pipeline and not one
// already started.
void CaptureDevice::setActiveVideoMinFrameDuration(MediaTime duration) {
    std::lock_guard lock(mutex_);
    requireLock("activeVideoMinFrameDuration");
    minFrameDuration_ = duration;
}
MediaTime CaptureDevice::activeVideoMaxFrameDuration() const {
    std::lock_guard lock(mutex_);
    return maxFrameDuration_;
}
void CaptureDevice::setActiveVideoMaxFrameDuration(MediaTime duration) {
    std::lock_guard lock(mutex_);
    requireLock("activeVideoMaxFrameDuration");
    maxFrameDuration_ = duration;
}

// Needs no configuration lock. Modes, torch and zoom already set stay as they are; only later
// queries and setters use the new set.
void CaptureDevice::setCapabilitiesForTesting(CaptureDeviceCapabilities capabilities) {
    std::lock_guard lock(mutex_);
    capabilities_ = std::move(capabilities);
}
// A configuration lock already held is not ended by this; later lockForConfiguration calls fail.
void CaptureDevice::setLockFailureForTesting(std::optional<Error> error) {
    std::lock_guard lock(mutex_);
    lockFailure_ = std::move(error);
}
int CaptureDevice::lockFailureCount() const {
    std::lock_guard lock(mutex_);
    return lockFailures_;
}
int CaptureDevice::lockCount() const {
    std::lock_guard lock(mutex_);
    return lockCount_;
}
// Only recorded here, to be read through inputFailure(); locking and the state setters do not look
// at it.
void CaptureDevice::setInputFailureForTesting(std::optional<Error> error) {
    std::lock_guard lock(mutex_);
    inputFailure_ = std::move(error);
}
std::optional<Error> CaptureDevice::inputFailure() const {
    std::lock_guard lock(mutex_);
    return inputFailure_;
}
// Separate from locked_: a device marked as in use elsewhere can still be locked and changed.
void CaptureDevice::setInUseByAnotherSessionForTesting(bool inUse) {
    std::lock_guard lock(mutex_);
    inUseElsewhere_ = inUse;
}
bool CaptureDevice::isInUseByAnotherSession() const {
    std::lock_guard lock(mutex_);
    return inUseElsewhere_;
}

}  // namespace platform
