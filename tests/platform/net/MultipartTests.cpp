// Multipart uploads: the encoded form, the memory threshold with its temporary file, the order
// "encoding outcome, then transfer", and what the stand-in receives.
#include "NetTestSupport.hpp"

#include "platform/net/Multipart.hpp"
#include "platform/net/NetErrors.hpp"
#include "platform/net/Session.hpp"
#include "support/ServiceStandIn.hpp"
#include "support/TempDirectory.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

namespace {

using namespace platform;
using nettest::Captured;
using nettest::capture;
using nettest::waitFor;
using testsupport::ScriptedReply;

// Bytes that a careless encoder could mangle: NUL, CR LF, a boundary-like line, high bytes.
Bytes awkwardBytes(std::size_t size) {
    static constexpr char raw[] = "\0\r\n--norvalix.boundary.\xFF\xD8\xFF\xE0 ";
    // The length is passed explicitly because the text begins with a NUL, at which a plain C
    // string conversion would stop. The minus one leaves out the terminator.
    const std::string seed(raw, sizeof raw - 1);
    Bytes bytes;
    for (std::size_t index = 0; bytes.size() < size; ++index) {
        // Each pass over the 28-byte seed is XORed with its pass number, so neighbouring passes
        // differ and a lost or swapped block shows up. Index 0 gives the seed byte itself, index
        // 28 the same byte XOR 1. The narrowing to char makes the pattern repeat after 256 passes,
        // or 7168 bytes. Nothing is random, so equal sizes give equal bytes.
        bytes.push_back(static_cast<std::uint8_t>(seed[index % seed.size()] ^ static_cast<char>(index / seed.size())));
    }
    return bytes;
}

// Lists the direct entries only, in no particular order, and throws if the folder does not exist.
// The tests therefore look at the count or at single files, not at positions.
std::vector<std::filesystem::path> filesIn(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path());
    return files;
}

TEST(MultipartFormDataTest, EncodesEachPartBetweenBoundariesAndKnowsItsLength) {
    MultipartFormData form;
    form.append("data", "0042.jpg", "image/jpeg", nettest::textBytes("JPEG"));
    form.append("note", nettest::textBytes("hi"));
    const std::string& b = form.boundary();
    EXPECT_EQ(form.contentType(), "multipart/form-data; boundary=" + b);
    // The whole text is compared, since line breaks are part of the format: a blank line separates
    // headers from data, and the CR LF before a boundary belongs to the boundary, not to the part.
    // The second part was added without file name or type, so it has neither field. The last
    // boundary ends in two extra dashes.
    EXPECT_EQ(form.encoded(), "--" + b +
                                  "\r\nContent-Disposition: form-data; name=\"data\"; filename=\"0042.jpg\"\r\n"
                                  "Content-Type: image/jpeg\r\n\r\nJPEG\r\n--" +
                                  b + "\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\nhi\r\n--" + b + "--\r\n");
    // The length counts boundaries and part headers too, not just the six bytes of data.
    EXPECT_EQ(form.contentLength(), form.encoded().size());
    EXPECT_NE(MultipartFormData().boundary(), b) << "every form has its own boundary";
}

TEST(MultipartFormDataTest, QuotesAndLineBreaksCannotEscapeTheirParameter) {
    MultipartFormData form;
    // Every text tries to break out of its place: a quote in the name, a line break and a quote in
    // the file name, and a line break in the content type.
    form.append("a\"b", "x\r\nContent-Type: text/evil\".jpg", "image/jpeg\r\nX: y", nettest::textBytes("1"));
    const std::string encoded = form.encoded();
    EXPECT_NE(encoded.find("name=\"a%22b\""), std::string::npos);
    // Only the quote, CR and LF are replaced, by %22, %0D and %0A; the colon, slash and space stay
    // readable.
    EXPECT_NE(encoded.find("filename=\"x%0D%0AContent-Type: text/evil%22.jpg\""), std::string::npos);
    EXPECT_EQ(encoded.find("\r\nContent-Type: text/evil"), std::string::npos);
    // For the content type only the result is fixed: no new header line may start. How the line
    // break is removed is left open.
    EXPECT_EQ(encoded.find("\r\nX: y"), std::string::npos);
}

// One row per side of the threshold of 1000 bytes that the test passes to upload: 700 bytes are
// expected to stay in memory, 50'000 to go through a file.
struct ThresholdCase {
    const char* label;
    std::size_t imageSize;
    bool streamsFromDisk;
};

// GoogleTest builds a new fixture for each row, so recorded requests and files never carry over.
// Members are destroyed in reverse order, so the session is let go before the folder and the
// service it works with.
class MultipartUploadTest : public ::testing::TestWithParam<ThresholdCase> {
protected:
    testsupport::ServiceStandIn service;
    testsupport::TempDirectory folder;
    std::shared_ptr<Session> session = Session::create(nettest::isolatedConfiguration());
};

TEST_P(MultipartUploadTest, SendsTheExactBytesAndLeavesNoTemporaryFileBehind) {
    const ThresholdCase& c = GetParam();
    service.reply("POST", "/api/getLatex", ScriptedReply::json({{"success", true}, {"latex", "x^2"}}));
    const Bytes image = awkwardBytes(c.imageSize);
    MultipartFormData form;
    form.append("data", "0042.jpg", "image/jpeg", image);
    form.append("mode", nettest::textBytes("debug"));

    int encodingCalls = 0;
    bool encodedOnMain = false;
    // Starts at a value that cannot pass the later check for zero, so a callback that never ran is
    // not mistaken for one that came first.
    std::size_t sentBeforeOutcome = 99;
    std::vector<std::filesystem::path> filesDuringUpload;
    unsigned modeDuringUpload = 0;
    std::optional<MultipartEncodingResult> encoding;
    Captured<nlohmann::json> json;
    session->upload(
        std::move(form), service.baseURL() + "/api/getLatex?mode=&sessionid=s1", HTTPMethod::post, {},
        [&](const MultipartEncodingResult& result) {
            ++encodingCalls;
            encodedOnMain = isMainThread();
            // Both the request count and the folder are read inside the callback, because that is
            // the moment between encoding and transfer; afterwards the file is gone and the
            // request has arrived.
            sentBeforeOutcome = service.requests().size();
            filesDuringUpload = filesIn(folder.path());
            for (const auto& file : filesDuringUpload) {
                struct stat status {};
                // The mask keeps just the permission bits. If stat fails the mode stays 0, which
                // then fails the comparison with 0600.
                if (::stat(file.c_str(), &status) == 0) modeDuringUpload = status.st_mode & 0777;
            }
            encoding = result;
            // The upload exists only after a successful encoding, so the response handler can be
            // attached no earlier than here.
            if (result.upload) result.upload->responseJSON(capture(json));
        },
        {.memoryThreshold = 1000, .temporaryFolder = folder.path()});
    // Everything below reads variables that the callbacks fill through references, so the test has
    // to stop here if no response came.
    ASSERT_TRUE(waitFor(json));

    EXPECT_EQ(encodingCalls, 1);
    EXPECT_TRUE(encodedOnMain);
    EXPECT_EQ(sentBeforeOutcome, 0u) << "the encoding outcome comes before the transfer";
    ASSERT_TRUE(encoding && encoding->upload && !encoding->error);
    EXPECT_EQ(encoding->streamsFromDisk, c.streamsFromDisk);
    if (c.streamsFromDisk) {
        ASSERT_EQ(filesDuringUpload.size(), 1u) << "the body waits in one temporary file";
        EXPECT_EQ(modeDuringUpload, 0600u) << "readable by this user only";
    } else {
        EXPECT_TRUE(filesDuringUpload.empty());
    }
    // Checked straight after the response, without further waiting: the file has to be removed by
    // the time the result is delivered.
    EXPECT_TRUE(filesIn(folder.path()).empty()) << "no temporary file is left behind";

    ASSERT_TRUE(json.result->isSuccess()) << json.error().description();
    EXPECT_EQ(json.value()["latex"], "x^2");
    const auto recorded = service.requests("/api/getLatex");
    ASSERT_EQ(recorded.size(), 1u);
    // The empty "mode=" in the query must survive unchanged and stay apart from the form part that
    // is also called "mode".
    EXPECT_EQ(recorded[0].rawQuery, "mode=&sessionid=s1");
    ASSERT_EQ(recorded[0].parts.size(), 2u);
    EXPECT_EQ(recorded[0].parts[0].name, "data");
    EXPECT_EQ(recorded[0].parts[0].fileName, "0042.jpg");
    EXPECT_EQ(recorded[0].parts[0].contentType, "image/jpeg");
    EXPECT_EQ(recorded[0].parts[0].bytes, nettest::bytesText(image));
    EXPECT_EQ(recorded[0].parts[1].name, "mode");
    EXPECT_EQ(recorded[0].parts[1].bytes, "debug");
}

// The label becomes the end of the test's name, so it has to be unique and may hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Threshold, MultipartUploadTest,
                         ::testing::Values(ThresholdCase{"InMemory", 700, false},
                                           ThresholdCase{"ThroughAFile", 50'000, true}),
                         [](const ::testing::TestParamInfo<ThresholdCase>& param) { return std::string(param.param.label); });

// Requests one after another are served by one kept transfer handle: each is sent as it is,
// with nothing left over from the one before (method, body, header fields, encoding).
TEST(MultipartUploadSequenceTest, EachRequestOnAKeptHandleSendsOnlyItsOwn) {
    testsupport::ServiceStandIn service;
    testsupport::TempDirectory folder;
    auto session = Session::create(nettest::isolatedConfiguration());
    service.reply("POST", "/upload", ScriptedReply::text("ok"));
    service.reply("POST", "/form", ScriptedReply::text("ok"));
    service.reply("GET", "/plain", ScriptedReply::text("ok"));

    // Uploads 5000 bytes against a threshold of 1000, so the body is read from a file. It returns
    // only when the response is in, which keeps requests from overlapping and makes the recorded
    // order the call order.
    auto uploadFromFile = [&](const std::string& name) {
        MultipartFormData form;
        form.append(name, "0042.jpg", "image/jpeg", awkwardBytes(5000));
        Captured<Bytes> data;
        session->upload(
            std::move(form), service.baseURL() + "/upload", HTTPMethod::post, {},
            [&](const MultipartEncodingResult& result) {
                if (result.upload) result.upload->responseData(capture(data));
            },
            {.memoryThreshold = 1000, .temporaryFolder = folder.path()});
        return waitFor(data);
    };
    // Also waits for its response before returning. The captured result is local, so leaving
    // earlier would let the handler write to a dead variable.
    auto send = [&](const std::string& path, HTTPMethod method, Parameters parameters, HTTPHeaders headers) {
        Captured<Bytes> data;
        session->request(service.baseURL() + path, method, std::move(parameters), std::move(headers))
            ->responseData(capture(data));
        return waitFor(data);
    };
    // These two fields go with the first plain GET alone, recorded at index 3. One is a new field,
    // the other overrides a field that requests also carry by default.
    HTTPHeaders firstOnly;
    firstOnly.add("X-First", "1");
    firstOnly.add("Accept-Encoding", "identity");

    // The order puts each kind of request after one that could leave something behind: a form
    // after a file, a file after a form, a GET after a file, a GET after one with extra headers, a
    // form after GETs and a GET after a form. The checks below refer to these calls by index, 0 to
    // 6.
    ASSERT_TRUE(uploadFromFile("first"));
    ASSERT_TRUE(send("/form", HTTPMethod::post, {{"a", "1"}}, {}));
    ASSERT_TRUE(uploadFromFile("second"));
    ASSERT_TRUE(send("/plain", HTTPMethod::get, {}, firstOnly));
    ASSERT_TRUE(send("/plain", HTTPMethod::get, {}, {}));
    ASSERT_TRUE(send("/form", HTTPMethod::post, {{"b", "2"}}, {}));
    ASSERT_TRUE(send("/plain", HTTPMethod::get, {}, {}));

    const auto recorded = service.requests();
    // Has to be an ASSERT, as the fixed indexes below would otherwise run past the end.
    ASSERT_EQ(recorded.size(), 7u);
    ASSERT_EQ(recorded[0].parts.size(), 1u);
    EXPECT_EQ(recorded[0].parts[0].name, "first");
    EXPECT_EQ(recorded[1].body, "a=1");
    ASSERT_EQ(recorded[2].parts.size(), 1u) << "the file is sent, not the form before it";
    EXPECT_EQ(recorded[2].parts[0].name, "second");
    // A second call to awkwardBytes rebuilds exactly what was sent, since its output depends on
    // the size alone.
    EXPECT_EQ(recorded[2].parts[0].bytes, nettest::bytesText(awkwardBytes(5000)));
    EXPECT_EQ(recorded[5].method, "POST") << "a form after two GETs";
    EXPECT_EQ(recorded[5].body, "b=2");
    // The three GETs follow a file upload, another GET and a form. None may show a body or a
    // content type from its predecessor.
    for (std::size_t index : {3u, 4u, 6u}) {
        EXPECT_EQ(recorded[index].method, "GET") << index;
        EXPECT_EQ(recorded[index].body, "") << index;
        EXPECT_EQ(recorded[index].header("Content-Type"), std::nullopt) << index;
    }
    EXPECT_EQ(recorded[3].header("X-First"), "1");
    EXPECT_EQ(recorded[3].header("Accept-Encoding"), "identity");
    EXPECT_EQ(recorded[4].header("X-First"), std::nullopt);
    // Request 1 was sent before the override, so it shows the default value. Request 4 must be
    // back at that default, not merely rid of "identity".
    EXPECT_EQ(recorded[4].header("Accept-Encoding"), recorded[1].header("Accept-Encoding"));
    EXPECT_NE(recorded[4].header("Accept-Encoding"), "identity");
}

// The 5000 bytes exceed the threshold, so a temporary file is needed, and the folder named for it
// was never created. The error must come through the encoding callback, with no upload beside it.
TEST(MultipartUploadFailureTest, AMissingTemporaryFolderFailsTheEncodingOnceAndSendsNothing) {
    testsupport::ServiceStandIn service;
    testsupport::TempDirectory folder;
    auto session = Session::create(nettest::isolatedConfiguration());
    MultipartFormData form;
    form.append("data", "0001.jpg", "image/jpeg", awkwardBytes(5000));

    int calls = 0;
    std::optional<MultipartEncodingResult> encoding;
    session->upload(std::move(form), service.baseURL() + "/api/getLatex", HTTPMethod::post, {},
                    [&](const MultipartEncodingResult& result) {
                        ++calls;
                        encoding = result;
                    },
                    {.memoryThreshold = 1000, .temporaryFolder = folder / "missing"});
    ASSERT_TRUE(platform::runMainUntil([&] { return calls > 0; }));

    ASSERT_TRUE(encoding);
    EXPECT_FALSE(encoding->upload);
    ASSERT_TRUE(encoding->error);
    EXPECT_EQ(encoding->error->domain, MultipartEncodingError::domain);
    EXPECT_EQ(encoding->error->code, MultipartEncodingError::outputFileCreationFailed);
    // Looks at the existing parent: neither the missing folder nor a stray file may have been
    // created in it.
    EXPECT_TRUE(filesIn(folder.path()).empty());
    // The wait above ends at the first call. Running what is still queued on the main thread gives
    // a second call the chance to show up before the count is checked.
    drainMain();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(service.requests().empty());
}

TEST(MultipartUploadFailureTest, AnInvalidURLFailsTheEncoding) {
    auto session = Session::create(nettest::isolatedConfiguration());
    MultipartFormData form;
    form.append("data", nettest::textBytes("x"));
    std::optional<MultipartEncodingResult> encoding;
    // The bad address is reported through the same callback as an encoding error, so a caller has
    // one place to handle both. The options are left at their defaults here.
    session->upload(std::move(form), "not a url", HTTPMethod::post, {},
                    [&](const MultipartEncodingResult& result) { encoding = result; });
    ASSERT_TRUE(platform::runMainUntil([&] { return encoding.has_value(); }));
    ASSERT_TRUE(encoding->error);
    EXPECT_EQ(encoding->error->code, URLError::badURL);
}

TEST(MultipartUploadFailureTest, AFailedTransferStillRemovesTheTemporaryFile) {
    testsupport::TempDirectory folder;
    auto session = Session::create(nettest::isolatedConfiguration());
    MultipartFormData form;
    form.append("data", "0001.jpg", "image/jpeg", awkwardBytes(5000));
    // Nothing listens on this port, so the encoding succeeds and only the connection fails, which
    // leads to the cleanup after a transfer error.
    const std::string closed = "http://127.0.0.1:" + std::to_string(testsupport::closedLoopbackPort()) + "/up";

    Captured<Bytes> data;
    bool fromDisk = false;
    session->upload(std::move(form), closed, HTTPMethod::post, {},
                    [&](const MultipartEncodingResult& result) {
                        fromDisk = result.streamsFromDisk;
                        if (result.upload) result.upload->responseData(capture(data));
                    },
                    {.memoryThreshold = 1000, .temporaryFolder = folder.path()});
    ASSERT_TRUE(waitFor(data));
    // Without this check the empty folder below would prove nothing, as a body kept in memory
    // leaves no file either.
    EXPECT_TRUE(fromDisk);
    EXPECT_EQ(data.error().code, URLError::cannotConnectToHost);
    EXPECT_TRUE(filesIn(folder.path()).empty());
}

}  // namespace
