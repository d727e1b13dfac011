// The input screen's topics, subjects and examples on the scripted page engine: the strip of
// topic tabs (also in Spanish and right to left in Hebrew), the remembered selection, the subject
// list and its prefixes, the example rows (their pictures in the app bundle, or else their text)
// and their Go buttons (every example of the app's file).
#include "tests/app/Input/HomeScreenTestFixture.hpp"

#include "Classes/Examples/ExampleListing.hpp"
#include "Classes/Input/ExamplesCell.hpp"
#include "Classes/Input/SelectSubjectScreen.hpp"
#include "Classes/Input/SubjectTexts.hpp"
#include "Classes/Keypad/KeypadView.hpp"
#include "Classes/Model/SolutionOrigin.hpp"
#include "Classes/Utils/Localization.hpp"

#include "platform/foundation/Format.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/ui/Screen.hpp"

#include "support/TempDirectory.hpp"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;
using inputtests::HomeScreenTest;
using Solution = testsupport::RecordingSplitScreen::Solution;

std::vector<int> tabIds(const norvalix::HomeScreen& home) {
    std::vector<int> ids;
    for (const auto& tab : home.firstLevelTabsArray()) ids.push_back(tab->tabId());
    return ids;
}

std::vector<std::string> tabTitles(const norvalix::HomeScreen& home) {
    std::vector<std::string> titles;
    for (const auto& tab : home.firstLevelTabsArray()) titles.push_back(tab->titleText()->text());
    return titles;
}

int selectedTab(const norvalix::HomeScreen& home) {
    int selected = -1;
    for (const auto& tab : home.firstLevelTabsArray()) {
        if (tab->isSelected()) {
            EXPECT_EQ(selected, -1) << "two tabs selected";
            selected = tab->tabId();
        }
    }
    return selected;
}

std::vector<std::string> addCalls(const std::vector<std::string>& calls) {
    std::vector<std::string> found;
    for (const auto& call : calls)
        if (call.rfind("addToInput(", 0) == 0) found.push_back(call);
    return found;
}

// The calls that change the input (the page's size calls left out).
std::vector<std::string> editingCalls(const std::vector<std::string>& calls) {
    std::vector<std::string> found;
    for (const auto& call : calls)
        if (call.rfind("setBig(", 0) != 0 && call.rfind("makeInputBoxLarge(", 0) != 0) found.push_back(call);
    return found;
}

TEST_F(HomeScreenTest, EnglishStripHasATabPerTopicWithTheRememberedOneSelected) {
    makeLibrary(inputtests::smallExamples(), "Matrices", "Determinant");
    show();
    EXPECT_THAT(tabIds(*home), ElementsAre(0, 1, 2));
    EXPECT_THAT(tabTitles(*home), ElementsAre("Algebra", "Statistics", "Matrices"));
    EXPECT_EQ(selectedTab(*home), 2);
    EXPECT_EQ(home->currentFirstLevelTab(), 2);
    EXPECT_EQ(norvalix::subjectIdentifier(home->currentSubSubject()), "Determinant");
    EXPECT_EQ(home->openSubSubjectsLabel()->text(), "Determinant");
    EXPECT_EQ(home->cachedInput(), std::optional<std::string>("addToInput('%5Cdet',0)"));
    EXPECT_EQ(home->examplesTableView()->numberOfRowsInSection(0), 2u);
    // The selected tab's line shows in the selected colour.
    auto& tab = *home->firstLevelTabsArray()[2];
    EXPECT_FALSE(tab.selectedLine()->isHidden());
    EXPECT_EQ(tab.titleText()->textColor(), norvalix::TabView::selectedColor());
    EXPECT_TRUE(home->firstLevelTabsArray()[0]->selectedLine()->isHidden());
}

// In Spanish "Statistics" has no tab, the later tabs keep their index in the file, and a
// remembered topic after it is still the one selected.
TEST_F(HomeScreenTest, SpanishStripLeavesOutStatisticsAndKeepsTheLaterIds) {
    setLanguage("es");
    makeLibrary(inputtests::smallExamples(), "Matrices", "Determinant");
    show();
    EXPECT_THAT(tabIds(*home), ElementsAre(0, 2));
    EXPECT_THAT(tabTitles(*home), ElementsAre("Álgebra", "Matrices"));
    EXPECT_EQ(selectedTab(*home), 2);
    EXPECT_EQ(norvalix::subjectIdentifier(home->currentSubject()), "Matrices");
    EXPECT_EQ(home->cachedInput(), std::optional<std::string>("addToInput('%5Cdet',0)"));
}

// A remembered topic without a tab: the first tab with its first subject, and no prefix.
TEST_F(HomeScreenTest, ARememberedStatisticsInSpanishFallsBackToTheFirstTabWithoutAPrefix) {
    setLanguage("es");
    makeLibrary(inputtests::smallExamples(), "Statistics", "Mean");
    show();
    EXPECT_EQ(selectedTab(*home), 0);
    EXPECT_EQ(norvalix::subjectIdentifier(home->currentSubSubject()), "Algebra");
    EXPECT_FALSE(home->cachedInput().has_value());
    EXPECT_THAT(addCalls(calls()), ElementsAre());
    EXPECT_EQ(app.persistence().lastSelectedTopicIdentifier(), std::optional<std::string>("Algebra"));
    EXPECT_EQ(app.persistence().lastSelectedSubjectIdentifier(), std::optional<std::string>("Algebra"));
    EXPECT_EQ(home->openSubSubjectsLabel()->text(),
              platform::formatChecked(norvalix::LocalizationMacro::Localize("SELECT_TOPIC_BUTTON"), {"Álgebra"}));
}

// The subject row's arrow: the app's chevron (the bundle's image, tinted grey), pointing to the
// trailing side and standing there, after the subject's title.
void expectTheAppsChevron(const norvalix::HomeScreen& home, platform::ImageOrientation orientation) {
    const platform::Rect arrow = home.arrowImageView()->frame();
    const platform::Rect title = home.openSubSubjectsLabel()->frame();
    const double middle = home.openSubSubjectsButton()->bounds().size.width / 2;
    if (orientation == platform::ImageOrientation::upMirrored) {
        EXPECT_LT(arrow.maxX(), middle);
        EXPECT_LE(arrow.maxX(), title.minX());
    } else {
        EXPECT_GT(arrow.minX(), middle);
        EXPECT_GE(arrow.minX(), title.maxX());
    }
    const auto shown = home.arrowImageView()->image();
    ASSERT_NE(shown, nullptr);
    const auto bundled = platform::Image::named(norvalix::HomeScreen::arrowImageName, platform::Bundle::main(),
                                                platform::Screen::main().scale());
    ASSERT_TRUE(bundled.has_value());
    EXPECT_EQ(shown->size(), bundled->size());
    EXPECT_EQ(shown->scale(), bundled->scale());
    EXPECT_EQ(shown->orientation(), orientation);
    // Ink where the bundle's image has it, grey 6f6f6f where it is opaque.
    bool inked = false;
    for (int y = 0; y < bundled->pixelHeight(); ++y) {
        for (int x = 0; x < bundled->pixelWidth(); ++x) {
            const std::uint32_t value = shown->argbAt(x, y);
            EXPECT_EQ(value >> 24, bundled->argbAt(x, y) >> 24);
            if ((value >> 24) == 255) {
                inked = true;
                EXPECT_NEAR(static_cast<int>((value >> 16) & 0xff), 0x6f, 2);
                EXPECT_EQ((value >> 16) & 0xff, value & 0xff);
            }
        }
    }
    EXPECT_TRUE(inked);
}

TEST_F(HomeScreenTest, HebrewTabsAndTheSubjectArrowRunFromRightToLeft) {
    setLanguage("he");
    platform::Application::shared().setUserInterfaceLayoutDirection(platform::LayoutDirection::rightToLeft);
    show();
    const auto& tabs = home->firstLevelTabsArray();
    ASSERT_EQ(tabs.size(), 2u);  // no Statistics in Hebrew either
    const double width = home->firstLevelTabsScroll()->contentSize().width;
    EXPECT_DOUBLE_EQ(tabs[0]->frame().maxX(), width);
    EXPECT_DOUBLE_EQ(tabs[1]->frame().maxX(), tabs[0]->frame().minX());
    EXPECT_EQ(tabs[0]->titleText()->text(), "אלגברה");
    expectTheAppsChevron(*home, platform::ImageOrientation::upMirrored);

    setLanguage("en");
    platform::Application::shared().setUserInterfaceLayoutDirection(platform::LayoutDirection::leftToRight);
    home.reset();
    navigation->setViewControllers({});
    show();
    EXPECT_DOUBLE_EQ(home->firstLevelTabsArray()[0]->frame().minX(), 0);
    EXPECT_DOUBLE_EQ(home->firstLevelTabsArray()[1]->frame().minX(), home->firstLevelTabsArray()[0]->frame().maxX());
    expectTheAppsChevron(*home, platform::ImageOrientation::up);
}

// A tab tap: the input is emptied, the topic's first subject's examples show, no prefix goes
// in, the selection is remembered and the tap is logged with the topic.
TEST_F(HomeScreenTest, TappingATabEmptiesTheInputAndShowsTheFirstSubjectsExamplesWithoutAPrefix) {
    show();
    pageReady();
    const std::size_t before = calls().size();
    networking.logs.clear();
    home->firstLevelTabsArray()[1]->tappedTab();
    EXPECT_THAT(callsSince(before), ElementsAre("clearTextfield()"));
    EXPECT_EQ(selectedTab(*home), 1);
    EXPECT_EQ(norvalix::subjectIdentifier(home->currentSubSubject()), "Mean");
    EXPECT_EQ(home->getLocalizedExampleTextForTableRow(0), "mean\\:1,2,3");
    EXPECT_EQ(app.persistence().lastSelectedTopicIdentifier(), std::optional<std::string>("Statistics"));
    EXPECT_EQ(app.persistence().lastSelectedSubjectIdentifier(), std::optional<std::string>("Mean"));
    ASSERT_EQ(networking.logs.size(), 1u);
    EXPECT_EQ(networking.logs[0].info1, "MenuTop");
    EXPECT_EQ(networking.logs[0].info2, std::optional<std::string>("Statistics"));
    EXPECT_FALSE(home->examplesTableView()->isHidden());
}

// The subject list leaves out the subject named like its topic, and in Spanish also the ones
// marked "es_exclude"; choosing one empties the input, inserts its prefix with its move-back,
// pops the list and shows its examples.
TEST_F(HomeScreenTest, TheSubjectListFiltersAndItsChoiceInsertsThePrefix) {
    struct Case {
        const char* language;
        std::vector<std::string> listed;
    };
    for (const Case& c : {Case{"en", {"Equations", "Limits", "Domain"}}, Case{"es", {"Equations", "Limits"}}}) {
        SCOPED_TRACE(c.language);
        setLanguage(c.language);
        navigation.reset();
        home.reset();
        show();
        pageReady();
        networking.logs.clear();
        home->openSubSubjectList();
        ui.pump();
        auto* list = dynamic_cast<norvalix::SelectSubjectScreen*>(navigation->topViewController());
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->title(), std::optional<std::string>(c.language == std::string("en") ? "Algebra" : "Álgebra"));
        std::vector<std::string> listed;
        for (const auto& subject : list->currentSubject()["subjects"]) listed.push_back(norvalix::subjectIdentifier(subject));
        EXPECT_EQ(listed, c.listed);
        EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), c.listed.size());
        EXPECT_THAT(logInfos(), ElementsAre("SubjectMore"));

        const std::size_t before = calls().size();
        ASSERT_TRUE(platform::uitest::pickRow(*list->tableView(), {0, 1}));  // Limits
        ui.advance(500ms);
        EXPECT_EQ(navigation->topViewController(), home.get());
        EXPECT_THAT(editingCalls(callsSince(before)), ElementsAre("clearTextfield()", "addToInput('%5Clim_%7Bx%5Cto%20%7D',1)"));
        EXPECT_EQ(norvalix::subjectIdentifier(home->currentSubSubject()), "Limits");
        EXPECT_EQ(home->openSubSubjectsLabel()->text(), c.language == std::string("en") ? "Limits" : "Límites");
        EXPECT_EQ(app.persistence().lastSelectedSubjectIdentifier(), std::optional<std::string>("Limits"));
        EXPECT_THAT(logInfos(), ElementsAre("SubjectMore", "MenuTop"));
        EXPECT_EQ(networking.logs[1].info2, std::optional<std::string>("Limits"));
    }
}

TEST_F(HomeScreenTest, TheSubjectListsBackButtonChoosesNothing) {
    show();
    pageReady();
    home->openSubSubjectList();
    ui.pump();
    auto* list = dynamic_cast<norvalix::SelectSubjectScreen*>(navigation->topViewController());
    ASSERT_NE(list, nullptr);
    networking.logs.clear();
    const std::size_t before = calls().size();
    list->back();
    ui.advance(500ms);
    EXPECT_EQ(navigation->topViewController(), home.get());
    EXPECT_THAT(logInfos(), ElementsAre("NothingSelected"));
    EXPECT_THAT(addCalls(callsSince(before)), ElementsAre());
}

// The prefix in the current language, else in English, else empty; null counts as absent.
TEST(SubjectTextsTest, PrefixFallsBackToEnglishThenToEmpty) {
    struct Case {
        const char* subject;
        const char* language;
        const char* prefix;
    };
    const Case cases[] = {
        {R"({"prefixes": {"en": "solve", "es": "resolver"}})", "es", "resolver"},
        {R"({"prefixes": {"en": "solve", "es": null}})", "es", "solve"},
        {R"({"prefixes": {"en": "solve"}})", "es", "solve"},
        {R"({"prefixes": {"en": null, "es": null}})", "es", ""},
        {R"({"prefixes": {"es": null}})", "en", ""},
        {R"({"prefixes": {"en": 3}})", "en", ""},
        {R"({"prefixes": null})", "en", ""},
        {R"({})", "he", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(norvalix::subjectPrefix(nlohmann::json::parse(c.subject), c.language), c.prefix) << c.subject << " " << c.language;
    }
    EXPECT_EQ(norvalix::subjectMoveback(nlohmann::json::parse(R"({"moveback": 3})")), 3);
    EXPECT_EQ(norvalix::subjectMoveback(nlohmann::json::parse(R"({"moveback": "3"})")), 0);
    EXPECT_EQ(norvalix::subjectMoveback(nlohmann::json::parse(R"({})")), 0);
    EXPECT_EQ(norvalix::subjectTitle(nlohmann::json::parse(R"({"translations": {"en": "A"}})"), "es"), "");
}

// A row shows the bundle's picture of its name and hides its text; a row whose picture the
// bundle lacks shows its text.
TEST_F(HomeScreenTest, ExampleRowsAreNamedAfterTopicSubjectAndRowAndShowTheirPictureOrElseTheirText) {
    makeLibrary(inputtests::smallExamples(), "Algebra", "Equations");
    show();
    // The example without text in Spanish nor English is not listed.
    EXPECT_EQ(home->examplesTableView()->numberOfRowsInSection(0), 3u);
    EXPECT_EQ(home->exampleImageNameForRow(2), "Algebra_Equations_2.png");
    auto cell = std::dynamic_pointer_cast<norvalix::ExamplesCell>(
        home->cellForRowAt(*home->examplesTableView(), platform::IndexPath{0, 1}));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->reuseIdentifier(), norvalix::ExamplesCell::cellIdentifier);
    EXPECT_EQ(cell->exampleImage()->accessibilityLabel(), "x^2=4");
    // The app's bundle has a picture of that name (the app's own example there).
    ASSERT_NE(cell->exampleImage()->image(), nullptr);
    EXPECT_EQ(cell->exampleImage()->image()->scale(), platform::Screen::main().scale());
    EXPECT_TRUE(cell->exampleLabel()->isHidden());
    EXPECT_EQ(cell->exampleLabel()->text(), "");
    EXPECT_EQ(cell->goButton()->tag(), 1);
    EXPECT_FALSE(cell->goButton()->isHidden());
    EXPECT_EQ(cell->selectionStyle(), platform::TableViewCellSelectionStyle::none);

    home->firstLevelTabsArray()[2]->tappedTab();
    auto matrix = std::dynamic_pointer_cast<norvalix::ExamplesCell>(
        home->cellForRowAt(*home->examplesTableView(), platform::IndexPath{0, 0}));
    ASSERT_NE(matrix, nullptr);
    EXPECT_EQ(matrix->reuseIdentifier(), norvalix::ExamplesCell::matrixCellIdentifier);
    auto plain = std::dynamic_pointer_cast<norvalix::ExamplesCell>(
        home->cellForRowAt(*home->examplesTableView(), platform::IndexPath{0, 1}));
    EXPECT_EQ(plain->reuseIdentifier(), norvalix::ExamplesCell::cellIdentifier);

    // "Algebra_Limits_0.png" is no picture of the bundle: the row shows the text, and a reused
    // cell that showed a picture loses it.
    home->firstLevelTabsArray()[0]->tappedTab();
    home->setSubSubject(inputtests::smallExamples()[0]["subjects"][2]);
    ASSERT_EQ(home->exampleImageNameForRow(0), "Algebra_Limits_0.png");
    auto reused = std::dynamic_pointer_cast<norvalix::ExamplesCell>(
        home->cellForRowAt(*home->examplesTableView(), platform::IndexPath{0, 0}));
    ASSERT_NE(reused, nullptr);
    EXPECT_EQ(reused->exampleImage()->image(), nullptr);
    EXPECT_FALSE(reused->exampleLabel()->isHidden());
    EXPECT_EQ(reused->exampleLabel()->text(), "\\lim_{x\\to 0}x");
}

// A row's picture is read from the bundle once: setting the row up again (as scrolling does) and
// reloading the list read no file, and a picture found missing is not looked for again; a memory
// warning drops what is kept, and the next set-up reads the bundle afresh.
TEST_F(HomeScreenTest, ARowsPictureIsReadOnceAndAMemoryWarningDropsIt) {
    makeLibrary(inputtests::smallExamples(), "Algebra", "Equations");
    show();
    const auto pictureOfRow = [&](std::size_t row) {
        auto cell = std::dynamic_pointer_cast<norvalix::ExamplesCell>(
            home->cellForRowAt(*home->examplesTableView(), platform::IndexPath{0, row}));
        return cell ? cell->exampleImage()->image() : nullptr;
    };
    const auto first = pictureOfRow(1);
    ASSERT_NE(first, nullptr) << "the app's bundle has Algebra_Equations_1.png";
    const std::size_t kept = home->cachedExamplePictureCount();
    EXPECT_GE(kept, 1u);

    // From here on the bundle has no pictures at all.
    testsupport::TempDirectory emptyBundle;
    platform::Bundle::setMainBundlePathForTesting(emptyBundle.path());
    EXPECT_EQ(pictureOfRow(1), first);
    home->examplesTableView()->reloadData();
    EXPECT_EQ(pictureOfRow(1), first);
    EXPECT_EQ(home->cachedExamplePictureCount(), kept);

    home->didReceiveMemoryWarning();
    EXPECT_EQ(home->cachedExamplePictureCount(), 0u);
    EXPECT_EQ(pictureOfRow(1), nullptr) << "the dropped picture was not read again";

    // The bundle has it again, but it was found missing: not looked for until the next warning.
    platform::Bundle::setMainBundlePathForTesting(std::filesystem::path(NORVALIX_APP_BUNDLE) / "Resources");
    EXPECT_EQ(pictureOfRow(1), nullptr);
    home->didReceiveMemoryWarning();
    const auto again = pictureOfRow(1);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, first);
    EXPECT_EQ(*again, *first);
}

// A row tap empties the input, inserts the encoded example as not from the keypad and opens the
// keypad; the row's Go asks for the example's solution with every step shown.
TEST_F(HomeScreenTest, AnExampleTapInsertsItAndItsGoSolvesIt) {
    makeLibrary(inputtests::smallExamples(), "Algebra", "Equations");
    show();
    pageReady();
    networking.logs.clear();
    const std::size_t before = calls().size();
    ASSERT_TRUE(platform::uitest::pickRow(*home->examplesTableView(), {0, 2}));
    ui.advance(300ms);
    EXPECT_THAT(callsSince(before), ::testing::IsSupersetOf({"clearTextfield()", "addToInput('%5Cfrac%7Bx%7D%7B2%7D=3',0, false)"}));
    EXPECT_TRUE(home->keypadViewController()->isKeypadOpen());
    ASSERT_FALSE(networking.logs.empty());
    EXPECT_EQ(networking.logs[0].info1, "ExampleClicked");
    EXPECT_EQ(networking.logs[0].initialQuery, std::optional<std::string>(norvalix::KeypadView::encodeString("\\frac{x}{2}=3")));

    // The list shows again once the keypad has closed; the second row's Go.
    home->keypadViewController()->closeKeypad();
    ui.advance(300ms);
    ui.pump();
    auto* cell = dynamic_cast<norvalix::ExamplesCell*>(home->examplesTableView()->cellForRowAt({0, 1}));
    ASSERT_NE(cell, nullptr);
    ASSERT_TRUE(platform::uitest::tap(*cell->goButton()));
    EXPECT_THAT(split.solutions, ElementsAre(Solution{"x^2=4", static_cast<int>(norvalix::SolutionOrigin::example), true, true}));
    EXPECT_EQ(calls().back(), "addToInput('x%5E2=4', 0, false)");
}

// Every example of the app's file, subject by subject: its Go asks for the solution of exactly
// its English text (the language of the run), origin example, every step shown.
TEST_F(HomeScreenTest, EveryExampleOfTheAppsFileIsSolvedWithItsOwnText) {
    const auto topics = inputtests::appExamples();
    makeLibrary(topics);
    show();
    pageReady();
    std::size_t solved = 0;
    for (std::size_t t = 0; t < topics.size(); ++t) {
        for (const auto& subject : topics[t]["subjects"]) {
            SCOPED_TRACE(norvalix::subjectIdentifier(subject));
            home->didSelectTab(static_cast<std::int32_t>(t), 1);
            home->setSubSubject(subject);
            const auto rows = norvalix::listExamples(subject, "en");
            ASSERT_EQ(home->examplesTableView()->numberOfRowsInSection(0), rows.size());
            ASSERT_EQ(rows.size(), subject["examples"].size()) << "an example of the app's file has no English text";
            for (std::size_t row = 0; row < rows.size(); ++row) {
                split.solutions.clear();
                home->clickedGo(row);
                ASSERT_EQ(split.solutions.size(), 1u);
                EXPECT_EQ(split.solutions[0],
                          (Solution{subject["examples"][row]["en"].get<std::string>(),
                                    static_cast<int>(norvalix::SolutionOrigin::example), true, true}));
                EXPECT_EQ(home->exampleImageNameForRow(row), norvalix::subjectIdentifier(topics[t]) + "_" +
                                                                 norvalix::subjectIdentifier(subject) + "_" +
                                                                 std::to_string(row) + ".png");
                ++solved;
            }
        }
    }
    EXPECT_GT(solved, 0u);
}

// The pictures of the app's file in the built bundle, row by row under the name the screen asks
// for: a file at every scale the rows take (the phone's and tablet's 2, and 3), each decoding to
// the height of its cell's picture and no wider, at the same size in points at both scales,
// with dark ink inside a clear edge; and the row shows it instead of its text.
TEST_F(HomeScreenTest, EveryExampleOfTheAppsFileHasItsPictureAtEachScaleAndItsRowHidesTheText) {
    const auto topics = inputtests::appExamples();
    makeLibrary(topics);
    show();
    const platform::Bundle& bundle = platform::Bundle::main();
    std::size_t rowsSeen = 0;
    for (std::size_t t = 0; t < topics.size(); ++t) {
        for (const auto& subject : topics[t]["subjects"]) {
            home->didSelectTab(static_cast<std::int32_t>(t), 1);
            home->setSubSubject(subject);
            const auto rows = norvalix::listExamples(subject, "en");
            for (std::size_t row = 0; row < rows.size(); ++row) {
                const std::string name = home->exampleImageNameForRow(row);
                SCOPED_TRACE(name + " " + rows[row].text);
                ++rowsSeen;
                auto cell = std::dynamic_pointer_cast<norvalix::ExamplesCell>(
                    home->cellForRowAt(*home->examplesTableView(), platform::IndexPath{0, row}));
                ASSERT_NE(cell, nullptr);
                const platform::Size box = cell->exampleImage()->frame().size;
                std::optional<platform::Size> pointsAtTwo;
                for (int scale : {2, 3}) {
                    const std::string base = name.substr(0, name.size() - 4) + "@" + std::to_string(scale) + "x";
                    EXPECT_TRUE(bundle.pathForResource(base, "png").has_value()) << base << ".png is missing";
                    const auto image = platform::Image::named(name, bundle, scale);
                    ASSERT_TRUE(image.has_value()) << "no picture decodes";
                    EXPECT_EQ(image->scale(), scale);
                    const platform::Size size = image->size();
                    EXPECT_NEAR(size.height, box.height, 1) << "the picture is not as high as the row's";
                    EXPECT_LE(size.width, box.width + 0.5) << "the picture is scaled down in its row";
                    EXPECT_GE(size.width, 12);
                    if (!pointsAtTwo) {
                        pointsAtTwo = size;
                    } else {
                        EXPECT_NEAR(size.width, pointsAtTwo->width, 1.5) << "the scales differ in size";
                    }
                    // Dark ink, and nothing on the edges (premultiplied values: alpha in the top byte).
                    const int w = image->pixelWidth();
                    const int h = image->pixelHeight();
                    const auto& argb = image->argb();
                    bool inked = false;
                    double darkest = 1;
                    std::uint32_t edgeAlpha = 0;
                    for (int y = 0; y < h; ++y) {
                        for (int x = 0; x < w; ++x) {
                            const std::uint32_t value = argb[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)];
                            const std::uint32_t alpha = value >> 24;
                            if (alpha > 240) {
                                inked = true;
                                darkest = std::min(darkest, ((value >> 16) & 0xff) / 255.0);
                            }
                            if (x == 0 || y == 0 || x == w - 1 || y == h - 1) edgeAlpha = std::max(edgeAlpha, alpha);
                        }
                    }
                    EXPECT_LE(edgeAlpha, 4u) << "ink reaches the picture's edge";
                    EXPECT_TRUE(inked) << "no solid ink";
                    EXPECT_LT(darkest, 0.3) << "the ink is not dark";
                }
                EXPECT_NE(cell->exampleImage()->image(), nullptr) << "the row shows no picture";
                EXPECT_TRUE(cell->exampleLabel()->isHidden());
                EXPECT_EQ(cell->exampleLabel()->text(), "");
            }
        }
    }
    EXPECT_EQ(rowsSeen, 97u) << "the app's file has 97 examples";
    EXPECT_LE(home->cachedExamplePictureCount(), norvalix::HomeScreen::examplePictureCacheSize);
}

}  // namespace
