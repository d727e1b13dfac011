/*
 * Exercises how a ManagedObjectModel comes into being and which promises it then keeps. A model
 * arrives by one of three routes: load() on a file or folder, fromJSON() on text, or make() on
 * descriptions built in code. The route tests look at the resolved entities and relationship
 * mappings, while the rejection tests look at the error's code or its text. The last tests cover
 * the version hash, which stands for the stored shape, and the conversion of default values. Files
 * live in a temporary folder of the test that needs them.
 */
#include "StoreTestSupport.hpp"

#include <gmock/gmock.h>

#include <fstream>

namespace storetest {
namespace {

using platform::AttributeDescription;
using platform::AttributeType;
using platform::EntityDescription;
using platform::RelationshipDescription;
using platform::StoreErrorCode;
using ::testing::HasSubstr;

// The stream is a temporary, so it is flushed and closed at the end of the statement; a load() on
// the next line sees the whole text. Binary mode keeps the bytes as given.
void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

TEST(ManagedObjectModelTest, LoadsTheFileFormatAndResolvesTheRelationshipPair) {
    testsupport::TempDirectory folder;
    writeFile(folder / "Model.json", noteModelJson);
    auto model = ManagedObjectModel::load(folder / "Model.json");
    // A fatal check, because the lines below dereference the result and it holds a model only on
    // success.
    ASSERT_TRUE(model) << model.error().description();

    EXPECT_EQ(model->versionIdentifier(), "1");
    const EntityDescription* note = model->entity("Note");
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->className, "Note");  // defaults to the entity name
    // The count and the positions 2 and 0 are tied to noteModelJson; a change to the attributes of
    // Note there has to be followed here.
    ASSERT_EQ(note->attributes.size(), 10u);
    EXPECT_EQ(note->attributes[2].type, AttributeType::boolean);
    EXPECT_TRUE(note->attributes[0].indexed);

    // Both sides share one join table, seen from opposite columns.
    const auto& tags = model->relationshipMapping(*model->entityIndex("Note"), 0);
    // The second argument is the position of the relationship within its entity, so each call
    // picks the first one: tags of Note above, notes of Tag here.
    const auto& notes = model->relationshipMapping(*model->entityIndex("Tag"), 0);
    EXPECT_EQ(tags.joinTable, notes.joinTable);
    EXPECT_EQ(tags.ownColumn, notes.otherColumn);
    // A destination is stored as an entity index, not as a name or pointer, so it is compared with
    // entityIndex().
    EXPECT_EQ(tags.destinationEntity, *model->entityIndex("Tag"));
}

// The file inside carries the folder's name without its extension: DataModel.momd leads to
// DataModel.json.
TEST(ManagedObjectModelTest, AFolderIsReadThroughTheJsonFileNamedAfterIt) {
    testsupport::TempDirectory folder;
    std::filesystem::create_directory(folder / "DataModel.momd");
    writeFile(folder / "DataModel.momd" / "DataModel.json", noteModelJson);
    auto model = ManagedObjectModel::load(folder / "DataModel.momd");
    ASSERT_TRUE(model) << model.error().description();
    EXPECT_NE(model->entity("Tag"), nullptr);
}

TEST(ManagedObjectModelTest, TheJsonRepresentationReadsBackToTheSameModel) {
    auto model = ManagedObjectModel::fromJSON(noteModelJson);
    ASSERT_TRUE(model);
    auto again = ManagedObjectModel::fromJSON(model->jsonRepresentation());
    ASSERT_TRUE(again) << again.error().description();
    // The hash alone would miss a lost class name or index flag, since it does not cover them;
    // comparing the JSON text as well catches such a loss.
    EXPECT_EQ(again->versionHash(), model->versionHash());
    EXPECT_EQ(again->jsonRepresentation(), model->jsonRepresentation());
}

TEST(ManagedObjectModelTest, MissingOrBrokenFilesAreErrors) {
    testsupport::TempDirectory folder;
    writeFile(folder / "broken.json", "{ \"entities\": [ ");
    // Three ways to fail: no file at all, JSON that stops inside an array, and an existing folder
    // that holds no JSON file named after it. They share one domain and code, so callers need not
    // tell them apart.
    for (const auto& path : {folder / "absent.json", folder / "broken.json", folder.path()}) {
        auto model = ManagedObjectModel::load(path);
        ASSERT_FALSE(model) << path;
        EXPECT_EQ(model.error().domain, platform::objectStoreErrorDomain);
        EXPECT_EQ(model.error().code, static_cast<long>(StoreErrorCode::invalidModel));
    }
}

TEST(ManagedObjectModelTest, InconsistentDescriptionsAreRejectedWithAReason) {
    // The reason is only a fragment of the message, which leaves the rest of the wording free to
    // change.
    struct Case {
        const char* json;
        const char* reason;
    };
    // The relationship cases grow step by step, so that each trips exactly one rule: M is absent,
    // then M exists without s, then s exists but names "other" as its inverse. In the NUL case the
    // raw string keeps both backslashes, JSON turns them into one, and the predicate text thus
    // reads a != 'x\0y', where the escape stands for a NUL character. Names are checked strictly
    // because they turn into table and column names in the store.
    const Case cases[] = {
        {R"({"entities": 3})", "\"entities\" must be an array"},
        {R"({"entities": [{"attributes": []}]})", "missing \"name\""},
        {R"({"entities": [{"name": "N", "attributes": [{"name": "a", "type": "text"}]}]})", "unknown type"},
        {R"({"entities": [{"name": "N", "attributes": [{"name": "a", "type": "string"}, {"name": "a", "type": "date"}]}]})",
         "used twice"},
        {R"({"entities": [{"name": "N"}, {"name": "N"}]})", "described twice"},
        {R"({"entities": [{"name": "Z_N"}]})", "not a usable entity name"},
        {R"({"entities": [{"name": "N", "attributes": [{"name": "a\"; DROP TABLE x; --", "type": "string"}]}]})",
         "not a usable attribute name"},
        {R"({"entities": [{"name": "N", "attributes": [{"name": "a", "type": "boolean", "defaultValue": "yes"}]}]})",
         "default of a is not of its type"},
        {R"({"entities": [{"name": "N", "relationships": [{"name": "r", "destination": "M", "inverse": "s"}]}]})",
         "unknown destination"},
        {R"({"entities": [{"name": "N", "relationships": [{"name": "r", "destination": "M", "inverse": "s"}]},
                          {"name": "M"}]})",
         "unknown inverse"},
        {R"({"entities": [{"name": "N", "relationships": [{"name": "r", "destination": "M", "inverse": "s"}]},
                          {"name": "M", "relationships": [{"name": "s", "destination": "N", "inverse": "other"}]}]})",
         "does not point back"},
        {R"({"entities": [{"name": "N", "relationships": [{"name": "r", "destination": "M", "inverse": "s", "toMany": false}]},
                          {"name": "M", "relationships": [{"name": "s", "destination": "N", "inverse": "r"}]}]})",
         "must be to-many"},
        {R"({"entities": [{"name": "N", "relationships": [{"name": "r", "destination": "M", "inverse": "s", "deleteRule": "cascade"}]},
                          {"name": "M", "relationships": [{"name": "s", "destination": "N", "inverse": "r"}]}]})",
         "unsupported delete rule"},
        {R"({"entities": [{"name": "N", "attributes": [{"name": "a", "type": "string"}],
                           "indexes": [{"name": "i", "keys": ["b"]}]}]})",
         "unknown key b"},
        {R"({"entities": [{"name": "N", "attributes": [{"name": "a", "type": "double"}],
                           "indexes": [{"name": "i", "keys": ["a"], "where": "a == 1.5"}]}]})",
         "only nil, Boolean, integer and text"},
        {R"({"entities": [{"name": "N", "attributes": [{"name": "a", "type": "string"}],
                           "indexes": [{"name": "i", "keys": ["a"], "where": "a != 'x\\0y'"}]}]})",
         "without NUL"},
        {R"({"entities": [{"name": "N", "attributes": [{"name": "a", "type": "string"}],
                           "indexes": [{"name": "i", "keys": ["a"], "where": "a == "}]}]})",
         "Unable to parse"},
    };
    // An accepted description ends the test, since there is no error to read from it; a wrong
    // reason is only recorded and the remaining cases still run.
    for (const Case& c : cases) {
        auto model = ManagedObjectModel::fromJSON(c.json);
        ASSERT_FALSE(model) << c.json;
        EXPECT_THAT(model.error().localizedDescription(), HasSubstr(c.reason)) << c.json;
    }
}

// The hash decides whether a store fits a model. Class names and index flags must stay out of it,
// or a change to either would call for a migration although the rows are stored the same way.
TEST(ManagedObjectModelTest, TheHashFollowsTheStoredShapeOnly) {
    // Builds a model with one attribute "a" and returns its hash; each parameter varies one
    // aspect. The check inside is an EXPECT because the ASSERT macros need a function that returns
    // void.
    auto build = [](AttributeType type, std::string className, bool indexed, bool extra) {
        EntityDescription entity{"N", std::move(className), {{"a", type, true, indexed, Value()}}, {}, {}};
        if (extra) entity.attributes.push_back(AttributeDescription{"b", AttributeType::real});
        auto model = ManagedObjectModel::make("1", {entity});
        EXPECT_TRUE(model);
        return model->versionHash();
    };
    const std::string base = build(AttributeType::string, "", false, false);
    // Changes the class name and the index flag together; equality with the base shows that
    // neither counts.
    EXPECT_EQ(build(AttributeType::string, "OtherClass", true, false), base);
    // From here one stored aspect changes at a time: first the type of "a", then the presence of a
    // second attribute "b".
    EXPECT_NE(build(AttributeType::integer64, "", false, false), base);
    EXPECT_NE(build(AttributeType::string, "", false, true), base);
}

// Code may hand over a default in a related type, and make() converts it to the attribute's own:
// the integer 1 becomes true for a boolean and the number 12.5 becomes Date{12.5}. The conversion
// has limits, as the text "yes" for a boolean is refused when it comes from JSON.
TEST(ManagedObjectModelTest, ModelsBuiltInCodeNormaliseDefaults) {
    EntityDescription entity{"N", "", {{"flag", AttributeType::boolean, true, false, Value(1)},
                                       {"when", AttributeType::date, true, false, Value(12.5)}},
                             {}, {}};
    auto model = ManagedObjectModel::make("2", {entity});
    ASSERT_TRUE(model) << model.error().description();
    EXPECT_EQ(model->entity("N")->attributes[0].defaultValue, Value(true));
    EXPECT_EQ(model->entity("N")->attributes[1].defaultValue, Value(platform::Date{12.5}));
}

}  // namespace
}  // namespace storetest
