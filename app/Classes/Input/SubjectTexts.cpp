/*
 * Reads loosely typed JSON by testing each value's type before converting it, so a malformed entry
 * yields a default instead of an exception. The readers for texts rest on stringAt, and
 * topicWithListedSubjects uses the readers to filter a topic's subjects.
 */
#include "Classes/Input/SubjectTexts.hpp"

namespace norvalix {

namespace {

// The string under `key` of the object `object`, or null.
const std::string* stringAt(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return nullptr;
    // Points into `object`, so it holds only while that JSON value lives unchanged; the callers
    // copy the text.
    return found->get_ptr<const std::string*>();
}

const std::string* stringAt(const nlohmann::json& object, const char* key, const std::string& language) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    if (found == object.end()) return nullptr;
    return stringAt(*found, language.c_str());
}

}  // namespace

std::string subjectIdentifier(const nlohmann::json& object) {
    const auto* text = stringAt(object, "identifier");
    return text ? *text : std::string();
}

std::string subjectTitle(const nlohmann::json& object, const std::string& language) {
    const auto* text = stringAt(object, "translations", language);
    return text ? *text : std::string();
}

std::string subjectPrefix(const nlohmann::json& subject, const std::string& language) {
    // An empty string counts as present and is returned without trying "en".
    if (const auto* text = stringAt(subject, "prefixes", language)) return *text;
    if (const auto* text = stringAt(subject, "prefixes", "en")) return *text;
    return std::string();
}

long subjectMoveback(const nlohmann::json& subject) {
    if (!subject.is_object()) return 0;
    const auto found = subject.find("moveback");
    // 2 passes, while 2.0 and "2" both give 0.
    if (found == subject.end() || !found->is_number_integer()) return 0;
    return found->get<long>();
}

bool subjectIsSpanishExcluded(const nlohmann::json& subject) {
    if (!subject.is_object()) return false;
    const auto found = subject.find("es_exclude");
    return found != subject.end() && found->is_boolean() && found->get<bool>();
}

nlohmann::json topicWithListedSubjects(const nlohmann::json& topic, bool nonEnglish) {
    if (!topic.is_object()) return nlohmann::json::object();
    nlohmann::json copy = topic;
    nlohmann::json listed = nlohmann::json::array();
    const std::string topicIdentifier = subjectIdentifier(topic);
    const auto subjects = topic.find("subjects");
    if (subjects != topic.end() && subjects->is_array()) {
        for (const auto& subject : *subjects) {
            // Missing identifiers read as "", so a topic without one also drops its subjects
            // without one. With topic "a" and subjects "a", "b" and an excluded "c", English keeps
            // "b" and "c", other languages only "b".
            if (subjectIdentifier(subject) == topicIdentifier) continue;
            if (nonEnglish && subjectIsSpanishExcluded(subject)) continue;
            listed.push_back(subject);
        }
    }
    copy["subjects"] = std::move(listed);
    return copy;
}

}  // namespace norvalix
