#pragma once
// A service client for the camera screen's tests: it records the camera usage events and the
// recognition uploads it is asked for (any thread), keeps each upload's completion for the test
// to answer (on the main queue, as the real client does), and gives the local pages' URL that the
// test sets. Every other request is answered with nothing, and usage events are dropped.
// Header-only.
//
//   testsupport::RecordingCameraNetworking networking;
//   app.setNetworking(&networking);
//   ... networking.answerUpload(0, true, true, "x+1");
#include "Classes/Interfaces/NetworkingType.hpp"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

class RecordingCameraNetworking final : public norvalix::NetworkingType {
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

    void sendDetailedLog(norvalix::LogActivityType, const std::string&, const Text&, const Text&, long long, bool, bool) override {}
    void sendDetailedLogExtraFields(norvalix::LogActivityType, const std::string&, const Text&, const Text&, const Text&,
                                    const Text&, const Text&, long long, bool, bool) override {}
    std::string UserUpdatedNoteNotification() const override { return {}; }
    void getUserData(UserDataBlock /*completionBlock*/) override {}
    platform::Task<void> deleteAccount() override { return platform::Task<void>::completed(); }
    platform::Task<void> updateEmail(const std::string& /*email*/, const std::string& /*password1*/, const Text& /*password2*/) override { return platform::Task<void>::completed(); }
    platform::Task<void> updateUserField(norvalix::UserField /*field*/, const std::string& /*value*/) override { return platform::Task<void>::completed(); }
    platform::Task<void> changePassword(const std::string& /*currentPassword*/, const std::string& /*newPassword*/, const std::string& /*confirmPassword*/) override { return platform::Task<void>::completed(); }
    void logOut() override {}
    void dismissNotification(const std::string& /*notificationKey*/) override {}
    void hasWebNotes(std::function<void(bool hasNotes)> /*completionBlock*/) override {}
    void getSolutionSteps(const std::string& /*query*/, bool /*shouldLog*/, norvalix::SolutionOrigin /*origin*/, bool /*requestOnlySolution*/, StepsBlock /*completionBlock*/) override {}
    void getNotebookEntries(EntriesBlock /*completionBlock*/) override {}
    void savePreviewNotes(const std::string& /*withListID*/, SuccessBlock /*completionBlock*/) override {}
    void loadPreviewNotes(const std::string& /*withListID*/, PreviewBlock /*completionBlock*/) override {}
    void saveNote(const std::string& /*query*/, const std::string& /*license*/, const std::string& /*topic*/, const std::string& /*savedFrom*/, SuccessBlock /*completionBlock*/) override {}
    void saveGraph(const Text& /*graphId*/, const std::string& /*graphJson*/, GraphBlock /*completionBlock*/) override {}
    void removeNotes(const std::vector<std::string>& /*queries*/, SuccessBlock /*completionBlock*/) override {}
    void removeNote(const std::string& /*query*/, SuccessBlock /*completionBlock*/) override {}
    void updateNote(bool /*favorite*/, const std::string& /*forProblem*/, SuccessBlock /*completionBlock*/) override {}
    void updateNote(const std::string& /*notes*/, const std::string& /*forProblem*/, SuccessBlock /*completionBlock*/) override {}
    platform::Task<void> updateNote(const Tags& /*tags*/, const Tags& /*tagsRemoved*/, const Tags& /*tagsAdded*/, const std::string& /*forProblem*/) override { return platform::Task<void>::completed(); }
    platform::Task<void> clearNotebook() override { return platform::Task<void>::completed(); }
    void querySuggestions(const std::string& /*withQuery*/, SuggestionsBlock /*completionHandler*/) override {}
    void verify(const std::string& /*problem*/, const std::string& /*solution*/, norvalix::SolutionOrigin /*solutionOrigin*/, VerifyBlock /*completionBlock*/) override {}
    std::optional<norvalix::StepsMetadataParse> parseJsonSteps(const std::string& /*json*/) override { return std::nullopt; }
    platform::Task<std::string> requestImage(const std::string& /*url*/, long long /*pixelWidth*/) override { return platform::Task<std::string>::fromResult(std::string()); }
    void logCachedSteps(const std::string& /*query*/, const Text& /*topic*/, bool /*offline*/, SuccessBlock /*completionBlock*/) override {}
    platform::Task<void> resetPasswordWith(const std::string& /*email*/) override { return platform::Task<void>::completed(); }
    void microsoftAuthWith(const std::string& /*authCode*/, const std::string& /*codeVerifier*/, const std::string& /*redirectUrl*/, SignInBlock /*completionBlock*/) override {}
    void facebookAuthWith(const nlohmann::json& /*object*/, SignInBlock /*completionBlock*/) override {}
    void signupWith(const std::string& /*email*/, const std::string& /*firstName*/, const std::string& /*lastName*/, const std::string& /*password*/, SignInBlock /*completionBlock*/) override {}
    void logInWith(const std::string& /*email*/, const std::string& /*password*/, SignInBlock /*completionBlock*/) override {}
    void getPlotInfo(const std::string& /*graphingObject*/, bool /*shouldLog*/, StepsBlock /*completionBlock*/) override {}
    std::string urlEncode(const std::string& /*text*/) override { return {}; }

private:
    mutable std::mutex mutex_;
    std::vector<CameraEvent> events_;
    std::vector<Upload> uploads_;
    std::string pageURL_ = "file:///norvalix/Preview_iphone_en.html";
};

}  // namespace testsupport
