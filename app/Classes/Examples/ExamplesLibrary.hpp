#pragma once
// The worked examples of the input screen: read once at launch from the app bundle's resource
// "mobile_examples" (JSON), validated into the typed model, and kept for the life of the process.
// Loading also restores the remembered topic and subject in the settings, or resets them to the
// first topic and its first subject when they no longer name an existing pair.
//
// Thread: created on the main thread at launch; afterwards it never changes, so its getters may be
// read from any thread. Ownership: the application object owns the one library.
//
//   std::optional<platform::Error> error;
//   auto library = ExamplesLibrary::createInBundle(platform::Bundle::main(), persistence, error);
#include "Classes/Examples/ExamplesModel.hpp"
#include "platform/foundation/Error.hpp"

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <vector>

namespace platform {
class Bundle;
}

namespace norvalix {

class SettingsPersistenceType;

class ExamplesLibrary {
public:
    // Failures of reading the file itself; a file that reads but does not validate gives a
    // SerializationError (its own domain).
    static constexpr const char* errorDomain = "NorvalixExamplesLibrary";
    enum class LoadError : long {
        resourceMissing = 1,   // no "mobile_examples.json" in the bundle
        unreadable = 2,        // the file could not be read
        malformedJSON = 3,     // the text is not JSON
        notArrayOfObjects = 4, // the top level is not an array of objects
        nestedTooDeeply = 5    // arrays and objects nest deeper than maximumNestingDepth
    };
    // How deep arrays and objects may nest in the file. The examples nest about eight deep; the
    // bound keeps every recursive walk of the parsed value (copies, dumps) far inside any stack.
    static constexpr int maximumNestingDepth = 100;

    // Reads "mobile_examples" of type "json" from `bundle` and builds the library; nothing, with
    // `error` set, when the file is missing, unreadable, not JSON, nested too deeply, not an array
    // of objects or not valid as the model. Each of those is also said on the console, since the
    // input screen then has no topics or examples.
    static std::unique_ptr<ExamplesLibrary> createInBundle(const platform::Bundle& bundle,
                                                           SettingsPersistenceType& persistence,
                                                           std::optional<platform::Error>& error);
    // Builds the library from the file's parsed top-level array (every element an object) and
    // restores or resets the remembered selection; nothing, with `error` set to a
    // SerializationError, when a topic does not validate.
    static std::unique_ptr<ExamplesLibrary> createWithSubjectsData(nlohmann::json subjectsData,
                                                                   SettingsPersistenceType& persistence,
                                                                   std::optional<platform::Error>& error);

    ExamplesLibrary(const ExamplesLibrary&) = delete;
    ExamplesLibrary& operator=(const ExamplesLibrary&) = delete;

    // The file's top-level array as parsed: the topic objects that the screens read.
    const nlohmann::json& subjectsData() const { return subjectsData_; }
    const std::vector<Topic>& topics() const { return topics_; }

private:
    ExamplesLibrary(nlohmann::json subjectsData, std::vector<Topic> topics);
    static std::unique_ptr<ExamplesLibrary> readInBundle(const platform::Bundle& bundle, SettingsPersistenceType& persistence,
                                                         std::optional<platform::Error>& error);
    static void restoreSelection(const std::vector<Topic>& topics, SettingsPersistenceType& persistence);

    const nlohmann::json subjectsData_;
    const std::vector<Topic> topics_;
};

}  // namespace norvalix
