/*
 * Builds the HTTP client's error values: transport and validation failures get their text here and
 * carry the failing URL, while serialization and multipart failures take the caller's wording.
 */
#include "platform/net/NetErrors.hpp"

namespace platform {
namespace {

// Chooses only the text: `unknown` and any code not listed share the default, so an unlisted -5
// still reaches the caller as code -5, described as an unknown error.
const char* transportDescription(long code) {
    switch (code) {
        case URLError::cancelled: return "cancelled";
        case URLError::badURL: return "unsupported URL";
        case URLError::timedOut: return "The request timed out.";
        case URLError::cannotFindHost: return "A server with the specified hostname could not be found.";
        case URLError::cannotConnectToHost: return "Could not connect to the server.";
        case URLError::networkConnectionLost: return "The network connection was lost.";
        case URLError::httpTooManyRedirects: return "too many HTTP redirects";
        case URLError::badServerResponse: return "The server returned a bad response.";
        case URLError::secureConnectionFailed: return "A TLS error caused the secure connection to fail.";
        case URLError::serverCertificateUntrusted: return "The certificate for this server is invalid.";
        default: return "An unknown error occurred.";
    }
}

}  // namespace

Error URLError::make(long code, const std::string& url) {
    return Error(domain, code,
                 {{Error::localizedDescriptionKey, transportDescription(code)}, {failingURLKey, url}});
}

Error ResponseValidationError::make(int statusCode, const std::string& url) {
    // The status goes in twice, as text for people and as a number for `statusCode` to read back:
    // a 404 keeps code 1 and stores 404 under `statusCodeKey`.
    return Error(domain, unacceptableStatusCode,
                 {{Error::localizedDescriptionKey,
                   "Response status code was unacceptable: " + std::to_string(statusCode) + "."},
                  {statusCodeKey, statusCode},
                  {URLError::failingURLKey, url}});
}

std::optional<int> ResponseValidationError::statusCode(const Error& error) {
    // Both must match, since codes repeat between domains: 1 is also `inputDataEmpty` and
    // `outputFileCreationFailed`.
    if (error.domain != domain || error.code != unacceptableStatusCode) return std::nullopt;
    auto found = error.userInfo.find(statusCodeKey);
    // A matching error whose status entry is absent or not an integer yields nothing, so the
    // conversion below only meets integers.
    if (found == error.userInfo.end() || !found->is_number_integer()) return std::nullopt;
    return found->get<int>();
}

Error ResponseSerializationError::make(long code, std::string description) {
    return Error::withDescription(domain, code, std::move(description));
}

Error MultipartEncodingError::make(long code, std::string description) {
    return Error::withDescription(domain, code, std::move(description));
}

}  // namespace platform
