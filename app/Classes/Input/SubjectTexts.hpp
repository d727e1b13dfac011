#pragma once
// What the input screen and the subject list read of the examples file's topic and subject
// objects (ExamplesLibrary::subjectsData), with the file's fallbacks: an absent key and a JSON
// null count alike, and a value of the wrong type counts as absent.
//
// Pure functions; any thread.
//
//   const std::string title = subjectTitle(topic, "es");     // "" without a Spanish title
//   const std::string prefix = subjectPrefix(subject, "es");  // es, else en, else ""
#include <nlohmann/json.hpp>

#include <string>

namespace norvalix {

// The object's "identifier", "" when it has none.
std::string subjectIdentifier(const nlohmann::json& object);
// The object's "translations" under `language`, without fallback; "" when there is none.
std::string subjectTitle(const nlohmann::json& object, const std::string& language);
// The subject's "prefixes" under `language`, else under "en", else "".
std::string subjectPrefix(const nlohmann::json& subject, const std::string& language);
// The subject's "moveback" as an integer, 0 when absent or not an integer.
long subjectMoveback(const nlohmann::json& subject);
// The subject's "es_exclude" is true.
bool subjectIsSpanishExcluded(const nlohmann::json& subject);
// A copy of the topic whose "subjects" leave out the subject with the topic's own identifier and,
// when `nonEnglish`, every subject marked "es_exclude".
nlohmann::json topicWithListedSubjects(const nlohmann::json& topic, bool nonEnglish);

}  // namespace norvalix
