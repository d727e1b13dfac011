// The frame every endpoint shares: construction with the three sessions and their hooks, the
// host names, the one operation that issues a request, the request and reply log lines, the
// recording of failures and the status check.
#include "Classes/Networking/Networking.hpp"

#include "Classes/Interfaces/CrashReporterType.hpp"
#include "platform/foundation/Console.hpp"
#include "platform/foundation/Regex.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/net/NetErrors.hpp"

#include <array>
#include <string_view>

namespace norvalix {

// The sessions' hooks: small objects owned by the sessions that forward to the client through
// its HookLink, so that the sessions never keep the client alive and a hook that fires during
// teardown finds nobody and does nothing.
class NetworkingHooks {
public:
    using Link = std::shared_ptr<Networking::HookLink>;

    class Adapter final : public platform::RequestAdapter {
    public:
        explicit Adapter(Link link) : link_(std::move(link)) {}
        std::optional<platform::Error> adapt(platform::URLRequest& request) override {
            Networking::HookLink::Entry client(link_);
            if (client) client->adaptRequest(request);
            return std::nullopt;
        }

    private:
        Link link_;
    };

    class Retrier final : public platform::RequestRetrier {
    public:
        explicit Retrier(Link link) : link_(std::move(link)) {}
        void should(platform::Session& session, const platform::DataRequest& request, const platform::Error& error,
                    platform::RetryCompletion completion) override {
            Networking::HookLink::Entry client(link_);
            if (!client) {
                completion(false, 0);
                return;
            }
            client->shouldRetry(session, request, error, std::move(completion));
        }

    private:
        Link link_;
    };

    static void install(platform::Session& session, const Link& link, bool withAdapter) {
        session.setRetrier(std::make_shared<Retrier>(link));
        if (withAdapter) session.setAdapter(std::make_shared<Adapter>(link));
        session.setWillCacheResponse([link](platform::Session& hookSession, const platform::DataRequest& dataTask,
                                            const platform::HTTPReply& reply,
                                            const std::shared_ptr<const platform::Bytes>& cachedResponse)
                                         -> std::shared_ptr<const platform::Bytes> {
            Networking::HookLink::Entry client(link);
            if (!client) return cachedResponse;
            return client->dataTaskWillCacheResponse(hookSession, dataTask, reply, cachedResponse);
        });
        session.setTaskDidComplete([link](platform::Session& hookSession, const platform::DataRequest& task,
                                          const std::optional<platform::HTTPReply>& reply,
                                          const std::optional<platform::Error>& error) {
            Networking::HookLink::Entry client(link);
            if (client) client->taskDidComplete(hookSession, task, reply, error);
        });
    }

    static void uninstall(platform::Session& session) {
        session.setAdapter(nullptr);
        session.setRetrier(nullptr);
        session.setWillCacheResponse(nullptr);
        session.setTaskDidComplete(nullptr);
    }
};

namespace {

constexpr std::size_t parameterValueLimit = 20;
constexpr std::size_t bodyTextLimit = 100;
constexpr const char* ellipsis = "\u2026";
constexpr const char* maskedValue = "***";

// Parameters whose values never reach a log line.
constexpr std::array<std::string_view, 5> secretParameters = {"password", "password2", "currentPassword", "code",
                                                              "code_verifier"};

// "jwt" and every key that names a token, whatever its case.
bool isTokenKey(std::string_view key) {
    std::string lower = platform::asciiLowercased(key);
    return lower == "jwt" || lower.find("token") != std::string::npos;
}

bool isSecretParameter(std::string_view key) {
    for (std::string_view secret : secretParameters) {
        if (key == secret) return true;
    }
    return isTokenKey(key);
}

std::string cutParameterValue(const std::string& value) {
    if (platform::characterCount(value) <= parameterValueLimit) return value;
    return platform::prefixCharacters(value, parameterValueLimit) + ellipsis;
}

// The value of every token key of a JSON text replaced by "***", the rest of the text as it was
// (so also a text that is cut or not quite JSON is masked).
std::string maskTokensInText(std::string_view text) {
    const std::string lowered = platform::asciiLowercased(text);
    if (lowered.find("token") == std::string::npos && lowered.find("jwt") == std::string::npos) {
        return std::string(text);
    }
    static const std::optional<platform::Regex> tokenMember = platform::Regex::compile(
        R"re(("(?:[^"\\]*token[^"\\]*|jwt)")(\s*:\s*)("(?:[^"\\]|\\.)*"?|[^\s,}\]]+))re",
        platform::RegexOptions::caseInsensitive);
    if (!tokenMember) platform::fatalError("The token mask does not compile");
    return tokenMember->replaceAll(text, "$1$2\"***\"").value_or(std::string(maskedValue));
}

// The characters of the part of a body after the logged window, or nothing when it is not
// valid UTF-8. Replies are mostly ASCII: then it is one scan without copying, and every byte is
// a character except that CR LF is one (as characterCount counts).
std::optional<std::size_t> restCharacterCount(std::string_view rest) {
    unsigned char high = 0;
    std::size_t crlfPairs = 0;
    for (std::size_t index = 0; index < rest.size(); ++index) {
        const auto byte = static_cast<unsigned char>(rest[index]);
        high |= byte;
        if (byte == '\r' && index + 1 < rest.size() && rest[index + 1] == '\n') ++crlfPairs;
    }
    if ((high & 0x80) == 0) return rest.size() - crlfPairs;
    if (!platform::isValidUtf8(rest)) return std::nullopt;
    return platform::characterCount(rest);
}

// How many characters of a body the masking first looks at; doubled while that is not enough.
constexpr std::size_t firstWindowCharacters = 256;
// The masked window must reach this far past the cut, so that its end (where a member may be cut
// short) cannot change what is logged.
constexpr std::size_t windowMargin = 16;

// The logged form of a text body: "" when it is empty or not valid UTF-8, else its first 100
// characters with token values masked, and the count of the characters after them. Only a
// window at the start is masked and cut, never the whole body (a steps reply is megabytes and
// this runs on the network thread): the window grows until its masked form reaches past the cut,
// so a token member that begins before the cut is masked there, however long its value. The
// count is that of the masked window after the cut plus the characters of the rest as received.
std::string textBody(std::string_view text) {
    if (text.empty()) return {};
    for (std::size_t characters = firstWindowCharacters;; characters *= 2) {
        // Ends on a character boundary of the whole text.
        const std::string window = platform::prefixCharacters(text, characters);
        if (!platform::isValidUtf8(window)) return {};
        const bool whole = window.size() == text.size();
        const std::string masked = maskTokensInText(window);
        const std::size_t maskedCount = platform::characterCount(masked);
        if (whole && maskedCount <= bodyTextLimit) return masked;
        if (!whole && maskedCount < bodyTextLimit + windowMargin) continue;
        std::size_t more = maskedCount - bodyTextLimit;
        if (!whole) {
            const auto restCount = restCharacterCount(text.substr(window.size()));
            if (!restCount) return {};
            more += *restCount;
        }
        return platform::prefixCharacters(masked, bodyTextLimit) + " ... (and " + std::to_string(more) + " more)";
    }
}

}  // namespace

Networking::Networking(IApplication& application, std::shared_ptr<const INorvalixConstants> constants)
    : application_(application),
      constants_(std::move(constants)),
      hookLink_(std::make_shared<HookLink>(this)) {
    if (!constants_) platform::fatalError("Networking needs its constants");
    // One configuration for all three: the client's default headers, the platform's time-outs
    // and certificate evaluation.
    const auto configuration = platform::SessionConfiguration::withDefaultHeaders();
    sessionWithPrivateToken_ = platform::Session::create(configuration);
    sessionWithAnyToken_ = platform::Session::create(configuration);
    sessionWithoutToken_ = platform::Session::create(configuration);
    NetworkingHooks::install(*sessionWithPrivateToken_, hookLink_, true);
    NetworkingHooks::install(*sessionWithAnyToken_, hookLink_, true);
    // No adapter: its requests carry no Cookie header.
    NetworkingHooks::install(*sessionWithoutToken_, hookLink_, false);
}

Networking::~Networking() {
    for (auto* session : {sessionWithPrivateToken_.get(), sessionWithAnyToken_.get(), sessionWithoutToken_.get()}) {
        NetworkingHooks::uninstall(*session);
    }
    hookLink_->close();
    for (auto* session : {sessionWithPrivateToken_.get(), sessionWithAnyToken_.get(), sessionWithoutToken_.get()}) {
        session->invalidateAndCancel();
    }
    // Requests still waiting for a refresh are let go (as refused) rather than left hanging.
    std::vector<RetryCompletion> waiting;
    {
        std::lock_guard guard(lock_);
        waiting.swap(requestsToRetry_);
        isRefreshing_ = false;
        refreshRequest_.reset();
    }
    for (auto& completion : waiting) completion(false, 0);
}

std::string Networking::fullHostName() const {
    return std::string(constants_->httpsProtocol() ? "https://" : "http://") + constants_->apiHost();
}

std::string Networking::fullOCRHostName() const {
    return std::string(constants_->httpsProtocol() ? "https://" : "http://") + constants_->ocrHost();
}

void Networking::logLine(const std::string& format, const std::vector<platform::FormatArgument>& arguments) {
    application_.crashReporter().logFormat(format, arguments);
}

std::string Networking::parameterText(const platform::Parameters& parameters) {
    std::string text;
    for (const auto& [key, value] : parameters) {
        if (!text.empty()) text += ", ";
        text += key;
        text += ": ";
        if (!isSecretParameter(key)) text += cutParameterValue(value);
    }
    return text;
}

std::shared_ptr<platform::DataRequest> Networking::makeRequest(const std::string& url, platform::HTTPMethod method,
                                                               const platform::Parameters& parameters,
                                                               platform::Session& manager) {
    auto request = manager.request(url, method, parameters);
    if (auto urlRequest = request->urlRequest()) {
        // A GET carries its parameters in the URL; they are logged (blanked where secret) in the
        // parameter text, so the line shows the URL as the caller wrote it.
        const bool parametersInURL = method == platform::HTTPMethod::get && !parameters.empty();
        std::string urlText = parametersInURL ? url : urlRequest->url;
        if (urlText.empty()) urlText = "(empty URL)";
        logLine("Request to: %@, with parameters: %@", {urlText, parameterText(parameters)});
    }
    request->validate();
    return request;
}

std::string Networking::dataBodyText(const platform::Bytes& bytes) {
    std::string text = textBody(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return text.empty() ? std::string("<nil or omitted>") : text;
}

std::string Networking::responseBodyText(const ResponseObject& responseObject) {
    std::string text;
    if (const auto* bytes = std::get_if<platform::Bytes>(&responseObject)) {
        return dataBodyText(*bytes);
    } else if (const auto* string = std::get_if<std::string>(&responseObject)) {
        text = textBody(*string);
    } else if (const auto* json = std::get_if<nlohmann::json>(&responseObject)) {
        if (json->is_object()) {
            text = "object: ";
            bool first = true;
            for (const auto& [key, value] : json->items()) {
                if (!first) text += ", ";
                first = false;
                std::string valueText;
                if (value.is_string()) {
                    valueText = isTokenKey(key) ? std::string(maskedValue) : value.get<std::string>();
                }
                text += key + ": " + cutParameterValue(valueText);
            }
        } else if (json->is_array()) {
            text = "array of " + std::to_string(json->size());
        }
    }
    return text.empty() ? std::string("<nil or omitted>") : text;
}

void Networking::logResponse(const std::optional<platform::HTTPReply>& reply, const ResponseObject& responseObject) {
    if (!reply) return;
    logLine("Server response %ld from %@: %@",
            {static_cast<long>(reply->statusCode), reply->url, responseBodyText(responseObject)});
}

std::shared_ptr<const platform::Bytes> Networking::dataTaskWillCacheResponse(
    platform::Session&, const platform::DataRequest&, const platform::HTTPReply& reply,
    const std::shared_ptr<const platform::Bytes>& cachedResponse) {
    // The body is read where it lies: a steps reply is megabytes, and this runs on the network
    // thread for every GET.
    logLine("Server response %ld from %@: %@",
            {static_cast<long>(reply.statusCode), reply.url, dataBodyText(*cachedResponse)});
    return cachedResponse;
}

void Networking::taskDidComplete(platform::Session&, const platform::DataRequest& task,
                                 const std::optional<platform::HTTPReply>& reply,
                                 const std::optional<platform::Error>& error) {
    if (!reply) return;
    capturePlaySession(*reply);
    if (error) {
        auto urlRequest = task.urlRequest();
        report(*error, urlRequest ? urlRequest->url : std::string(), reply->statusCode);
    }
}

void Networking::report(const platform::Error& error, const std::string& url, int responseCode) {
    if (platform::URLError::isCancellation(error)) {
        logLine("Request failed with -999 CANCELED. May also indicate a server certificate validation failure.");
        return;
    }
    application_.crashReporter().recordError(error, {{"url", url}, {"responseCode", responseCode}});
    platform::consolePrint("Error: " + error.localizedDescription());
}

bool Networking::validateResponse(const platform::HTTPReply& reply) {
    capturePlaySession(reply);
    if (reply.isSuccessful()) return true;
    application_.crashReporter().recordError(
        platform::Error(NetworkingDomain, reply.statusCode, {{"Request", reply.url}}));
    return false;
}

std::function<void()> Networking::guardedWork(std::function<void()> work) const {
    return [link = hookLink_, work = std::move(work)] {
        if (link->isOpen()) work();
    };
}

}  // namespace norvalix
