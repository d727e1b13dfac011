// The recognition upload: the request to the recognition host, the one multipart part on both
// sides of the memory threshold, the private temporary file, and the reply table.
#include "tests/library/Networking/NetworkingTestAccess.hpp"

#include "Classes/Utils/Language.hpp"
#include "platform/foundation/Console.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace networkingtests {
namespace {

using testsupport::ScriptedReply;

struct OCROutcome {
    int calls = 0;
    bool answered = true, recognised = true;
    std::optional<std::string> latex, errorText, location, userMessage;
    std::optional<long long> userMessageCount;
};

// Points the system's temporary folder at a folder of the test while alive.
class TemporaryFolderOverride {
public:
    explicit TemporaryFolderOverride(const std::filesystem::path& folder) {
        // Copied into a string at once, because the pointer from getenv may stop being valid when
        // setenv changes the variable.
        if (const char* old = std::getenv("TMPDIR")) previous_ = old;
        ::setenv("TMPDIR", folder.c_str(), 1);
    }
    // Tells a variable that was unset from one that held a value, and unsets it in the first case
    // instead of leaving it empty.
    ~TemporaryFolderOverride() {
        if (previous_) {
            ::setenv("TMPDIR", previous_->c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
    }
    // A copy would restore the variable a second time, possibly while another override is in
    // force.
    TemporaryFolderOverride(const TemporaryFolderOverride&) = delete;
    TemporaryFolderOverride& operator=(const TemporaryFolderOverride&) = delete;

private:
    // Empty when the variable was not set at construction.
    std::optional<std::string> previous_;
};

// Byte i is 7i + 3 modulo 256: 3, 10, 17 and so on, with index 36 giving 255 and index 37 wrapping
// to 6. Since 7 is odd, 256 bytes in a row hold every value once, with the first zero at index
// 219, so an image treated as text or cut short would not compare equal.
std::vector<std::uint8_t> imageBytes(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 7 + 3) & 0xff);
    return bytes;
}

class RecognitionUploadTest : public NetworkingFixture {
protected:
    // Returns before the request has finished. The count is the number the file name is built
    // from, and the session goes into the query.
    std::shared_ptr<OCROutcome> upload(const std::vector<std::uint8_t>& bytes, long long count = 1,
                                       const std::string& session = "cam-9") {
        // Shared with the completion, so a callback that arrives after the test has given up still
        // writes to live memory.
        auto outcome = std::make_shared<OCROutcome>();
        networking.sendOCRRequest(bytes, session, count,
                                  [outcome](bool answered, bool recognised, const auto& latex, const auto& errorText,
                                            const auto& location, const auto& userMessage, const auto& messageCount) {
                                      // Counted rather than set as a flag, so a second completion
                                      // can be noticed.
                                      ++outcome->calls;
                                      outcome->answered = answered;
                                      outcome->recognised = recognised;
                                      outcome->latex = latex;
                                      outcome->errorText = errorText;
                                      outcome->location = location;
                                      outcome->userMessage = userMessage;
                                      outcome->userMessageCount = messageCount;
                                  });
        return outcome;
    }
    // Ends at the first completion, so it cannot show that there was only one. Tests that care
    // compare calls with 1 afterwards.
    static bool wait(const std::shared_ptr<OCROutcome>& outcome) {
        return platform::runMainUntil([&] { return outcome->calls > 0; });
    }
};

TEST_F(RecognitionUploadTest, RequestURLCarriesModeSessionAndLanguage) {
    ocrStandIn.reply("POST", "/api/getLatex", ScriptedReply::json({{"success", false}}));
    const std::string language = norvalix::Language::currentLanguageIdentifier();
    // With debug off the mode parameter stays in the query with an empty value, giving
    // "mode=&sessionid=cam-9" and then the language.
    for (bool debug : {false, true}) {
        // Drops the previous round's request, so that exactly one is expected each time.
        ocrStandIn.clearRecord();
        constants->debugModeValue = debug;
        auto outcome = upload(imageBytes(10), 1, "cam-9");
        ASSERT_TRUE(wait(outcome));
        const auto recorded = ocrStandIn.requests("/api/getLatex");
        ASSERT_EQ(recorded.size(), 1u);
        EXPECT_EQ(recorded[0].method, "POST");
        EXPECT_EQ(recorded[0].rawQuery,
                  std::string("mode=") + (debug ? "debug" : "") + "&sessionid=cam-9&language=" + language);
        EXPECT_TRUE(recorded[0].cookies.has_value()) << "any-token session";
    }
    // The recognition host is separate from the API host, which must see nothing of the upload.
    EXPECT_TRUE(apiStandIn.requests().empty());
    // Not through the request frame: no request line.
    EXPECT_FALSE(reporter.containsLine("Request to:"));
}

TEST_F(RecognitionUploadTest, OnePartWithItsNameFileNameTypeAndExactBytesOnBothSidesOfTheThreshold) {
    ocrStandIn.reply("POST", "/api/getLatex", ScriptedReply::json({{"success", false}}));
    struct Case {
        long long count;
        std::size_t size;
        std::string fileName;
    };
    // The body adds its headers and boundary to the image, so 700 bytes stay in memory and
    // 2000 go through the file.
    const std::vector<Case> cases = {{42, 700, "0042.jpg"}, {12345, 2000, "12345.jpg"}, {0, 1, "0000.jpg"}};
    for (const Case& c : cases) {
        ocrStandIn.clearRecord();
        const auto bytes = imageBytes(c.size);
        auto outcome = upload(bytes, c.count);
        ASSERT_TRUE(wait(outcome));
        const auto recorded = ocrStandIn.requests("/api/getLatex").at(0);
        // Checked with ASSERT because the lines below index the first part.
        ASSERT_EQ(recorded.parts.size(), 1u);
        EXPECT_EQ(recorded.parts[0].name, "data");
        EXPECT_EQ(recorded.parts[0].fileName, c.fileName);
        EXPECT_EQ(recorded.parts[0].contentType, "image/jpeg");
        EXPECT_EQ(recorded.parts[0].bytes, std::string(bytes.begin(), bytes.end())) << c.size;
    }
}

TEST_F(RecognitionUploadTest, LargeBodyGoesThroughATemporaryFileThatIsRemoved) {
    testsupport::TempDirectory folder;
    // Declared after the folder, so it is destroyed first and the variable no longer names the
    // folder when that is deleted.
    TemporaryFolderOverride temporary(folder.path());
    ocrStandIn.reply("POST", "/api/getLatex", ScriptedReply::json({{"success", true}, {"latex", "x"}}));
    // Well above the 2000 bytes that already go through the file in the test before.
    const auto bytes = imageBytes(5000);
    auto outcome = upload(bytes);
    ASSERT_TRUE(wait(outcome));
    EXPECT_TRUE(outcome->recognised);
    EXPECT_EQ(ocrStandIn.requests("/api/getLatex").at(0).parts.at(0).bytes, std::string(bytes.begin(), bytes.end()));
    // Looked at straight after the completion with no further waiting, so the file has to be gone
    // by the time the caller gets its answer.
    EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << "removed when the upload ends";
}

TEST_F(RecognitionUploadTest, TemporaryFileIsPrivateWhileTheUploadRuns) {
    testsupport::TempDirectory folder;
    TemporaryFolderOverride temporary(folder.path());
    ocrStandIn.reply("POST", "/api/getLatex", ScriptedReply::json({{"success", true}, {"latex", "x"}}));
    // The reply waits until the test has looked at the file; the body has fully arrived by then.
    ocrStandIn.holdUntil("POST", "/api/getLatex", 2, std::chrono::seconds(30));
    auto outcome = upload(imageBytes(5000));
    // The body is encoded off the main queue and handed back to it before sending.
    ASSERT_TRUE(platform::runMainUntil([&] { return ocrStandIn.requestCount("/api/getLatex") > 0; }));

    std::vector<std::filesystem::path> files;
    // Has to happen while the reply is held, since the file is removed once the upload ends.
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) files.push_back(entry.path());
    // Stops here when the folder is empty, because the next line reads files[0].
    ASSERT_EQ(files.size(), 1u) << "the photo goes through one temporary file";
    const auto permissions = std::filesystem::status(files[0]).permissions();
    // The mask drops special bits such as set-user-ID and leaves the nine permission bits, which
    // must be 0600: read and write for the owner and nothing for group or others.
    EXPECT_EQ(permissions & std::filesystem::perms::all, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    ocrStandIn.releaseHeld();
    ASSERT_TRUE(wait(outcome));
    EXPECT_TRUE(outcome->recognised);
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST_F(RecognitionUploadTest, TemporaryFileIsRemovedWhenTheUploadFails) {
    testsupport::TempDirectory folder;
    TemporaryFolderOverride temporary(folder.path());
    // Nobody listens on this port, so the connection fails after the body was prepared. That
    // covers removal of the file on the error path.
    constants->setOcrHost("127.0.0.1:" + std::to_string(testsupport::closedLoopbackPort()));
    auto outcome = upload(imageBytes(5000));
    ASSERT_TRUE(wait(outcome));
    // Without any reply the completion reports not answered, the same as for a reply that is not a
    // JSON object.
    EXPECT_FALSE(outcome->answered);
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST_F(RecognitionUploadTest, BodyThatCannotBeWrittenStillCompletesOnceNotAnswered) {
    testsupport::TempDirectory folder;
    // No file can be created in /proc, not even by root.
    TemporaryFolderOverride temporary("/proc");
    platform::ConsoleCapture console;
    // The body is large enough to need the file, so preparing it fails before a request can be
    // made.
    auto outcome = upload(imageBytes(5000));
    ASSERT_TRUE(wait(outcome));
    // Runs whatever is still queued, so that a second completion would be counted before the check
    // for exactly one.
    platform::drainMain();
    EXPECT_EQ(outcome->calls, 1);
    EXPECT_FALSE(outcome->answered);
    EXPECT_FALSE(outcome->recognised);
    // The failure is local: nothing reaches the recognition host, yet the caller still gets its
    // completion.
    EXPECT_TRUE(ocrStandIn.requests().empty());
    EXPECT_TRUE(console.contains("Recognition upload could not be prepared"));
}

TEST_F(RecognitionUploadTest, ReplyTable) {
    struct Case {
        const char* name;
        ScriptedReply reply;
        bool answered, recognised;
        std::optional<std::string> latex, errorText, location, userMessage;
        std::optional<long long> count;
    };
    // answered means the body was a JSON object, even with status 500. recognised also needs
    // success to be the boolean true and latex to be there. With success sent as "true" or 1, the
    // latex "x" in the reply is not passed on. A message count has to be a whole JSON number: 2
    // arrives as 2, while "2" and 2.5 leave it empty instead of being converted or truncated.
    // Replies that are not objects leave every optional empty.
    const std::vector<Case> cases = {
        {"recognised", ScriptedReply::json({{"success", true}, {"latex", "x^2"}, {"location", "1,2,3,4"}}), true, true,
         "x^2", {}, "1,2,3,4", {}, {}},
        {"success without latex", ScriptedReply::json({{"success", true}, {"error", "e"}}), true, false, {}, "e", {},
         {}, {}},
        {"refused with message",
         ScriptedReply::json(
             {{"success", false}, {"error", "blurry"}, {"user_message", "Hold still"}, {"user_message_count", 2}}),
         true, false, {}, "blurry", {}, "Hold still", 2},
        {"success as text", ScriptedReply::json({{"success", "true"}, {"latex", "x"}}), true, false, {}, {}, {}, {},
         {}},
        {"success as number", ScriptedReply::json({{"success", 1}, {"latex", "x"}}), true, false, {}, {}, {}, {}, {}},
        {"count as text", ScriptedReply::json({{"success", false}, {"user_message_count", "2"}}), true, false, {}, {},
         {}, {}, {}},
        {"count as fraction", ScriptedReply::json({{"success", false}, {"user_message_count", 2.5}}), true, false, {},
         {}, {}, {}, {}},
        {"JSON object with 500 is answered", ScriptedReply::json({{"success", false}, {"error", "busy"}}, 500), true,
         false, {}, "busy", {}, {}, {}},
        {"HTML page", ScriptedReply::html("<html>oops</html>", 502), false, false, {}, {}, {}, {}, {}},
        {"JSON array", ScriptedReply::json(nlohmann::json::array()), false, false, {}, {}, {}, {}, {}},
        {"empty body", ScriptedReply::empty(), false, false, {}, {}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        // Replaces the reply scripted for the previous case on the same path.
        ocrStandIn.reply("POST", "/api/getLatex", c.reply);
        // Twenty bytes stay in memory, so this table does not depend on the temporary folder.
        auto outcome = upload(imageBytes(20));
        ASSERT_TRUE(wait(outcome)) << c.name;
        EXPECT_EQ(outcome->calls, 1) << c.name;
        EXPECT_EQ(outcome->answered, c.answered) << c.name;
        EXPECT_EQ(outcome->recognised, c.recognised) << c.name;
        EXPECT_EQ(outcome->latex, c.latex) << c.name;
        EXPECT_EQ(outcome->errorText, c.errorText) << c.name;
        EXPECT_EQ(outcome->location, c.location) << c.name;
        EXPECT_EQ(outcome->userMessage, c.userMessage) << c.name;
        // Also compared when the count is absent, because an empty optional only equals another
        // empty one.
        EXPECT_EQ(outcome->userMessageCount, c.count) << c.name;
    }
}

}  // namespace
}  // namespace networkingtests
