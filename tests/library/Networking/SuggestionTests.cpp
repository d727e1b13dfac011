// Suggestions made from the objects of the service's reply.
#include "Classes/Model/Suggestion.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using norvalix::Suggestion;

// Baseline that fromJson accepts. The helpers below change one key of a fresh copy, so a rejected
// case points at that key alone. It leaves out "bucketName", which a suggestion may lack.
nlohmann::json complete() {
    return {{"display", " x^2 "}, {"search", "x^{2}"}, {"priority", 3}, {"pop", 120}, {"nornalPop", 0.25}};
}

// Replaces the key if the baseline has it ("priority") and adds it if not ("bucketName").
nlohmann::json with(const char* key, nlohmann::json value) {
    auto json = complete();
    json[key] = std::move(value);
    return json;
}

nlohmann::json without(const char* key) {
    auto json = complete();
    json.erase(key);
    return json;
}

TEST(SuggestionTest, RejectsAnObjectLackingARequiredKeyOrType) {
    // The array case wraps a complete object, so only the outer type can be the cause of its
    // rejection. Numbers are not converted either: 3.5 is not cut to 3, nor is true read as 1.
    const std::vector<std::pair<const char*, nlohmann::json>> cases = {
        {"empty object", nlohmann::json::object()},
        {"not an object", nlohmann::json::array({complete()})},
        {"no display", without("display")},
        {"no search", without("search")},
        {"no priority", without("priority")},
        {"no pop", without("pop")},
        {"no nornalPop", without("nornalPop")},
        {"priority as string", with("priority", "3")},
        {"priority as fraction", with("priority", 3.5)},
        {"pop as Boolean", with("pop", true)},
        {"display as number", with("display", 1)},
        {"search as null", with("search", nullptr)},
        {"nornalPop as string", with("nornalPop", "0.5")},
    };
    for (const auto& [name, json] : cases) EXPECT_FALSE(Suggestion::fromJson(json).has_value()) << name;
}

TEST(SuggestionTest, ReadsTheSixFields) {
    struct Case {
        const char* name;
        nlohmann::json json;
        double nornalPop;
        std::optional<std::string> bucket;
    };
    // A "bucketName" of the wrong type counts as absent and the suggestion survives, whereas a
    // wrong type in a required key rejects the whole object. An integer "nornalPop" is accepted
    // and widened, 2 to 2.0.
    const std::vector<Case> cases = {
        {"no bucket", complete(), 0.25, std::nullopt},
        {"integer nornalPop", with("nornalPop", 2), 2.0, std::nullopt},
        {"bucket as number is absent", with("bucketName", 7), 0.25, std::nullopt},
        {"bucket text", with("bucketName", "algebra"), 0.25, "algebra"},
        {"other keys ignored", with("extra", "x"), 0.25, std::nullopt},
    };
    for (const Case& c : cases) {
        auto suggestion = Suggestion::fromJson(c.json);
        // Stops here on an empty result, since the lines below dereference it.
        ASSERT_TRUE(suggestion.has_value()) << c.name;
        EXPECT_EQ(suggestion->display, " x^2 ") << "untrimmed";
        EXPECT_EQ(suggestion->search, "x^{2}");
        EXPECT_EQ(suggestion->priority, 3);
        EXPECT_EQ(suggestion->pop, 120);
        EXPECT_DOUBLE_EQ(suggestion->nornalPop, c.nornalPop) << c.name;
        EXPECT_EQ(suggestion->bucketName, c.bucket) << c.name;
    }
}

TEST(SuggestionTest, BlankIsEmpty) {
    const Suggestion blank = Suggestion::blank();
    EXPECT_EQ(blank.display, "");
    EXPECT_EQ(blank.search, "");
    EXPECT_EQ(blank.priority, 0);
    EXPECT_EQ(blank.pop, 0);
    EXPECT_EQ(blank.nornalPop, 0.0);
    EXPECT_FALSE(blank.bucketName.has_value());
}

}  // namespace
