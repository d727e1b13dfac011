#pragma once
// A crash reporter for tests: keeps every error record and every log line (the filled line, and
// the format with its arguments) in memory, so a test can check what the library reported and
// scan it for secrets. Header-only, so that it builds into each library test area.
//
// Threads: any; one mutex guards the records (the service client logs from the network thread).
// Ownership: held by FakeApplication (or by the test); it outlives the services that use it.
#include "Classes/Interfaces/CrashReporterType.hpp"
#include "platform/foundation/Format.hpp"

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

class RecordingCrashReporter final : public norvalix::CrashReporterType {
public:
    struct Record {
        platform::Error error;
        std::optional<nlohmann::json> additionalUserInfo;  // for the second form of recordError
    };
    struct Line {
        std::string format;
        std::vector<platform::FormatArgument> arguments;
        std::string text;  // "" when the format did not fit its arguments
    };

    void recordError(const platform::Error& error) override {
        std::lock_guard guard(mutex_);
        records_.push_back({error, std::nullopt});
    }
    void recordError(const platform::Error& error, const nlohmann::json& additionalUserInfo) override {
        std::lock_guard guard(mutex_);
        records_.push_back({error, additionalUserInfo});
    }
    void logFormat(const std::string& format, const std::vector<platform::FormatArgument>& arguments) override {
        Line line{format, arguments, platform::formatChecked(format, arguments)};
        std::lock_guard guard(mutex_);
        lines_.push_back(std::move(line));
    }

    std::vector<Record> records() const {
        std::lock_guard guard(mutex_);
        return records_;
    }
    std::vector<Line> logLines() const {
        std::lock_guard guard(mutex_);
        return lines_;
    }
    // The filled texts of the log lines, in order.
    std::vector<std::string> lines() const {
        std::lock_guard guard(mutex_);
        std::vector<std::string> texts;
        for (const Line& line : lines_) texts.push_back(line.text);
        return texts;
    }
    // Lines containing `text`.
    std::size_t countLines(std::string_view text) const {
        std::lock_guard guard(mutex_);
        return static_cast<std::size_t>(std::count_if(lines_.begin(), lines_.end(), [&](const Line& line) {
            return line.text.find(text) != std::string::npos;
        }));
    }
    bool containsLine(std::string_view text) const { return countLines(text) > 0; }
    // Lines whose format did not fit their arguments (a fault of the caller).
    std::vector<Line> malformedLines() const {
        std::lock_guard guard(mutex_);
        std::vector<Line> malformed;
        for (const Line& line : lines_) {
            if (line.text.empty() && !line.format.empty()) malformed.push_back(line);
        }
        return malformed;
    }
    // Every line, every format argument and every record (description and user info) as one
    // text, for scanning for values that must never be reported.
    std::string everything() const {
        std::lock_guard guard(mutex_);
        std::string all;
        for (const Line& line : lines_) {
            all += line.text + "\n" + line.format + "\n";
            for (const auto& argument : line.arguments) {
                if (const std::string* text = argument.text()) all += *text + "\n";
            }
        }
        for (const Record& record : records_) {
            all += record.error.description() + "\n";
            if (record.additionalUserInfo) all += record.additionalUserInfo->dump() + "\n";
        }
        return all;
    }
    void clear() {
        std::lock_guard guard(mutex_);
        records_.clear();
        lines_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<Record> records_;  // guarded by mutex_
    std::vector<Line> lines_;      // guarded by mutex_
};

}  // namespace testsupport
