#pragma once
// A service client that sends nothing: it records the usage events it is asked to send, in order,
// and the notebook's note, tag and removal requests, each with its completion for the test to
// answer when it chooses (so a test also sees what happens before a reply); every other request
// is answered with nothing. For tests of screens and helpers whose use of the service is their
// usage events and those notebook requests; RecordingCameraNetworking adds the camera's requests.
// Header-only.
//
// Thread: main queue only (the events are recorded as they come).
//
//   testsupport::RecordingNetworking networking;
//   app.setNetworking(&networking);
//   ... ASSERT_EQ(networking.logs.back().info1, "InteractiveGraph");
//   ... ASSERT_EQ(networking.notesUpdates.at(0).problem, "x^2"); networking.notesUpdates[0].answer(true);
#include "Classes/Interfaces/NetworkingType.hpp"
#include "platform/foundation/Error.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

class RecordingNetworking : public norvalix::NetworkingType {
public:
    struct DetailedLog {
        norvalix::LogActivityType type = norvalix::LogActivityType::general;
        std::string info1;
        std::optional<std::string> info2;
        std::optional<std::string> initialQuery;
        long long responseTimeMs = 0;
        bool offline = false;
        bool cached = false;
    };

    // A request whose completion takes a success flag.
    struct FlagRequest {
        SuccessBlock completion;
        bool answered = false;
        // Runs the completion once; later answers are ignored.
        void answer(bool success) {
            if (answered) return;
            answered = true;
            if (completion) completion(success);
        }
    };
    struct NotesUpdate : FlagRequest {
        std::string notes;
        std::string problem;
    };
    struct TagsUpdate {
        Tags tags;
        Tags tagsRemoved;
        Tags tagsAdded;
        std::string problem;
        platform::TaskCompletionSource<void> source;
        void succeed() { source.trySetResult(); }
        void fail() { source.trySetError(platform::Error("NorvalixNetworking", 500)); }
    };
    struct Removal : FlagRequest {
        std::vector<std::string> queries;
    };

    std::vector<DetailedLog> logs;
    // The suggestion queries asked for, in order, each with its completion (a test answers it).
    struct SuggestionQuery {
        std::string query;
        SuggestionsBlock completion;
    };
    std::vector<SuggestionQuery> suggestionQueries;
    // Where local pages are: empty gives every page an empty URL.
    std::string localPageFolder;
    // The notebook requests in the order they were made.
    std::vector<NotesUpdate> notesUpdates;
    std::vector<TagsUpdate> tagsUpdates;
    std::vector<Removal> removals;
    // Called after each recorded event (tests that order events against other calls hook it).
    std::function<void(const DetailedLog&)> onLog;
    // What `staticLocalURL` answers for a page name (nothing set: the empty text).
    std::function<std::string(const std::string& page)> localURL;

    void sendDetailedLog(norvalix::LogActivityType with, const std::string& info1, const Text& info2,
                         const Text& initialQuery, long long responseTimeMs, bool offline, bool cached) override {
        logs.push_back({with, info1, info2, initialQuery, responseTimeMs, offline, cached});
        if (onLog) onLog(logs.back());
    }
    void sendDetailedLogExtraFields(norvalix::LogActivityType with, const std::string& info1, const Text& info2,
                                    const Text& /*subject*/, const Text& /*topic*/, const Text& /*subtopic*/,
                                    const Text& initialQuery, long long responseTimeMs, bool offline,
                                    bool cached) override {
        sendDetailedLog(with, info1, info2, initialQuery, responseTimeMs, offline, cached);
    }

    std::string UserUpdatedNoteNotification() const override { return "UserUpdatedNote"; }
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
    void removeNotes(const std::vector<std::string>& queries, SuccessBlock completionBlock) override {
        Removal removal;
        removal.completion = std::move(completionBlock);
        removal.queries = queries;
        removals.push_back(std::move(removal));
    }
    void removeNote(const std::string& /*query*/, SuccessBlock /*completionBlock*/) override {}
    void updateNote(bool /*favorite*/, const std::string& /*forProblem*/, SuccessBlock /*completionBlock*/) override {}
    void updateNote(const std::string& notes, const std::string& forProblem, SuccessBlock completionBlock) override {
        NotesUpdate update;
        update.completion = std::move(completionBlock);
        update.notes = notes;
        update.problem = forProblem;
        notesUpdates.push_back(std::move(update));
    }
    platform::Task<void> updateNote(const Tags& tags, const Tags& tagsRemoved, const Tags& tagsAdded, const std::string& forProblem) override {
        tagsUpdates.push_back({tags, tagsRemoved, tagsAdded, forProblem, {}});
        return tagsUpdates.back().source.task();
    }
    platform::Task<void> clearNotebook() override { return platform::Task<void>::completed(); }
    void sendOCRRequest(const std::vector<std::uint8_t>& /*imageData*/, const std::string& /*cameraSessionID*/, long long /*incrementalCount*/, OCRBlock /*completionBlock*/) override {}
    void querySuggestions(const std::string& withQuery, SuggestionsBlock completionHandler) override {
        suggestionQueries.push_back({withQuery, std::move(completionHandler)});
    }
    void verify(const std::string& /*problem*/, const std::string& /*solution*/, norvalix::SolutionOrigin /*solutionOrigin*/, VerifyBlock /*completionBlock*/) override {}
    std::optional<norvalix::StepsMetadataParse> parseJsonSteps(const std::string& /*json*/) override { return std::nullopt; }
    platform::Task<std::string> requestImage(const std::string& /*url*/, long long /*pixelWidth*/) override { return platform::Task<std::string>::fromResult(std::string()); }
    void logCachedSteps(const std::string& /*query*/, const Text& /*topic*/, bool /*offline*/, SuccessBlock /*completionBlock*/) override {}
    void logCameraEvent(const std::string& /*withID*/, const std::string& /*action*/, const std::string& /*extraInfo*/, double /*elapsedTimeMS*/, bool /*logEverywhere*/) override {}
    platform::Task<void> resetPasswordWith(const std::string& /*email*/) override { return platform::Task<void>::completed(); }
    void microsoftAuthWith(const std::string& /*authCode*/, const std::string& /*codeVerifier*/, const std::string& /*redirectUrl*/, SignInBlock /*completionBlock*/) override {}
    void facebookAuthWith(const nlohmann::json& /*object*/, SignInBlock /*completionBlock*/) override {}
    void signupWith(const std::string& /*email*/, const std::string& /*firstName*/, const std::string& /*lastName*/, const std::string& /*password*/, SignInBlock /*completionBlock*/) override {}
    void logInWith(const std::string& /*email*/, const std::string& /*password*/, SignInBlock /*completionBlock*/) override {}
    void getPlotInfo(const std::string& /*graphingObject*/, bool /*shouldLog*/, StepsBlock /*completionBlock*/) override {}
    std::string staticLocalURL(const std::string& forPage) override {
        if (localURL) return localURL(forPage);
        return localPageFolder.empty() ? std::string() : "file://" + localPageFolder + "/" + forPage + ".html";
    }
    std::string urlEncode(const std::string& /*text*/) override { return {}; }
};

}  // namespace testsupport
