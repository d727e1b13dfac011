/*
 * Turns parsed JSON into topics, subjects and examples from the top down: Topic::fromJson builds
 * its subjects through Subject::fromJson, which builds its examples through Example::fromJson. The
 * small readers above them treat an absent key and a value of the wrong type alike, as nothing.
 * What nothing means is up to the caller: for a required key it sets `error` and gives up the
 * whole topic, for an optional one it leaves the field empty or at its default.
 */
#include "Classes/Examples/ExamplesModel.hpp"

#include <utility>

namespace norvalix {
namespace {

using nlohmann::json;

// The result points into `object` and must not outlive it. Null stands for a missing key and for
// an `object` that is not an object; a key holding JSON null gives a real pointer, which the
// callers' type tests then turn down.
const json* member(const json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

std::optional<std::string> stringMember(const json& object, const char* key) {
    const json* value = member(object, key);
    if (value == nullptr || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

// An object whose every value is a string, as a map; nothing for anything else.
std::optional<std::map<std::string, std::string>> stringMap(const json* value) {
    if (value == nullptr || !value->is_object()) return std::nullopt;
    std::map<std::string, std::string> texts;
    // One value that is not text rejects the whole map instead of being skipped: {"en": "Lines",
    // "es": 3} gives nothing. An empty object gives an empty map, which counts as present.
    for (const auto& [key, text] : value->items()) {
        if (!text.is_string()) return std::nullopt;
        texts.emplace(key, text.get<std::string>());
    }
    return texts;
}

// An empty array passes, so a topic without subjects and a subject without examples are both
// valid.
bool isArrayOfObjects(const json* value) {
    if (value == nullptr || !value->is_array()) return false;
    for (const json& element : *value) {
        if (!element.is_object()) return false;
    }
    return true;
}

// The "identifier" and "translations" that subjects and topics both begin with, checked in that
// order; false, with `error` naming the first one missing or of the wrong type, when either fails.
template <class Named>
bool readNameAndTranslations(const json& object, Named& named, std::optional<SerializationError>& error) {
    auto identifier = stringMember(object, "identifier");
    if (!identifier) {
        error = SerializationError::missing("identifier");
        return false;
    }
    named.identifier = std::move(*identifier);
    auto translations = stringMap(member(object, "translations"));
    if (!translations) {
        error = SerializationError::missing("translations");
        return false;
    }
    named.translations = std::move(*translations);
    return true;
}

}  // namespace

ExpectedGraph expectedGraphFromJson(const json* value) {
    if (value == nullptr || !value->is_string()) return ExpectedGraph::some;
    const auto& text = value->get_ref<const std::string&>();
    if (text == "YES") return ExpectedGraph::yes;
    if (text == "NO") return ExpectedGraph::no;
    return ExpectedGraph::some;
}

Example Example::fromJson(const json& object) {
    Example example;
    example.ismatrix = stringMember(object, "ismatrix");
    example.en = stringMember(object, "en");
    example.es = stringMember(object, "es");
    example.pt = stringMember(object, "pt");
    example.he = stringMember(object, "he");
    example.testMe = stringMember(object, "test_me");
    return example;
}

std::optional<Subject> Subject::fromJson(const json& object, std::optional<SerializationError>& error) {
    Subject subject;
    if (!readNameAndTranslations(object, subject, error)) return std::nullopt;

    subject.prefixes = stringMap(member(object, "prefixes"));
    // An integer test, so 2.0 or "2" is ignored and leaves moveback at 0.
    if (const json* moveback = member(object, "moveback"); moveback != nullptr && moveback->is_number_integer()) {
        // An unsigned value beyond the signed range is no move count either.
        if (!moveback->is_number_unsigned() || moveback->get<unsigned long long>() <= 0x7fffffffffffffffULL) {
            subject.moveback = moveback->get<long long>();
        }
    }
    if (const json* exclude = member(object, "es_exclude"); exclude != nullptr && exclude->is_boolean()) {
        subject.spanishExclude = exclude->get<bool>();
    }

    const json* examples = member(object, "examples");
    if (!isArrayOfObjects(examples)) {
        error = SerializationError::missing("examples");
        return std::nullopt;
    }
    subject.expectsGraph = expectedGraphFromJson(member(object, "expected_graph"));
    subject.examples.reserve(examples->size());
    // Example::fromJson cannot fail, so the entries keep the count and positions of the file's
    // array.
    for (const json& example : *examples) subject.examples.push_back(Example::fromJson(example));
    return subject;
}

std::optional<Topic> Topic::fromJson(const json& object, std::optional<SerializationError>& error) {
    Topic topic;
    if (!readNameAndTranslations(object, topic, error)) return std::nullopt;
    const json* subjects = member(object, "subjects");
    if (!isArrayOfObjects(subjects)) {
        error = SerializationError::missing("subjects");
        return std::nullopt;
    }
    topic.subjects.reserve(subjects->size());
    for (const json& element : *subjects) {
        auto subject = Subject::fromJson(element, error);
        // One bad subject rejects the whole topic. `error` already names the failed key, though
        // not the subject it belongs to.
        if (!subject) return std::nullopt;
        topic.subjects.push_back(std::move(*subject));
    }
    return topic;
}

}  // namespace norvalix
