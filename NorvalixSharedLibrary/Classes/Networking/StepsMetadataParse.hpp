#pragma once
// The subject, topic and subtopic of a steps reply, and whether the service served it from its
// cache. Plain value; any thread.
#include <optional>
#include <string>

namespace norvalix {

struct StepsMetadataParse {
    std::optional<std::string> subject;
    std::optional<std::string> topic;
    std::optional<std::string> subtopic;
    bool cached = false;  // "isFromCache"
};

}  // namespace norvalix
