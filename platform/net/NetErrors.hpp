#pragma once
// The errors of the HTTP client, as `platform::Error` values with fixed domains and codes, so
// that callers can tell a cancellation from a refused status from an unreadable body without
// parsing text. Plain values and pure functions; any thread.
//
// Transport errors (domain URLError::domain) use the phone platform's URL-loading codes:
//   -1     unknown                 any other transfer failure (the curl text is in user info)
//   -999   cancelled               `DataRequest::cancel()` or `Session::invalidateAndCancel()`
//   -1000  badURL                  unparseable text, no scheme or host, a scheme other than http(s)
//   -1001  timedOut                no progress within the request time-out, or the resource
//                                  time-out passed
//   -1003  cannotFindHost          the host name did not resolve
//   -1004  cannotConnectToHost     nothing accepted the connection (a closed port)
//   -1005  networkConnectionLost   the connection broke while sending or receiving
//   -1007  httpTooManyRedirects    more redirects than the client follows
//   -1011  badServerResponse       the server's reply was not HTTP, or its body could not be decoded
//   -1200  secureConnectionFailed  TLS could not be set up
//   -1202  serverCertificateUntrusted  the peer's certificate or host name did not verify
// Their user info holds the localized description and, under "failingURL", the URL text.
//
// A validated request whose status lies outside 200-299 fails with ResponseValidationError
// (its own domain, one code, the status under "statusCode"). Readers fail with
// ResponseSerializationError; a multipart body that could not be prepared with
// MultipartEncodingError.
//
//   if (URLError::isCancellation(error)) return;
//   if (auto status = ResponseValidationError::statusCode(error)) showRefusal(*status);
#include "platform/foundation/Error.hpp"

#include <optional>
#include <string>

namespace platform {

struct URLError {
    static constexpr const char* domain = "URLErrorDomain";
    // The user-info key of the URL text that failed.
    static constexpr const char* failingURLKey = "failingURL";

    static constexpr long unknown = -1;
    static constexpr long cancelled = -999;
    static constexpr long badURL = -1000;
    static constexpr long timedOut = -1001;
    static constexpr long cannotFindHost = -1003;
    static constexpr long cannotConnectToHost = -1004;
    static constexpr long networkConnectionLost = -1005;
    static constexpr long httpTooManyRedirects = -1007;
    static constexpr long badServerResponse = -1011;
    static constexpr long secureConnectionFailed = -1200;
    static constexpr long serverCertificateUntrusted = -1202;

    // An error of this domain with its standard description and the failing URL text.
    static Error make(long code, const std::string& url);
    static bool isCancellation(const Error& error) { return error.domain == domain && error.code == cancelled; }
};

struct ResponseValidationError {
    static constexpr const char* domain = "ResponseValidationError";
    static constexpr long unacceptableStatusCode = 1;
    static constexpr const char* statusCodeKey = "statusCode";

    static Error make(int statusCode, const std::string& url);
    // The refused status when `error` is a validation failure, else nothing.
    static std::optional<int> statusCode(const Error& error);
};

struct ResponseSerializationError {
    static constexpr const char* domain = "ResponseSerializationError";
    // The body was empty where the reader needs content (JSON).
    static constexpr long inputDataEmpty = 1;
    // The body is not JSON.
    static constexpr long jsonParsingFailed = 2;
    // The body could not be turned into text with its charset (or the charset is unknown).
    static constexpr long textDecodingFailed = 3;

    static Error make(long code, std::string description);
};

struct MultipartEncodingError {
    static constexpr const char* domain = "MultipartEncodingError";
    // The temporary file for a large body could not be created.
    static constexpr long outputFileCreationFailed = 1;
    // Writing the body into the temporary file failed.
    static constexpr long outputFileWriteFailed = 2;

    static Error make(long code, std::string description);
};

}  // namespace platform
