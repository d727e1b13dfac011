#pragma once
// The typed model of the examples file (resource "mobile_examples"): topics, their subjects, and
// each subject's example problems in up to four languages. Built once by ExamplesLibrary from the
// file's JSON and never changed afterwards.
//
// Plain values; any thread once built.
//
//   std::optional<SerializationError> error;
//   auto topic = Topic::fromJson(object, error);  // nothing, with `error` set, when invalid
#include "Classes/Examples/SerializationError.hpp"

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace norvalix {

// Whether solving a subject's problems is expected to draw a graph: "YES", "NO", or anything
// else (any other text, another type, no key), compared exactly.
enum class ExpectedGraph { yes, no, some };

ExpectedGraph expectedGraphFromJson(const nlohmann::json* value);

struct Example {
    std::optional<std::string> ismatrix;
    std::optional<std::string> en;
    std::optional<std::string> es;
    std::optional<std::string> pt;
    std::optional<std::string> he;
    std::optional<std::string> testMe;

    // Every key is optional; a key whose value is not a string is absent. Cannot fail.
    static Example fromJson(const nlohmann::json& object);
};

struct Subject {
    std::string identifier;
    std::map<std::string, std::string> translations;
    // Absent when the key is missing or any of its values is not a string.
    std::optional<std::map<std::string, std::string>> prefixes;
    std::vector<Example> examples;
    long long moveback = 0;
    bool spanishExclude = false;
    ExpectedGraph expectsGraph = ExpectedGraph::some;

    // Validates "identifier", "translations", then reads the optional keys, then "examples", in
    // that order; the first required key that fails is the `missing` error.
    static std::optional<Subject> fromJson(const nlohmann::json& object, std::optional<SerializationError>& error);
};

struct Topic {
    std::string identifier;
    std::map<std::string, std::string> translations;
    std::vector<Subject> subjects;

    // Validates "identifier", "translations" and "subjects" (each subject in turn), in that order.
    static std::optional<Topic> fromJson(const nlohmann::json& object, std::optional<SerializationError>& error);
};

}  // namespace norvalix
