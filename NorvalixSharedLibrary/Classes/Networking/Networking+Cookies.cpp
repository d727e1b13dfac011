// The Cookie header of the two token sessions, the capture of the service's session cookie, and
// the token refresh that the retrier starts when the service refuses a request with 403.
#include "Classes/Interfaces/CrashReporterType.hpp"
#include "Classes/Interfaces/SettingsPersistenceType.hpp"
#include "Classes/Interfaces/UserAccountModelType.hpp"
#include "Classes/Networking/NetworkModels.hpp"
#include "Classes/Networking/Networking.hpp"
#include "Classes/Utils/StringExtensions.hpp"
#include "platform/foundation/Device.hpp"
#include "platform/foundation/Regex.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/net/CookieStore.hpp"
#include "platform/net/URL.hpp"

// Whether the build is the one the store approved; the service reads it from "nx.store.approved".
#ifndef NORVALIX_STORE_APPROVED
#define NORVALIX_STORE_APPROVED 1
#endif

namespace norvalix {
namespace {

std::string orientationText(int orientation) {
    switch (orientation) {
    case 1:
    case 2:
        return "portrait";
    case 3:
    case 4:
        return "landscape";
    default:
        return "unknown";
    }
}

// Whether `url` goes to `configuredHost` ("name" or "name:port", as the constants give it).
bool goesTo(const platform::URL& url, const std::string& configuredHost) {
    const std::string configured = platform::asciiLowercased(configuredHost);
    if (configured.empty()) return false;
    std::string authority = url.host;
    if (url.port) authority += ":" + std::to_string(*url.port);
    if (configured == authority) return true;
    // "name" also matches "name:<the scheme's default port>".
    const int defaultPort = url.isSecure() ? 443 : 80;
    return url.port && *url.port == defaultPort && configured == url.host;
}

}  // namespace

std::map<std::string, std::string> Networking::standardCookieHeaders() {
    SettingsPersistenceType& persistence = application_.persistence();
    return {
        {"nx.platform", "iOS"},
        {"nx.app", application_.appName() + "/" + application_.appVersion() + "." + application_.buildNum()},
        {"nx.device", platform::deviceModelName()},
        {"nx.os", platform::deviceSystemVersion()},
        {"nx.installation", persistence.installationID()},
        {"nx.orientation", orientationText(application_.currentOrientation())},
        {"nx.store.approved", NORVALIX_STORE_APPROVED ? "true" : "false"},
        {"nx2.decimal", std::to_string(persistence.numDecimalDisplay())},
    };
}

std::string Networking::cookie(const std::string& name, const std::string& value) {
    // Runs of white space (line breaks included), "," ";" and "=" would end or split the cookie;
    // control characters could end the header. Each run becomes one "_".
    static const std::optional<platform::Regex> separators = platform::Regex::compile(R"([\s,;=\p{Cc}]+)");
    if (!separators) platform::fatalError("The cookie separator pattern does not compile");
    return name + "=" + separators->replaceAll(value, "_").value_or(std::string());
}

std::string Networking::getCookieString(bool isLogout) {
    std::vector<std::string> cookies;
    for (const auto& [name, value] : standardCookieHeaders()) cookies.push_back(cookie(name, value));
    if (auto session = playSession()) cookies.push_back(cookie(PlaySessionKey, *session));
    SettingsPersistenceType& persistence = application_.persistence();
    if (auto token = isLogout ? persistence.logoutAccessToken() : persistence.accessToken()) {
        cookies.push_back(cookie("nx.token", *token));
    }
    return platform::join(cookies, ";");
}

bool Networking::isServiceHost(const std::string& url) const {
    auto parsed = platform::URL::parse(url);
    if (!parsed) return false;
    return goesTo(*parsed, constants_->apiHost()) || goesTo(*parsed, constants_->ocrHost());
}

bool Networking::isLogoutRequest(const std::string& url) {
    // The path itself, not any text of the URL: a query or another path that merely contains
    // "/logout" must not carry the sign-out token.
    auto parsed = platform::URL::parse(url);
    return parsed && parsed->path == "/logout";
}

void Networking::adaptRequest(platform::URLRequest& request) {
    // The token goes only to the service's own hosts, whatever URL a caller builds.
    if (!isServiceHost(request.url)) return;
    request.headers.set("Cookie", getCookieString(isLogoutRequest(request.url)));
}

void Networking::removeURLCookiesFrom(const platform::URLRequest& request) {
    if (request.url.empty()) return;
    platform::CookieStore::shared()->deleteCookies(request.url);
}

void Networking::addCookieTo(platform::URLRequest& request, const std::string& key, const std::string& value) {
    // One Cookie field holds every cookie, joined like getCookieString joins them.
    std::string added = cookie(key, value);
    if (auto existing = request.headers.value("Cookie"); existing && !existing->empty()) {
        added = *existing + ";" + added;
    }
    request.headers.set("Cookie", std::move(added));
}

std::optional<std::string> Networking::playSession() const {
    std::lock_guard guard(playSessionMutex_);
    return playSession_;
}

void Networking::capturePlaySession(const platform::HTTPReply& reply) {
    // The cookie is sent to the service's hosts, so only they may set it: a reply that ends on
    // another host (a redirect, an outside image) leaves the value as it was.
    if (!isServiceHost(reply.url)) return;
    const std::vector<std::string> setCookies = reply.headers.values("Set-Cookie");
    if (setCookies.empty()) return;
    // Each Set-Cookie field on its own, in order: the first one with the cookie wins, and a
    // field's value never runs on into the next field.
    std::optional<std::string> captured;
    for (const std::string& setCookie : setCookies) {
        auto found = matchingStrings(setCookie, "PLAY_SESSION=([^;]+);");
        if (!found.empty() && found.front().size() > 1) {
            captured = found.front()[1];
            break;
        }
    }
    std::lock_guard guard(playSessionMutex_);
    playSession_ = std::move(captured);
}

std::optional<std::string> Networking::tokenCookieFor(const std::string& url) {
    if (!isServiceHost(url)) return std::nullopt;
    SettingsPersistenceType& persistence = application_.persistence();
    auto token = isLogoutRequest(url) ? persistence.logoutAccessToken() : persistence.accessToken();
    if (!token) return std::nullopt;
    return cookie("nx.token", *token);
}

std::optional<std::string> Networking::sentTokenCookie(const platform::URLRequest& request) {
    const auto header = request.headers.value("Cookie");
    if (!header) return std::nullopt;
    for (const std::string& piece : platform::split(*header, ";")) {
        if (piece.rfind("nx.token=", 0) == 0) return piece;
    }
    return std::nullopt;
}

Networking::RefreshAccount Networking::currentAccount() {
    SettingsPersistenceType& persistence = application_.persistence();
    return {persistence.connectedID(), persistence.accessToken()};
}

void Networking::shouldRetry(platform::Session& session, const platform::DataRequest& request,
                             const platform::Error&, RetryCompletion completion) {
    bool isRefreshRequest = false;
    {
        std::lock_guard guard(lock_);
        isRefreshRequest = refreshRequest_ && refreshRequest_.get() == &request;
    }
    if (isRefreshRequest) {
        // The refresh itself is never retried; its handler sees the failure.
        completion(false, 0);
        return;
    }

    if (&session == sessionWithPrivateToken_.get() && !application_.userAccountModel().isLoggedIn()) {
        logLine("Skipping endless loop: don't retry token request, user is not logged in.");
        completion(false, 0);
        return;
    }

    const std::optional<platform::HTTPReply> reply = request.reply();
    if (!reply || reply->statusCode != 403) {
        logLine("Something went wrong with the request (not a 403)");
        if (reply) logLine("Failed request: %@", {reply->debugDescription()});
        completion(false, 0);
        return;
    }

    enum class Decision { wait, startRefresh, resendNow, refuse, tooManySends };
    Decision decision = Decision::refuse;
    // Requests of the session without a token carry none, so a refusal of theirs is never
    // explained by a token that changed since they were sent.
    const bool carriesToken = &session != sessionWithoutToken_.get();
    const std::optional<platform::URLRequest> sent = request.urlRequest();
    {
        // Under the lock, so that a refresh cannot end between reading the token and deciding.
        std::lock_guard guard(lock_);
        const bool stale = carriesToken && sent && sentTokenCookie(*sent) != tokenCookieFor(sent->url);
        if (request.attemptCount() >= maxSendsPerRequest) {
            decision = Decision::tooManySends;
        } else if (isRefreshing_) {
            // The running refresh replaces the refused token; the re-send after it carries the new one.
            decision = Decision::wait;
        } else if (stale) {
            // Sent with a token that a finished refresh (or a sign-in or sign-out) has replaced since:
            // the refusal says nothing about the current token, so it is simply sent again with it.
            decision = Decision::resendNow;
        } else if (request.attemptCount() > 1) {
            // Once re-sent with the current token, a second refusal is the answer: refreshing again
            // could loop for ever (a request without a token is refused every time).
            decision = Decision::refuse;
        } else {
            isRefreshing_ = true;
            decision = Decision::startRefresh;
        }
        if (decision == Decision::wait || decision == Decision::startRefresh) {
            requestsToRetry_.push_back(std::move(completion));
        }
    }
    switch (decision) {
    case Decision::wait: return;
    case Decision::startRefresh: refreshToken([this](bool success) { refreshFinished(success); }); return;
    case Decision::resendNow: completion(true, 0); return;
    case Decision::refuse: logLine("Not retrying: request refused again after a token refresh"); break;
    case Decision::tooManySends: logLine("Not retrying: request refused too many times"); break;
    }
    completion(false, 0);
}

void Networking::refreshFinished(bool success) {
    logLine("Refresh was successful: %@", {success ? "true" : "false"});
    std::vector<RetryCompletion> waiting;
    {
        std::lock_guard guard(lock_);
        waiting.swap(requestsToRetry_);
        isRefreshing_ = false;
    }
    // In order of arrival, outside the lock; each completion only queues the re-send.
    for (auto& completion : waiting) completion(success, 0);
}

void Networking::refreshToken(std::function<void(bool success)> completion) {
    const bool loggedIn = application_.userAccountModel().isLoggedIn();
    const std::string url = fullHostName() + (loggedIn ? "/refresh" : "/api/mobile/token");
    platform::Session& session = loggedIn ? *sessionWithPrivateToken_ : *sessionWithAnyToken_;
    // Whose token this refresh replaces: a reply that arrives after that account signed out, or
    // after another one signed in, belongs to nobody.
    const RefreshAccount account = currentAccount();
    // Not validated: every reply reaches the handler, whatever its status.
    auto request = session.request(url, platform::HTTPMethod::post);
    {
        std::lock_guard guard(lock_);
        refreshRequest_ = request;
    }
    auto urlRequest = request->urlRequest();
    logLine("Request to: %@", {urlRequest ? urlRequest->url : std::string("(empty URL)")});
    request->responseJSON(guarded<nlohmann::json>(
        [this, account, completion = std::move(completion)](const platform::DataRequest&,
                                                            const std::optional<platform::HTTPReply>& reply,
                                                            const platform::ReplyResult<nlohmann::json>& result) {
            {
                std::lock_guard guard(lock_);
                refreshRequest_.reset();
            }
            // Sign-in and sign-out happen on this (the main) thread too, so the account cannot
            // change between this check and the storing below.
            if (currentAccount() != account) {
                logLine("Dropping the refreshed token: the account changed while the refresh ran");
                completion(false);
                return;
            }
            std::optional<RefreshResponse> refresh;
            if (const nlohmann::json* json = result.valueIf()) refresh = RefreshResponse::map(*json);
            if (!refresh) {
                // Refused outright (not even a JSON object): the user's session is over.
                if (reply && reply->statusCode == 403) application_.userAccountModel().logoutUserAndPromptForLogin();
                completion(false);
                return;
            }
            if (refresh->alert) {
                logLine("Alert from refresh: %@", {*refresh->alert});
                completion(false);
                return;
            }
            if (refresh->accessToken) {
                logLine("Successfully received new access token");
                application_.persistence().setAccessToken(refresh->accessToken);
                completion(true);
                return;
            }
            completion(false);
        }));
}

}  // namespace norvalix
