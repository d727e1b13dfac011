#pragma once
// The notebook screen under test: on the scripted page engine, with the real service client
// against the loopback stand-in, the real notebook store in a private folder, the real display
// configuration and a signed-in fake account. The page files that the screen asks for are
// written into a private main bundle (the scripted engine runs no page; it only has to exist).
//
// Thread: the test's (main) thread.
#include "Classes/Interfaces/NotebookEntryRepositoryType.hpp"
#include "Classes/Interfaces/NotebookSynchronizationJobType.hpp"
#include "Classes/Jobs/NotebookSynchronizationJob.hpp"
#include "Classes/Model/CoreData/DataController.hpp"
#include "Classes/Model/CoreData/NotebookEntry.hpp"
#include "Classes/Networking/Networking.hpp"
#include "Classes/UI/Notebook/NotebookPageBridge.hpp"
#include "Classes/UI/Notebook/NotebookViewController.hpp"
#include "Classes/Utils/InterfaceDisplayConfiguration.hpp"
#include "Classes/Utils/Localization.hpp"

#include "platform/foundation/Bundle.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/testing/UITesting.hpp"
#include "platform/web/ScriptedPageEngine.hpp"

#include "support/FakeApplication.hpp"
#include "support/FakeConstants.hpp"
#include "support/NotebookSynchronizationJobAccess.hpp"
#include "support/ScriptedPages.hpp"
#include "support/ServiceStandIn.hpp"
#include "support/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace notebooktests {

using platform::web::ScriptedPageEngine;
using testsupport::ScriptedReply;

// Counts the runs it is asked for; runs nothing.
class CountingJob final : public norvalix::NotebookSynchronizationJobType {
public:
    void runSynchronizationJob() override { ++runs; }
    void stopJob() override {}
    void waitForCompletion() override {}
    std::atomic<int> runs{0};
};

// The app's real synchronisation job for one test, in place of `fallback` while it lives. However
// the test ends (an assertion that returns early included), the job is stopped and waited for with
// the main queue turning, and the application is given `fallback` again, so nothing is left
// holding a job that has gone.
class RealJobInUse {
public:
    RealJobInUse(testsupport::FakeApplication& app, norvalix::NotebookSynchronizationJobType& fallback)
        : app_(app), fallback_(fallback), job_(app) {
        app_.setNotebookSynchronizationJob(&job_);
    }
    ~RealJobInUse() {
        job_.stopJob();
        waitForTheRun();
        app_.setNotebookSynchronizationJob(&fallback_);
    }
    RealJobInUse(const RealJobInUse&) = delete;
    RealJobInUse& operator=(const RealJobInUse&) = delete;

    norvalix::NotebookSynchronizationJob& operator*() { return job_; }
    norvalix::NotebookSynchronizationJob* operator->() { return &job_; }

    // Waits, the main queue turning, until the job's run has ended and nothing of it is left
    // (download, merge, steps); false when that takes longer than the bound (the job is waited for
    // all the same, so that it never outlives the test). The job's own waitForCompletion returns at
    // once during a first download, with the merge still to come.
    bool waitForTheRun(std::chrono::milliseconds bound = std::chrono::seconds(30)) {
        using Access = norvalix::NotebookSynchronizationJobTestAccess;
        auto quiet = [this] { return Access::quiet(job_); };
        const bool inTime = platform::uitest::pumpUntil(quiet, bound);
        // The run may be waiting for main-queue work of its own: keep the queue turning until it ends.
        while (!quiet()) platform::uitest::pumpUntil(quiet, std::chrono::seconds(1));
        return inTime;
    }

private:
    testsupport::FakeApplication& app_;
    norvalix::NotebookSynchronizationJobType& fallback_;
    norvalix::NotebookSynchronizationJob job_;
};

class RecordingNoteHandler final : public norvalix::IViewNoteHandler {
public:
    void viewGraphNote(const std::string& graphName, const std::string&) override { graphs.push_back(graphName); }
    void viewSolutionNote(const std::string& problem) override { solutions.push_back(problem); }
    std::vector<std::string> graphs;
    std::vector<std::string> solutions;
};

struct NoteSpec {
    std::string remoteID;
    std::string problem;
    std::optional<std::string> savedFrom = std::string("Solutions");
    double lastChange = 1000;
    std::optional<std::string> notes = std::nullopt;
    std::optional<bool> isFavorite = std::nullopt;
    std::vector<std::string> tags = {};
    std::optional<std::string> graph = std::nullopt;
    std::optional<std::string> url = std::nullopt;
};

class NotebookScreenTest : public ::testing::Test {
protected:
    NotebookScreenTest() {
        for (const char* idiom : {"iphone", "ipad"}) {
            std::ofstream(pages.path() / (std::string("Notebook_") + idiom + "_en.html")) << "<!DOCTYPE html><p>notebook</p>";
        }
        // The bundle's one localisation, as the app's has "Base" for English.
        std::filesystem::create_directories(pages.path() / "Base.lproj");
        platform::Bundle::setPreferredLanguagesForTesting(std::vector<std::string>{"en"});
        platform::Bundle::setMainBundlePathForTesting(pages.path());
        app.setDisplayConfiguration(&display);
        app.setNotebookSynchronizationJob(&job);
        app.fakeUserAccountModel().setLoggedIn(true);
        standIn.reply("POST", "/detailedLog", ScriptedReply::text("ok"));
    }
    ~NotebookScreenTest() override {
        if (navigation) navigation->setViewControllers({});
        screen.reset();
        navigation.reset();
        ui.pump();
        app.resetNetworking();
        platform::Bundle::setMainBundlePathForTesting(std::nullopt);
        platform::Bundle::setPreferredLanguagesForTesting(std::nullopt);
    }

    std::shared_ptr<norvalix::NotebookViewController> make(
        norvalix::HostMode mode = norvalix::HostMode::norvalix,
        std::vector<std::string> defaultTypes = {"Solutions"}, std::optional<std::string> listID = std::nullopt) {
        return std::make_shared<norvalix::NotebookViewController>(app, mode, mode == norvalix::HostMode::previewList ? nullptr : &handler,
                                                                  defaultTypes, std::move(listID));
    }

    // Pushes the screen on a navigation controller over a plain first screen; its edit button goes
    // on its own navigation item.
    void show(std::shared_ptr<norvalix::NotebookViewController> made) {
        screen = std::move(made);
        screen->setNavigationItem(screen->navigationItem());
        navigation = std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
        ui.show(navigation);
        navigation->pushViewController(screen, false);
        ASSERT_TRUE(platform::uitest::pumpUntil([&] { return pageLoaded(); })) << "the page never loaded";
    }
    void showNotebook(std::vector<std::string> defaultTypes = {"Solutions"}) {
        show(make(norvalix::HostMode::norvalix, std::move(defaultTypes)));
    }

    ScriptedPageEngine& page() { return *ScriptedPageEngine::of(*screen->webView); }
    bool pageLoaded() { return screen->webView && !page().loads().empty() && page().isQuiet() && !page().isLoading(); }
    const std::vector<std::string>& calls() { return page().calls(); }
    std::vector<std::string> callsStartingWith(const std::string& prefix) { return testsupport::callsStartingWith(page(), prefix); }
    // The page navigates to `url`; waits until the screen decided it.
    std::optional<platform::web::NavigationDecision> navigate(const std::string& url) {
        return testsupport::navigateAndDecide(page(), url);
    }
    // The page reports that it is ready; the screen draws what it has.
    void ready() {
        ASSERT_EQ(navigate("bridge://notebook/ready"), platform::web::NavigationDecision::cancel);
        ui.pump();
    }

    // The entries of the last list drawn, and the four flags that followed them.
    struct Drawn {
        nlohmann::json entries;
        std::string flags;  // ", false, false, false, false);"
    };
    // A shared list's call is "displayNotebookEntries(JSON.parse('<JSON text>')<flags>": the
    // literal is read back as a script engine reads it (its escapes are \\, \' and \uXXXX). The
    // stored notes' is the function "displayNotebookEntries(JSON.parse(rows)<the rows'
    // entries><flags>" with the argument "rows": each row makes an entry of its values in the
    // rows' order, the members it leaves out at their defaults.
    std::optional<Drawn> lastDrawn() {
        const auto& all = page().calls();
        std::size_t last = all.size();
        for (std::size_t k = all.size(); k-- > 0;) {
            if (all[k].rfind("displayNotebookEntries(", 0) == 0) {
                last = k;
                break;
            }
        }
        if (last == all.size()) return std::nullopt;
        const std::string& call = all[last];
        const nlohmann::json& arguments = page().callArguments().at(last);
        const std::string rowsPrefix = std::string("displayNotebookEntries(JSON.parse(rows)") + norvalix::NotebookEntriesCall::entriesFromRows;
        if (call.rfind(rowsPrefix, 0) == 0) {
            if (!arguments.is_object() || !arguments.contains("rows") || !arguments["rows"].is_string()) return std::nullopt;
            const nlohmann::json rows = nlohmann::json::parse(arguments["rows"].get<std::string>(), nullptr, false);
            if (!rows.is_array()) return std::nullopt;
            const char* members[] = {"remoteID", "problem", "savedFrom", "notes", "tags", "isFavorite", "selected", "graph"};
            const nlohmann::json defaults[] = {nullptr, nullptr, nullptr, "", nlohmann::json::array(), false, false, ""};
            nlohmann::json entries = nlohmann::json::array();
            for (const auto& row : rows) {
                if (!row.is_array() || row.size() < 3 || row.size() > std::size(members)) return std::nullopt;
                nlohmann::json entry = nlohmann::json::object();
                for (std::size_t m = 0; m < std::size(members); ++m) entry[members[m]] = m < row.size() ? row[m] : defaults[m];
                entries.push_back(std::move(entry));
            }
            return Drawn{std::move(entries), call.substr(rowsPrefix.size())};
        }
        const std::string prefix = "displayNotebookEntries(JSON.parse('";
        if (call.rfind(prefix, 0) != 0) return std::nullopt;
        std::string json;
        std::size_t i = prefix.size();
        for (; i < call.size() && call[i] != '\''; ++i) {
            if (call[i] != '\\') {
                json += call[i];
                continue;
            }
            if (++i == call.size()) return std::nullopt;
            if (call[i] == 'u' && i + 4 < call.size()) {
                const auto code = std::stoul(call.substr(i + 1, 4), nullptr, 16);
                if (code != 0x2028 && code != 0x2029) return std::nullopt;
                json += code == 0x2028 ? "\u2028" : "\u2029";
                i += 4;
            } else if (call[i] == '\\' || call[i] == '\'') {
                json += call[i];
            } else {
                return std::nullopt;
            }
        }
        if (call.compare(i, 2, "')") != 0) return std::nullopt;
        return Drawn{nlohmann::json::parse(json), call.substr(i + 2)};
    }
    std::vector<std::string> drawnProblems() {
        std::vector<std::string> problems;
        if (auto drawn = lastDrawn()) {
            for (const auto& entry : drawn->entries) problems.push_back(entry.at("problem").get<std::string>());
        }
        return problems;
    }

    void insertNotes(const std::vector<NoteSpec>& specs) {
        auto& context = app.dataController().managedObjectContext();
        context.performAndWait([&] {
            for (const auto& spec : specs) {
                auto note = std::dynamic_pointer_cast<norvalix::NotebookEntry>(
                    context.insertNewObject(norvalix::NotebookEntry::EntityName));
                note->setRemoteID(spec.remoteID);
                note->setProblem(spec.problem);
                note->setSavedFrom(spec.savedFrom);
                note->setLastChange(platform::Date{spec.lastChange});
                note->setNotes(spec.notes);
                note->setIsFavorite(spec.isFavorite);
                note->setGraph(spec.graph);
                note->setUrl(spec.url);
                if (!spec.tags.empty()) note->setTags(spec.tags, context, app.crashReporter());
            }
        });
        ASSERT_FALSE(context.save());
    }
    std::optional<bool> storedFavorite(const std::string& problem) {
        auto entry = app.dataController().notebookEntryRepository().getNotebookEntry(problem);
        if (!entry) return std::nullopt;
        auto found = entry->find("isFavorite");
        return found == entry->end() ? std::nullopt : found->second.asBool();
    }
    static std::string localized(const char* key) { return norvalix::LocalizationMacro::Localize(key); }

    platform::uitest::UITestEnvironment ui;
    testsupport::TempDirectory pages;
    testsupport::ServiceStandIn standIn;
    testsupport::FakeApplication app;
    std::shared_ptr<testsupport::FakeConstants> constants = testsupport::FakeConstants::forStandIns(standIn, standIn);
    norvalix::Networking& networking = app.makeNetworking<norvalix::Networking>(constants);
    norvalix::InterfaceDisplayConfiguration display{app};
    CountingJob job;
    RecordingNoteHandler handler;
    std::shared_ptr<platform::NavigationController> navigation;
    std::shared_ptr<norvalix::NotebookViewController> screen;
};

}  // namespace notebooktests
