/*
 * Builds HTTP requests from a URL, parameters and headers, and keeps a table of the unfinished
 * ones by id so that they can be cancelled together. Plain requests and multipart uploads both end
 * in `makeRequest`, which registers the request, merges the headers, runs the adapter and hands
 * the result to `setUp`. Uploads first encode their form on a global queue and report on the main
 * queue. `mutex_` guards the table, the invalidated flag, the id counter and the replaceable
 * hooks; it is released before adapters run or requests are cancelled.
 */
#include "platform/net/Session.hpp"

#include "platform/dispatch/Dispatch.hpp"
#include "platform/net/NetErrors.hpp"
#include "platform/net/RequestBody.hpp"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace platform {
namespace {

// Falls back piece by piece, so the header value keeps its shape: "client" for an empty program
// name, "Linux" when uname fails, "?" when curl gives no version data.
std::string userAgent() {
    std::string program = program_invocation_short_name != nullptr ? program_invocation_short_name : "";
    if (program.empty()) program = "client";
    std::string system = "Linux";
    struct utsname names {};
    if (::uname(&names) == 0) system = std::string(names.sysname) + " " + names.release + "; " + names.machine;
    const curl_version_info_data* curl = curl_version_info(CURLVERSION_NOW);
    return program + "/1 (" + system + ") libcurl/" + (curl != nullptr ? curl->version : "?");
}

// "de_DE.UTF-8@euro" -> "de-DE"; nothing for the C locale.
std::optional<std::string> languageTag(const char* value) {
    if (value == nullptr || *value == '\0') return std::nullopt;
    std::string text(value);
    // When the separator is absent, find gives npos and substr keeps the whole text.
    // "zh_CN.UTF-8:en" becomes "zh_CN.UTF-8", then "zh_CN", and finally "zh-CN".
    text = text.substr(0, text.find(':'));  // LANGUAGE lists several
    text = text.substr(0, text.find('.'));
    text = text.substr(0, text.find('@'));
    // Tested after the cuts, so that "C.UTF-8" counts as the C locale too.
    if (text.empty() || text == "C" || text == "POSIX") return std::nullopt;
    std::replace(text.begin(), text.end(), '_', '-');
    // The value comes from the environment and goes into a header, so anything but ASCII letters,
    // digits and hyphens rejects the whole tag.
    for (char c : text) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        if (!allowed) return std::nullopt;
    }
    return text;
}

// Takes the first variable that yields a usable tag; an unset one or "C" moves the search on. With
// LANG=fr_FR.UTF-8 alone the result is "fr-FR;q=1.0, en;q=0.9"; "en_GB" gives just "en-GB;q=1.0",
// as English needs no second entry.
std::string acceptLanguage() {
    std::optional<std::string> tag;
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        tag = languageTag(std::getenv(name));
        if (tag) break;
    }
    if (!tag) return "en;q=1.0";
    std::string result = *tag + ";q=1.0";
    if (tag->substr(0, 2) != "en") result += ", en;q=0.9";
    return result;
}

}  // namespace

SessionConfiguration SessionConfiguration::withDefaultHeaders() {
    SessionConfiguration configuration;
    configuration.additionalHeaders = Session::defaultHeaders();
    return configuration;
}

HTTPHeaders Session::defaultHeaders() {
    // Built once, on the first call, so later changes to the environment have no effect. Callers
    // get a copy they may edit.
    static const HTTPHeaders headers{
        {"Accept-Encoding", "br;q=1.0, gzip;q=0.9, deflate;q=0.8"},
        {"Accept-Language", acceptLanguage()},
        {"User-Agent", userAgent()},
    };
    return headers;
}

// Sessions must be owned by a shared_ptr, because `makeRequest` and `upload` call
// shared_from_this.
std::shared_ptr<Session> Session::create(SessionConfiguration configuration) {
    return std::make_shared<Session>(Passkey{}, std::move(configuration));
}

Session::Session(Passkey, SessionConfiguration configuration) : configuration_(std::move(configuration)) {}

Session::~Session() = default;

void Session::setAdapter(std::shared_ptr<RequestAdapter> adapter) {
    std::lock_guard lock(mutex_);
    adapter_ = std::move(adapter);
}

void Session::setRetrier(std::shared_ptr<RequestRetrier> retrier) {
    std::lock_guard lock(mutex_);
    retrier_ = std::move(retrier);
}

void Session::setWillCacheResponse(WillCacheResponse hook) {
    // An empty function is stored as null, so a test of the pointer tells whether there is a hook.
    // The wrapper is allocated before the lock is taken.
    auto shared = hook ? std::make_shared<const WillCacheResponse>(std::move(hook)) : nullptr;
    std::lock_guard lock(mutex_);
    willCacheResponse_ = std::move(shared);
}

void Session::setTaskDidComplete(TaskDidComplete hook) {
    auto shared = hook ? std::make_shared<const TaskDidComplete>(std::move(hook)) : nullptr;
    std::lock_guard lock(mutex_);
    taskDidComplete_ = std::move(shared);
}

// Hands out a shared reference, so the caller can use the adapter after the lock is released, even
// if `setAdapter` replaces it meanwhile.
std::shared_ptr<RequestAdapter> Session::adapter() const {
    std::lock_guard lock(mutex_);
    return adapter_;
}

std::shared_ptr<RequestRetrier> Session::retrier() const {
    std::lock_guard lock(mutex_);
    return retrier_;
}

std::shared_ptr<const WillCacheResponse> Session::willCacheResponse() const {
    std::lock_guard lock(mutex_);
    return willCacheResponse_;
}

std::shared_ptr<const TaskDidComplete> Session::taskDidComplete() const {
    std::lock_guard lock(mutex_);
    return taskDidComplete_;
}

std::shared_ptr<DataRequest> Session::request(std::string url, HTTPMethod method, Parameters parameters,
                                              HTTPHeaders headers) {
    // A GET carries its parameters in the URL and has no body or content type; otherwise they
    // become a form-encoded body.
    if (method == HTTPMethod::get) {
        return makeRequest(appendingQuery(url, parameters), method, std::move(headers), nullptr, std::nullopt);
    }
    auto body = std::make_shared<net_internal::RequestBody>();
    body->bytes = std::make_shared<const std::string>(formURLEncode(parameters));
    return makeRequest(std::move(url), method, std::move(headers), std::move(body),
                       "application/x-www-form-urlencoded; charset=utf-8");
}

// Returns a request even for a bad URL, a refusing adapter or an invalidated session: the failure
// goes in through `setUp`, so callers learn of it from the request and not from a null pointer.
std::shared_ptr<DataRequest> Session::makeRequest(std::string urlText, HTTPMethod method, HTTPHeaders headers,
                                                  std::shared_ptr<net_internal::RequestBody> body,
                                                  std::optional<std::string> contentType) {
    std::shared_ptr<DataRequest> request;
    bool invalidated = false;
    {
        // Reading the flag and registering under one lock leaves no gap: a request is either in
        // the table when `invalidateAndCancel` empties it, or sees the flag set.
        std::lock_guard lock(mutex_);
        invalidated = invalidated_;
        const std::uint64_t id = nextRequestId_++;
        request = std::make_shared<DataRequest>(DataRequest::Passkey{}, shared_from_this(), urlText, method, id);
        // Once invalidated nothing would cancel it later: it is ended below instead.
        if (!invalidated) requests_.emplace(id, request);
    }
    std::shared_ptr<Curl_URL> parsedURL = net_internal::parseRequestURL(urlText);
    if (!parsedURL) {
        request->setUp(std::nullopt, std::nullopt, nullptr, URLError::make(URLError::badURL, urlText));
        return request;
    }

    URLRequest built{urlText, method, configuration_.additionalHeaders};
    // The request's own fields replace session defaults of the same name. Removal is a separate
    // pass because in a single loop the second of two same-named fields would remove the first.
    for (const auto& field : headers) built.headers.remove(field.first);
    for (const auto& field : headers) built.headers.add(field.first, field.second);
    if (contentType && !built.headers.contains("Content-Type")) built.headers.add("Content-Type", *contentType);

    if (invalidated) {
        request->setUp(built, built, std::move(body), URLError::make(URLError::cancelled, urlText));
        return request;
    }
    // The adapter edits a copy; `built` stays unadapted, so that a retry can adapt it afresh.
    URLRequest adapted = built;
    std::optional<Error> failure;
    if (auto currentAdapter = adapter()) failure = currentAdapter->adapt(adapted);
    request->setUp(std::move(built), std::move(adapted), std::move(body), std::move(failure), std::move(parsedURL));
    return request;
}

void Session::upload(MultipartFormData form, std::string url, HTTPMethod method, HTTPHeaders headers,
                     MultipartEncodingHandler handler, MultipartUploadOptions options) {
    std::shared_ptr<Session> self = shared_from_this();
    DispatchQueue::global().async([self, form = std::move(form), url = std::move(url), method,
                                   headers = std::move(headers), handler = std::move(handler),
                                   options = std::move(options)]() mutable {
        MultipartEncodingResult result;
        // Moves the handler and the result out, so it may run once per upload and nothing may use
        // either afterwards. The references it captures are good because it is called within this
        // block.
        auto report = [&handler, &result] {
            DispatchQueue::main().async([handler = std::move(handler), result = std::move(result)] {
                if (handler) handler(result);
                // After the handler, so the outcome of the encoding is known before any byte
                // goes out; a handler that attached a reader has started it already.
                if (result.upload) result.upload->resume();
            });
        };
        if (!URL::isValid(url)) {
            result.error = URLError::make(URLError::badURL, url);
            return report();
        }

        auto body = std::make_shared<net_internal::RequestBody>();
        const std::uint64_t length = form.contentLength();
        // A body exactly as long as the threshold still stays in memory; one byte more goes to a
        // file.
        if (length <= options.memoryThreshold) {
            body->bytes = std::make_shared<const std::string>(form.encoded());
        } else {
            std::error_code ignored;
            std::filesystem::path folder = options.temporaryFolder;
            if (folder.empty()) folder = std::filesystem::temp_directory_path(ignored);
            std::string pattern = (folder / "upload-body-XXXXXX").string();
            // mkstemp creates the file with mode 0600: only this user can read the body.
            const int descriptor = ::mkostemp(pattern.data(), O_CLOEXEC);
            if (descriptor < 0) {
                result.error = MultipartEncodingError::make(MultipartEncodingError::outputFileCreationFailed,
                                                            std::string("The temporary file for the upload could not be created: ") +
                                                                std::strerror(errno) + ".");
                return report();
            }
            // Takes ownership of the path before writing, so the file is removed on whichever way
            // out follows.
            body->file = std::make_shared<net_internal::TemporaryFile>(pattern);
            body->fileSize = length;
            const bool written = form.writeTo(descriptor);
            // Closed even when writing failed, so the descriptor does not leak; close can also
            // report a write error that surfaced late.
            const bool closed = ::close(descriptor) == 0;
            if (!written || !closed) {
                result.error = MultipartEncodingError::make(MultipartEncodingError::outputFileWriteFailed,
                                                            "The upload body could not be written to its temporary file.");
                body.reset();  // removes the file before anyone hears of the failure
                return report();
            }
            result.streamsFromDisk = true;
        }
        // `makeRequest` prefers a Content-Type given by the caller, and the form's own value has
        // to describe the encoded body.
        headers.remove("Content-Type");
        result.upload = self->makeRequest(url, method, std::move(headers), std::move(body), form.contentType());
        report();
    });
}

// Empties the table under the lock but cancels after releasing it, since `forget` takes the same
// lock. The strong references in `live` keep the requests alive through the loop; entries already
// gone are skipped.
void Session::invalidateAndCancel() {
    std::unordered_map<std::uint64_t, std::weak_ptr<DataRequest>> requests;
    {
        std::lock_guard lock(mutex_);
        invalidated_ = true;
        requests.swap(requests_);
    }
    // In the order they were made, as before; the ids grow with every request.
    std::vector<std::pair<std::uint64_t, std::shared_ptr<DataRequest>>> live;
    live.reserve(requests.size());
    for (const auto& [id, entry] : requests) {
        if (auto request = entry.lock()) live.emplace_back(id, std::move(request));
    }
    std::sort(live.begin(), live.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [id, request] : live) request->cancel();
}

// An id that is no longer in the table is ignored, as happens after `invalidateAndCancel` has
// emptied it.
void Session::forget(std::uint64_t requestId) {
    std::lock_guard lock(mutex_);
    requests_.erase(requestId);
}

// Counts the table's entries, so it drops to 0 as soon as `invalidateAndCancel` swaps the table
// out, even while those requests are still being cancelled.
std::size_t Session::unfinishedRequestCount() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

}  // namespace platform
