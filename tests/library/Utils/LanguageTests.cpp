#include "Classes/Utils/Language.hpp"

#include "platform/foundation/Bundle.hpp"
#include "support/TempDirectory.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::Pair;

TEST(LanguageTest, LocalizationsWithLabelsAreSortedByLabel) {
    EXPECT_THAT(norvalix::Language::localizationsWithLabels(),
                ElementsAre(Pair("en", "English"), Pair("es", "Español"), Pair("pt-PT", "Português"),
                            Pair("he", "עברית")));
}

// The main bundle is pointed at a folder holding only the language folders of a case, and the
// user's languages are fixed, so the platform's choice is known.
class CurrentLanguageTest : public ::testing::Test {
protected:
    void TearDown() override {
        platform::Bundle::setMainBundlePathForTesting(std::nullopt);
        platform::Bundle::setPreferredLanguagesForTesting(std::nullopt);
    }
};

TEST_F(CurrentLanguageTest, IdentifierFollowsTheMainBundlesFirstPreferredLocalization) {
    struct Case {
        std::vector<std::string> folders;
        std::vector<std::string> languages;
        std::string expected;
    };
    const Case cases[] = {
        {{"pt-BR"}, {"pt-BR"}, "pt"},
        {{"pt-PT"}, {"pt-PT"}, "pt"},
        {{"Base", "pt-PT", "es"}, {"pt-BR"}, "pt"},  // Brazilian asked, European present
        {{"Base", "es"}, {"es"}, "es"},
        {{"Base", "es", "he"}, {"he", "es"}, "he"},
        {{"EN"}, {"EN"}, "en"},
        {{"Base", "es"}, {"fr"}, "en"},  // nothing asked is present: English
        {{}, {"es"}, ""},                // no localisation at all
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected + " from " + (c.folders.empty() ? std::string("no folder") : c.folders.front()));
        testsupport::TempDirectory mainFolder;
        for (const auto& folder : c.folders) std::filesystem::create_directory(mainFolder / (folder + ".lproj"));
        platform::Bundle::setMainBundlePathForTesting(mainFolder.path());
        platform::Bundle::setPreferredLanguagesForTesting(c.languages);

        EXPECT_EQ(norvalix::Language::currentLanguageIdentifier(), c.expected);
        EXPECT_EQ(norvalix::Language::getCurrentLanguageIdentifier(), c.expected);
    }
}

}  // namespace
