// The notebook screen with the real page "Notebook" in WebKit, under the test display. One page
// load serves every check: notes whose texts would run script or make elements if they were taken
// as HTML are drawn as text and run nothing; the page gets every note's texts exactly as stored;
// a note whose texts are no UTF-8 is drawn with them replaced, beside the others; a tap on a star
// and on a row reach the screen; a long notebook draws only the rows in view; and a shared list
// from another user, hostile texts included, is drawn read-only and sends nothing when tapped.
// Routes that name no note shown do nothing, and a preview's page changes nothing of the user's.
#include "Classes/Interfaces/NotebookEntryRepositoryType.hpp"
#include "Classes/Model/CoreData/DataController.hpp"
#include "Classes/Model/CoreData/NotebookEntry.hpp"
#include "Classes/Networking/Networking.hpp"
#include "Classes/UI/Notebook/NotebookPageBridge.hpp"
#include "Classes/UI/Notebook/NotebookViewController.hpp"
#include "Classes/Utils/InterfaceDisplayConfiguration.hpp"

#include "platform/desktop/DesktopWindow.hpp"
#include "platform/desktop/WebKitPageEngine.hpp"
#include "platform/foundation/Bundle.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/NavigationController.hpp"
#include "platform/ui/Renderer.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/Window.hpp"
#include "platform/web/PageEngine.hpp"

#include "appdisplay/AppPageTest.hpp"
#include "platform/desktop/DesktopTestSupport.hpp"
#include "platform/desktop/ForeignPages.hpp"
#include "support/FakeApplication.hpp"
#include "support/FakeConstants.hpp"
#include "support/ServiceStandIn.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using testsupport::ScriptedReply;

// A note text that would run script or make elements if it were ever taken as HTML or as code.
const std::string kHostileNote =
    "<img src=x onerror=\"window.__ran=1\"><script>window.__ran=2</script>\"');window.__ran=3;//\u2028</b>end";
// A system of two equations: about three lines tall when typeset at the line's size.
const std::string kTall = "\\begin{cases}x+y=10\\\\x-y=2\\end{cases}";
// Texts that the way into the page must carry exactly: both quotes, backslashes (with what an
// escape would follow them by), the line and paragraph separators, control characters, and
// characters beyond ASCII up to four bytes long.
const std::string kExact = "it's \"\\u2028\" \\\\n \\' \u2028x\u2029 \t\x01 \u00e9\u20ac\u05e9\U0001F600 ')\\";

class Handler final : public norvalix::IViewNoteHandler {
public:
    void viewGraphNote(const std::string&, const std::string&) override {}
    void viewSolutionNote(const std::string& problem) override { opened.push_back(problem); }
    std::vector<std::string> opened;
};

class NotebookPageTest : public apppagetests::AppPageTest {
protected:
    NotebookPageTest() : AppPageTest("Norvalix notebook page test") {}

    void SetUp() override {
        AppPageTest::SetUp();
        if (HasFatalFailure()) return;
        app.setDisplayConfiguration(&display);
        app.fakeUserAccountModel().setLoggedIn(true);
        standIn.reply("POST", "/api/notebook/updateNoteFavorite", ScriptedReply::json(nlohmann::json::object()));
        showInWindow(navigation);
    }

    void TearDown() override {
        releaseScreens();
        screen.reset();
        app.resetNetworking();
        AppPageTest::TearDown();
    }

    void insertNote(const std::string& remoteID, const std::string& problem, const std::string& notes,
                    const std::vector<std::string>& tags, std::optional<bool> favorite = std::nullopt,
                    std::optional<std::string> graph = std::nullopt) {
        auto& context = app.dataController().managedObjectContext();
        context.performAndWait([&] {
            auto note = std::dynamic_pointer_cast<norvalix::NotebookEntry>(
                context.insertNewObject(norvalix::NotebookEntry::EntityName));
            note->setRemoteID(remoteID);
            note->setProblem(problem);
            note->setSavedFrom(std::string("Solutions"));
            note->setLastChange(platform::Date{1000});
            note->setNotes(notes);
            note->setIsFavorite(favorite);
            note->setGraph(graph);
            note->setTags(tags, context, app.crashReporter());
        });
        ASSERT_FALSE(context.save());
    }

    // The description of each record of notes drawn with replacement characters.
    std::vector<std::string> textsNotUtf8Records() {
        std::vector<std::string> descriptions;
        for (const auto& record : app.recordingCrashReporter().records()) {
            if (record.error.domain == norvalix::NotebookViewController::notebookPageErrorDomain) {
                descriptions.push_back(record.error.description());
            }
        }
        return descriptions;
    }

    // The user's notebook on show: true once the page has reported ready and drawn `notes` notes.
    bool showNotebook(std::size_t notes) {
        screen = std::make_shared<norvalix::NotebookViewController>(app, norvalix::HostMode::norvalix, &handler,
                                                                    std::vector<std::string>{}, std::nullopt);
        screen->setNavigationItem(screen->navigationItem());
        navigation->pushViewController(screen, false);
        return desktoptests::waitFor([&] { return screen->loaded() && screen->notes().size() == notes &&
                                                  !screen->inAppLoader()->isAnimating(); },
                                     std::chrono::seconds(20));
    }

    nlohmann::json js(const std::string& script) { return apppagetests::evaluate(*screen->webView, script); }

    norvalix::InterfaceDisplayConfiguration display{app};
    Handler handler;
    std::shared_ptr<norvalix::NotebookViewController> screen;
};

TEST_F(NotebookPageTest, TextsAreDrawnAsTextOnlyTheRowsInViewExistAndAPreviewIsReadOnly) {
    insertNote("h1", kHostileNote, kHostileNote, {kHostileNote, "plain"});
    insertNote("p1", "x+1=2", "", {});
    insertNote("t1", kTall, "", {"tall"});
    insertNote("e1", kExact, kExact, {kExact});
    // A store can hold bytes that are no UTF-8: that note is drawn with them replaced, and so is every other.
    insertNote("b1", "y=2\xff", "", {std::string("\xe2\x82", 2)});
    insertNote("g1", "y=x^2", "", {}, true, std::string("{\"f\":\"x^2\"}"));
    ASSERT_TRUE(showNotebook(6))
        << "the page reported ready and drew the notes";

    // Outside a preview the shared-list panel (the list's name and "Import") stays closed: its
    // height constraint holds, it is hidden, the page is not in preview, and the picture of the
    // screen shows no import button along its bottom.
    ASSERT_NE(screen->listTitleLabel, nullptr);
    platform::View* panel = screen->listTitleLabel->superview();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(screen->listPanelBottomHeight->isActive());
    EXPECT_TRUE(panel->isHidden());
    EXPECT_TRUE(screen->listTitleLabel->isHidden());
    EXPECT_EQ(js("document.getElementById('page').classList.contains('preview')"), false);
    screen->view()->layoutIfNeeded();
    auto picture = platform::snapshot(*screen->view(), 1);
    ASSERT_TRUE(picture.has_value());
    if (const char* path = std::getenv("NORVALIX_SAMPLE_NOTEBOOK")) platform::writePNG(*picture, path);
    const auto importRed = *platform::Color::fromHex("#dc3f59");
    int importInk = 0;
    for (int y = std::max(0, picture->pixelHeight() - 64); y < picture->pixelHeight(); ++y) {
        for (int x = 0; x < picture->pixelWidth(); ++x) {
            const platform::Color c = picture->pixel(x, y);
            if (std::abs(c.red - importRed.red) < 0.05 && std::abs(c.green - importRed.green) < 0.05 &&
                std::abs(c.blue - importRed.blue) < 0.05)
                ++importInk;
        }
    }
    EXPECT_EQ(importInk, 0) << "no import button at the bottom of the notebook";

    // Hostile texts: drawn whole, as text; nothing ran and no element came of them.
    EXPECT_EQ(js("document.getElementById('page').dataset.state"), "rendered");
    EXPECT_EQ(js("document.querySelectorAll('#list .row').length"), 6);
    EXPECT_EQ(js("window.__ran === undefined"), true);

    // The texts reach the page exactly, and are drawn so.
    EXPECT_EQ(js("state.entries.find(e => e.remoteID === 'e1')"),
              nlohmann::json({{"remoteID", "e1"}, {"problem", kExact}, {"notes", kExact}, {"tags", {kExact}},
                              {"isFavorite", false}, {"savedFrom", "Solutions"}, {"selected", false}, {"graph", ""}}));
    EXPECT_EQ(js("state.entries.find(e => e.remoteID === 'p1')"),
              nlohmann::json({{"remoteID", "p1"}, {"problem", "x+1=2"}, {"notes", ""}, {"tags", nlohmann::json::array()},
                              {"isFavorite", false}, {"savedFrom", "Solutions"}, {"selected", false}, {"graph", ""}}))
        << "a note with nothing but its problem has every member";
    EXPECT_EQ(js("state.entries.find(e => e.remoteID === 'g1')"),
              nlohmann::json({{"remoteID", "g1"}, {"problem", "y=x^2"}, {"notes", ""}, {"tags", nlohmann::json::array()},
                              {"isFavorite", true}, {"savedFrom", "Solutions"}, {"selected", false},
                              {"graph", "{\"f\":\"x^2\"}"}}))
        << "a starred note with a graph";
    const auto exactRow = "Array.from(document.querySelectorAll('#list .row')).find(r => r.querySelector('.tag') && "
                          "r.querySelector('.tag').textContent.startsWith('it'))";
    EXPECT_EQ(js("(" + std::string(exactRow) + ").querySelector('.problem').dataset.source"), kExact);
    EXPECT_EQ(js("(" + std::string(exactRow) + ").querySelector('.notes').textContent"), kExact);

    // The note that is no UTF-8 is drawn with its bad bytes replaced, and recorded by its id.
    EXPECT_EQ(js("Array.from(document.querySelectorAll('#list .row')).filter(r => r.querySelector('.problem').dataset.source"
                 " === 'y=2\\ufffd' && r.querySelector('.tag').textContent === '\\ufffd').length"),
              1);
    auto records = textsNotUtf8Records();
    ASSERT_EQ(records.size(), 1u) << "the note that is no UTF-8 is recorded once";
    EXPECT_NE(records[0].find("[\"b1\"]"), std::string::npos) << records[0];
    EXPECT_EQ(js("document.querySelectorAll('#list img, #list script, #list b').length"), 0);
    const auto hostileRow = "Array.from(document.querySelectorAll('#list .row')).find(r => r.querySelector('.notes').textContent.includes('__ran=3'))";
    EXPECT_EQ(js("(" + std::string(hostileRow) + ").querySelector('.problem').dataset.source"), kHostileNote);
    EXPECT_EQ(js("(" + std::string(hostileRow) + ").querySelector('.notes').textContent"), kHostileNote);
    EXPECT_EQ(js("Array.from((" + std::string(hostileRow) + ").querySelectorAll('.tag')).map(t => t.textContent).sort()"),
              nlohmann::json::array({kHostileNote, "plain"}));

    // A tap on the hostile note's star reaches the screen with the problem whole.
    js("(" + std::string(hostileRow) + ").querySelector('.star').click(); true");
    ASSERT_TRUE(desktoptests::waitFor([&] { return standIn.requestCount("/api/notebook/updateNoteFavorite") == 1; }));
    EXPECT_EQ(standIn.requests("/api/notebook/updateNoteFavorite").at(0).formValue("problem"), kHostileNote);
    ASSERT_TRUE(desktoptests::waitFor(
        [&] { return js("(" + std::string(hostileRow) + ").querySelector('.star').classList.contains('on')") == true; }));
    // A tap on the plain row opens it.
    // The plain row's problem is typeset (KaTeX's nodes, its source kept); a tap on it opens it.
    const auto plainRow = "Array.from(document.querySelectorAll('#list .row')).find(r => r.querySelector('.problem').dataset.source === 'x+1=2')";
    EXPECT_EQ(js("(" + std::string(plainRow) + ").querySelector('.problem.typeset .katex') !== null"), true);
    js("(" + std::string(plainRow) + ").click(); true");
    ASSERT_TRUE(desktoptests::waitFor([&] { return !handler.opened.empty(); }));
    EXPECT_EQ(handler.opened, std::vector<std::string>{"x+1=2"});

    // A tall formula (a system) is set smaller to fit its line, above the row's tags.
    const auto tallLine = "Array.from(document.querySelectorAll('#list .problem')).find(p => p.dataset.source === " +
                          nlohmann::json(kTall).dump() + ")";
    EXPECT_EQ(js("(function(l){return l.classList.contains('typeset') && l.scrollHeight <= l.clientHeight + 1 &&"
                 " l.getBoundingClientRect().bottom <= l.closest('.row').querySelector('.meta').getBoundingClientRect().top + 1;})(" +
                 std::string(tallLine) + ")"),
              true);

    // A long notebook: the list is as tall as all its rows, the document holds only those in view.
    nlohmann::json many = nlohmann::json::array();
    for (int i = 0; i < 20000; ++i) {
        many.push_back({{"remoteID", "m" + std::to_string(i)}, {"problem", "x+" + std::to_string(i) + "=0"}, {"notes", ""},
                        {"tags", nlohmann::json::array()}, {"isFavorite", false}, {"savedFrom", "Solutions"},
                        {"selected", false}, {"graph", ""}});
    }
    const auto drawn = js(norvalix::NotebookPageBridge::displayNotebookEntries(norvalix::NotebookPageBridge::serializeEntries(many).text,
                                                                              false, false, false, false));
    ASSERT_TRUE(drawn.is_number());
    EXPECT_GT(drawn.get<int>(), 0);
    EXPECT_LT(drawn.get<int>(), 80);
    EXPECT_EQ(js("document.querySelector('#list').getBoundingClientRect().height > 20000 * 40"), true);
    js("window.scrollTo(0, document.querySelector('#list').getBoundingClientRect().height / 2); true");
    ASSERT_TRUE(desktoptests::waitFor([&] {
        return js("Array.from(document.querySelectorAll('#list .problem')).some(p => p.dataset.source === 'x+10000=0')") == true;
    })) << "scrolling draws the rows that come into view";
    EXPECT_LT(js("document.querySelectorAll('#list .row').length").get<int>(), 80);

    // Rows that come back into view are not typeset again; rows new to the view are. KaTeX's
    // render is counted from here on.
    js("(function(){ window.__typeset = 0; const render = katex.render; "
       "katex.render = function() { window.__typeset++; return render.apply(this, arguments); }; })(); true");
    const auto scrollTo = [&](const std::string& fraction, const std::string& source) {
        js("window.scrollTo(0, document.querySelector('#list').getBoundingClientRect().height * " + fraction + "); true");
        return desktoptests::waitFor([&] {
            return js("Array.from(document.querySelectorAll('#list .problem')).some(p => p.dataset.source === '" + source +
                      "' && p.classList.contains('typeset'))") == true;
        });
    };
    ASSERT_TRUE(scrollTo("0", "x+0=0"));
    ASSERT_TRUE(scrollTo("0.5", "x+10000=0"));
    ASSERT_TRUE(scrollTo("0", "x+1=0"));
    EXPECT_EQ(js("window.__typeset"), 0) << "back and forth over rows drawn before";
    ASSERT_TRUE(scrollTo("0.75", "x+15000=0"));
    EXPECT_GT(js("window.__typeset").get<int>(), 0) << "rows never drawn before are typeset";

    // Another user's list: read-only, texts as text, a tap sends nothing.
    const nlohmann::json shared = norvalix::NotebookPageBridge::previewEntries(
        {{{"problem", kHostileNote}, {"savedFrom", "Solutions"}, {"notes", kHostileNote}, {"tags", {kHostileNote}}}},
        [] { return std::string("preview-1"); });
    js("window.scrollTo(0, 0); true");
    const std::size_t requestsBefore = standIn.requests().size();
    js(norvalix::NotebookPageBridge::displayNotebookEntries(norvalix::NotebookPageBridge::serializeEntries(shared).text, false,
                                                            false, false, true));
    EXPECT_EQ(js("document.querySelectorAll('#list .row').length"), 1);
    EXPECT_EQ(js("document.querySelector('#list .problem').dataset.source"), kHostileNote);
    EXPECT_EQ(js("window.__ran === undefined && document.querySelectorAll('#list img, #list script, #list b').length === 0"), true);
    EXPECT_EQ(js("getComputedStyle(document.querySelector('#list .star')).display"), "none");
    EXPECT_EQ(js("getComputedStyle(document.querySelector('#list .edit-buttons')).display"), "none");
    js("document.querySelector('#list .row').click(); document.querySelector('#list .star').click(); "
       "document.querySelector('#list .notes-button').click(); true");
    js("true");  // one more turn of the page
    EXPECT_EQ(standIn.requests().size(), requestsBefore);
    EXPECT_EQ(handler.opened.size(), 1u);
    EXPECT_EQ(js("window.__ran === undefined"), true);
    EXPECT_EQ(js("document.querySelectorAll('#list img, #list script, #list b').length"), 0);
    EXPECT_EQ(js("document.getElementById('page').classList.contains('preview')"), true);

    // A shared list's note whose texts are no UTF-8, drawn by the screen: every note is drawn, that
    // one with its bad bytes replaced, and the fault is recorded once by the note's place.
    const std::vector<nlohmann::json> damaged = {
        {{"problem", "a=1"}, {"savedFrom", "Solutions"}},
        {{"problem", std::string("b=\xff")}, {"savedFrom", "Solutions"}, {"notes", std::string("\xc0")}},
        {{"problem", "c=3"}, {"savedFrom", "Practice"}},
    };
    for (int load = 0; load < 2; ++load) {
        screen->setNoteEntriesFromList(damaged);
        ASSERT_TRUE(desktoptests::waitFor([&] {
            return js("Array.from(document.querySelectorAll('#list .problem')).map(p => p.dataset.source)") ==
                   nlohmann::json({"a=1", "b=\uFFFD", "c=3"});
        })) << "the shared list is drawn, load " << load;
        EXPECT_EQ(js("document.querySelectorAll('#list .notes')[1].textContent"), "\uFFFD");
    }
    records = textsNotUtf8Records();
    ASSERT_EQ(records.size(), 2u) << "the list's note is recorded once";
    EXPECT_NE(records[1].find("positions [1]"), std::string::npos) << records[1];

    // The user's own notes drawn again leave the preview: stars and buttons are back.
    js(norvalix::NotebookPageBridge::displayNotebookEntries(norvalix::NotebookPageBridge::serializeEntries(many).text,
                                                            false, false, false, false));
    EXPECT_EQ(js("document.getElementById('page').classList.contains('preview')"), false);
    EXPECT_NE(js("getComputedStyle(document.querySelector('#list .star')).display"), "none");
    EXPECT_NE(js("getComputedStyle(document.querySelector('#list .edit-buttons')).display"), "none");
}

// The page asks for what names nothing it shows: a problem the notebook does not hold, an id of no
// note. A route the screen has, after them, tells when they have all been taken.
TEST_F(NotebookPageTest, RoutesThatNameNothingShownDoNothing) {
    insertNote("p1", "x+1=2", "", {});
    ASSERT_TRUE(showNotebook(1));

    js("NotebookBridge.go('favorite', 'x+99=0'); NotebookBridge.go('unfavorite', 'x+99=0');"
       "NotebookBridge.go('select', 'gone'); NotebookBridge.go('select', '');"
       "NotebookBridge.go('favorite', 'x+1=2'); NotebookBridge.go('select', 'p1'); true");
    ASSERT_TRUE(desktoptests::waitFor([&] {
        const auto requests = standIn.requests("/api/notebook/updateNoteFavorite");
        const auto& selected = screen->selectedNoteRemoteIDs();
        return std::find(selected.begin(), selected.end(), "p1") != selected.end() &&
               std::any_of(requests.begin(), requests.end(), [](const auto& r) { return r.formValue("problem") == "x+1=2"; });
    })) << "the routes of the shown note never reached the screen";
    for (const auto& request : standIn.requests("/api/notebook/updateNoteFavorite")) {
        EXPECT_EQ(request.formValue("problem"), "x+1=2");
    }
    EXPECT_EQ(screen->selectedNoteRemoteIDs(), std::vector<std::string>{"p1"});
}

// A shared list's page changes nothing of the user's own notes, not even one that it names.
TEST_F(NotebookPageTest, APreviewsPageChangesNothingOfTheUsers) {
    insertNote("p1", "x+1=2", "", {});
    standIn.reply("POST", "/api/notebook/getList",
                  ScriptedReply::json({{"name", "Week 1"}, {"notes", {{{"problem", "x+1=2"}, {"savedFrom", "Solutions"}}}}}));
    screen = std::make_shared<norvalix::NotebookViewController>(app, norvalix::HostMode::previewList, nullptr,
                                                                std::vector<std::string>{}, std::string("list-1"));
    navigation->pushViewController(screen, false);
    ASSERT_TRUE(desktoptests::waitFor([&] {
        return screen->loaded() && !screen->inAppLoader()->isAnimating() &&
               js("document.querySelectorAll('#list .row').length") == 1;
    }, std::chrono::seconds(20))) << "the list was never drawn";
    const nlohmann::json previewID = js("state.entries[0].remoteID");
    ASSERT_TRUE(previewID.is_string());

    js("NotebookBridge.go('favorite', 'x+1=2');"
       "NotebookBridge.go('select', " + previewID.dump() + "); NotebookBridge.go('select', 'p1');"
       "NotebookBridge.go('ready'); true");
    // "ready" fetches the list again: by then the routes before it have been taken.
    ASSERT_TRUE(desktoptests::waitFor([&] { return standIn.requestCount("/api/notebook/getList") == 2; }))
        << "the page's last route never reached the screen";
    EXPECT_EQ(standIn.requestCount("/api/notebook/updateNoteFavorite"), 0u);
    EXPECT_TRUE(screen->selectedNoteRemoteIDs().empty());
    const auto stored = app.dataController().notebookEntryRepository().getNotebookEntry("x+1=2");
    ASSERT_TRUE(stored.has_value());
    const auto favourite = stored->find("isFavorite");
    EXPECT_TRUE(favourite == stored->end() || !favourite->second.asBool()) << "the user's own note was starred";
}

TEST_F(NotebookPageTest, ThePageKeepsToItsBundleAndGivesNothingToAnotherPage) {
    insertNote("p1", "x+1=2", "a note of mine", {});
    ASSERT_TRUE(showNotebook(1))
        << "the page reported ready and drew the notes";
    desktoptests::ForeignPages foreign("bridge://notebook/favorite?query=x%2B1%3D2");
    foreign.expectKeptToBundle([&](const std::string& script) { return apppagetests::textOf(js(script)); },
                               apppagetests::textOf(js("location.href")));
    EXPECT_EQ(standIn.requestCount("/api/notebook/updateNoteFavorite"), 0u);
    EXPECT_TRUE(handler.opened.empty());
}

}  // namespace
