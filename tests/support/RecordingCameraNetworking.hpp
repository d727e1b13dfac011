#pragma once
// A service client for the camera screen's tests: it records the camera usage events and the
// recognition uploads it is asked for (any thread), keeps each upload's completion for the test
// to answer (on the main queue, as the real client does), and gives the local pages' URL that the
// test sets. Every other request is RecordingNetworking's (main queue only). Header-only.
//
//   testsupport::RecordingCameraNetworking networking;
//   app.setNetworking(&networking);
//   ... networking.answerUpload(0, true, true, "x+1");
#include "support/RecordingNetworking.hpp"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

class RecordingCameraNetworking final : public RecordingNetworking {
public:
    struct CameraEvent {
        std::string sessionID, action, extraInfo;
        double elapsedTimeMS = 0;
        bool logEverywhere = false;
    };
    struct Upload {
        std::vector<std::uint8_t> imageData;
        std::string sessionID;
        long long incrementalCount = 0;
        OCRBlock completion;
    };

    std::vector<CameraEvent> cameraEvents() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    // The events of one action, in order.
    std::vector<CameraEvent> cameraEvents(const std::string& action) const {
        std::vector<CameraEvent> found;
        for (const auto& event : cameraEvents())
            if (event.action == action) found.push_back(event);
        return found;
    }
    std::size_t uploadCount() const {
        std::lock_guard lock(mutex_);
        return uploads_.size();
    }
    Upload upload(std::size_t index) const {
        std::lock_guard lock(mutex_);
        return uploads_.at(index);
    }
    // Answers upload `index` with the seven reply values (main queue).
    void answerUpload(std::size_t index, bool answered, bool recognised, const Text& latex = std::nullopt,
                      const Text& errorText = std::nullopt, const Text& userMessage = std::nullopt,
                      const std::optional<long long>& userMessageCount = std::nullopt) {
        OCRBlock completion = upload(index).completion;
        completion(answered, recognised, latex, errorText, std::nullopt, userMessage, userMessageCount);
    }
    void setPageURL(std::string url) { pageURL_ = std::move(url); }
    std::vector<std::string> pagesAskedFor;

    void sendOCRRequest(const std::vector<std::uint8_t>& imageData, const std::string& cameraSessionID,
                        long long incrementalCount, OCRBlock completionBlock) override {
        std::lock_guard lock(mutex_);
        uploads_.push_back({imageData, cameraSessionID, incrementalCount, std::move(completionBlock)});
    }
    void logCameraEvent(const std::string& withID, const std::string& action, const std::string& extraInfo,
                        double elapsedTimeMS, bool logEverywhere) override {
        std::lock_guard lock(mutex_);
        events_.push_back({withID, action, extraInfo, elapsedTimeMS, logEverywhere});
    }
    std::string staticLocalURL(const std::string& forPage) override {
        pagesAskedFor.push_back(forPage);
        return pageURL_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<CameraEvent> events_;
    std::vector<Upload> uploads_;
    std::string pageURL_ = "file:///norvalix/Preview_iphone_en.html";
};

}  // namespace testsupport
