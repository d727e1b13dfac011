/*
 * Carries one OAuth sign-in from request to callback. Constructing a request draws its verifier
 * and state, and copies share them, so the copy inside the flow can check a redirect against the
 * state sent in the URL. presentAuthorizationRequest() builds that URL, gives it to the user agent
 * and returns the flow, which then waits for a matching redirect or a cancel by the user or the
 * program. These endings, and a failed start, go through finish(), which empties callback_; the
 * empty callback is what marks a flow as over.
 */
#include "platform/sdk/OAuthAuthorization.hpp"

#include "platform/foundation/Base64.hpp"
#include "platform/foundation/PercentEncoding.hpp"
#include "platform/foundation/Url.hpp"
#include "platform/sdk/SharedClient.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace platform {
namespace {

// Swaps the two base64 characters that have a meaning in URLs and drops the padding. For 32 bytes,
// base64 gives 44 characters ending in one '=', so 43 remain.
std::string base64URL(std::span<const std::uint8_t> bytes) {
    std::string text = base64Encode(bytes);
    for (char& c : text) {
        if (c == '+') c = '-';
        if (c == '/') c = '_';
    }
    while (!text.empty() && text.back() == '=') text.pop_back();
    return text;
}

// Gives nothing when the random source fails, rather than a token of zero bytes;
// authorizationRequestURL() then refuses the request.
std::optional<std::string> randomToken() {
    std::array<std::uint8_t, 32> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) return std::nullopt;
    return base64URL(bytes);
}

std::string lower(std::string text) {
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char above 127 may become.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// What a redirect is compared by: the scheme, the host in any case, the port and the path, a
// missing path being the root.
bool sameEndpoint(const Url& a, const Url& b) {
    const auto pathOf = [](const Url& url) { return url.path.empty() ? std::string("/") : url.path; };
    const auto hostOf = [](const Url& url) { return lower(url.host.value_or("")); };
    // Both URLs need a host, so one without a host matches nothing, not even itself.
    return a.host && b.host && a.scheme == b.scheme && hostOf(a) == hostOf(b) && a.port == b.port &&
           pathOf(a) == pathOf(b);
}

// The decoded query items; nothing when an item cannot be decoded.
std::optional<std::vector<std::pair<std::string, std::string>>> queryItems(const std::string& query) {
    std::vector<std::pair<std::string, std::string>> items;
    size_t start = 0;
    // An empty query gives an empty list. A trailing '&' leads to one more round with an empty
    // item, which is skipped: "a=1&&b&" yields a with "1" and b with "".
    while (start <= query.size() && !query.empty()) {
        size_t end = query.find('&', start);
        std::string item = query.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!item.empty()) {
            size_t equals = item.find('=');
            // Splits at the first '=' only, so "a=b=c" is a with "b=c". Without '=', equals is
            // npos and the whole item becomes the name.
            auto name = percentDecode(item.substr(0, equals));
            auto value = percentDecode(equals == std::string::npos ? "" : item.substr(equals + 1));
            if (!name || !value) return std::nullopt;
            items.emplace_back(*name, *value);
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return items;
}

// The values of `name` among `items`.
std::vector<std::string> valuesOf(const std::vector<std::pair<std::string, std::string>>& items,
                                  std::string_view name) {
    std::vector<std::string> values;
    for (const auto& [key, value] : items) {
        if (key == name) values.push_back(value);
    }
    return values;
}

// Goes through all bytes and gathers the differences with OR, so the time taken does not show
// where the first mismatch lies; only a difference in length returns early.
bool sameSecret(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char difference = 0;
    for (size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

// Escapes whatever is not unreserved, so a '&' or '=' inside a value cannot split the query; '&'
// becomes %26.
std::string encodeComponent(std::string_view text) {
    return percentEncode(text, CharacterSet::urlUnreserved()).value_or("");
}

Error authorizationError(long code, std::string description) {
    return Error::withDescription(AuthorizationError::domain, code, std::move(description));
}

sdkdetail::SharedClient<ExternalUserAgent, RecordingExternalUserAgent>& sharedAgent() {
    static sdkdetail::SharedClient<ExternalUserAgent, RecordingExternalUserAgent> shared;
    return shared;
}

}  // namespace

std::shared_ptr<ExternalUserAgent> ExternalUserAgent::shared() { return sharedAgent().get(); }
void ExternalUserAgent::setShared(std::shared_ptr<ExternalUserAgent> agent) { sharedAgent().set(std::move(agent)); }

AuthorizationRequest::AuthorizationRequest(AuthorizationServiceConfiguration configuration, std::string clientID,
                                           std::vector<std::string> scopes, std::string redirectURL,
                                           std::string responseType,
                                           std::map<std::string, std::string> additionalParameters)
    : configuration_(std::move(configuration)),
      clientID_(std::move(clientID)),
      scopes_(std::move(scopes)),
      redirectURL_(std::move(redirectURL)),
      responseType_(std::move(responseType)),
      additional_(std::move(additionalParameters)),
      codeVerifier_(randomToken()),
      state_(randomToken().value_or("")) {
    // Worked out from the stored verifier, so the pair always belongs together; without a verifier
    // the challenge stays empty.
    if (codeVerifier_) codeChallenge_ = codeChallengeS256(*codeVerifier_);
}

std::string AuthorizationRequest::codeChallengeS256(std::string_view verifier) {
    std::array<std::uint8_t, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    // The buffer has room for the largest digest OpenSSL makes; length comes back as 32 for
    // SHA-256, and only those bytes are encoded.
    if (EVP_Digest(verifier.data(), verifier.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) {
        return "";
    }
    return base64URL(std::span(digest.data(), length));
}

std::optional<std::string> AuthorizationRequest::authorizationRequestURL() const {
    const std::optional<Url> endpoint = parseUrl(configuration_.authorizationEndpoint);
    // A missing verifier or an empty state means the random source failed in the constructor, and
    // such a request must not be sent.
    if (!endpoint || (endpoint->scheme != "https" && endpoint->scheme != "http") || !codeVerifier_ || state_.empty()) {
        return std::nullopt;
    }
    std::string scope;
    for (const std::string& item : scopes_) {
        if (!scope.empty()) scope += ' ';
        scope += item;
    }
    std::vector<std::pair<std::string, std::string>> parameters{
        {"client_id", clientID_},
        {"response_type", responseType_},
        {"redirect_uri", redirectURL_},
        {"scope", scope},
        {"state", state_},
        {"code_challenge", codeChallenge_},
        {"code_challenge_method", std::string(codeChallengeMethod)},
    };
    for (const auto& [name, value] : additional_) parameters.emplace_back(name, value);
    std::string url = configuration_.authorizationEndpoint;
    // An endpoint that already has a query is continued: after "/auth?x=1" comes "&client_id=...",
    // after "/auth" comes "?client_id=...". From the second parameter on it is '&'.
    char separator = endpoint->query ? '&' : '?';
    for (const auto& [name, value] : parameters) {
        url += separator;
        url += encodeComponent(name) + "=" + encodeComponent(value);
        separator = '&';
    }
    return url;
}

// An empty callback makes the flow count as finished from the start, since isFinished() looks at
// callback_.
AuthorizationFlow::AuthorizationFlow(AuthorizationRequest request, ExternalUserAgent* userAgent,
                                     AuthorizationCallback callback)
    : request_(std::move(request)), userAgent_(userAgent), callback_(std::move(callback)) {}

// All refusals come before the first side effect, so an unrelated URL leaves the page open and the
// flow waiting. Once the state matches, the redirect is taken and the result is true, even when it
// carries an error or no code.
bool AuthorizationFlow::resumeExternalUserAgentFlow(const std::string& url) {
    if (isFinished()) return false;
    const std::optional<Url> redirect = parseUrl(request_.redirectURL());
    const std::optional<Url> incoming = parseUrl(url);
    if (!redirect || !incoming || !sameEndpoint(*redirect, *incoming)) return false;
    auto items = queryItems(incoming->query.value_or(""));
    if (!items) return false;
    std::vector<std::string> states = valuesOf(*items, "state");
    // The state must appear exactly once; a repeated one is refused even if both values are right.
    if (states.size() != 1 || !sameSecret(states.front(), request_.state())) return false;

    if (userAgent_ != nullptr) userAgent_->dismissExternalUserAgent();
    std::vector<std::string> errors = valuesOf(*items, "error");
    // Looked at before the code, so a redirect carrying both counts as a failure.
    if (!errors.empty()) {
        Error error = authorizationError(AuthorizationError::authorizationFailed, "The authorization failed.");
        error.userInfo["error"] = errors.front();
        std::vector<std::string> descriptions = valuesOf(*items, "error_description");
        if (!descriptions.empty()) error.userInfo["error_description"] = descriptions.front();
        finish(std::nullopt, std::move(error));
        return true;
    }
    std::vector<std::string> codes = valuesOf(*items, "code");
    if (codes.empty() || codes.front().empty()) {
        finish(std::nullopt, authorizationError(AuthorizationError::missingCode, "The sign-in returned no code."));
        return true;
    }
    // The response carries a copy of the request, which gives the callback the verifier it needs
    // to redeem the code.
    finish(AuthorizationResponse{codes.front(), states.front(), request_}, std::nullopt);
    return true;
}

// Does not dismiss the agent, unlike cancel(), because the user has already closed the page.
void AuthorizationFlow::userCanceled() {
    if (isFinished()) return;
    finish(std::nullopt,
           authorizationError(AuthorizationError::userCanceledAuthorizationFlow, "The user canceled the sign-in."));
}

void AuthorizationFlow::cancel() {
    if (isFinished()) return;
    if (userAgent_ != nullptr) userAgent_->dismissExternalUserAgent();
    finish(std::nullopt, authorizationError(AuthorizationError::programCanceledAuthorizationFlow,
                                            "The sign-in was canceled."));
}

void AuthorizationFlow::finish(std::optional<AuthorizationResponse> response, std::optional<Error> error) {
    // The callback is moved to a local and the member cleared before the call. The flow is thus
    // already finished while the callback runs: a cancel() from inside it does nothing, and it
    // cannot run twice. The explicit null is needed because a moved-from std::function has an
    // unspecified state. No member is touched after the call, so the callback may release the
    // flow.
    AuthorizationCallback callback = std::move(callback_);
    callback_ = nullptr;
    if (callback) callback(std::move(response), std::move(error));
}

std::shared_ptr<AuthorizationFlow> presentAuthorizationRequest(const AuthorizationRequest& request,
                                                               ExternalUserAgent& userAgent,
                                                               AuthorizationCallback callback) {
    // Made before the URL is checked, so that a bad request can be reported through finish(). The
    // callback may therefore run before the caller has received the flow.
    auto flow = std::make_shared<AuthorizationFlow>(request, &userAgent, std::move(callback));
    std::optional<std::string> url = request.authorizationRequestURL();
    if (!url) {
        flow->finish(std::nullopt, authorizationError(AuthorizationError::invalidRequest,
                                                      "The authorization request has no usable URL."));
        return flow;
    }
    // The agent gets a weak pointer, so the caller must keep the returned flow for the sign-in to
    // stay alive.
    if (!userAgent.presentExternalUserAgentRequest(*url, flow)) {
        flow->finish(std::nullopt, authorizationError(AuthorizationError::presentationFailed,
                                                      "The sign-in page could not be shown."));
    }
    return flow;
}

bool RecordingExternalUserAgent::presentExternalUserAgentRequest(const std::string& url,
                                                                 std::weak_ptr<AuthorizationFlow> flow) {
    // A refused URL is recorded too, but flow_ then still points to the flow shown before it.
    urls_.push_back(url);
    if (refuses_) return false;
    flow_ = std::move(flow);
    return true;
}

void RecordingExternalUserAgent::cancelByUser() {
    // The locked pointer keeps the flow alive while its callback runs, even if that callback drops
    // the app's own pointer.
    if (std::shared_ptr<AuthorizationFlow> flow = flow_.lock()) flow->userCanceled();
}

}  // namespace platform
