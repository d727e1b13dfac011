#pragma once
// A multipart/form-data body (RFC 7578) for uploads, and how `Session::upload` prepares it: a
// body up to the memory threshold is built in memory; a larger one is written to a private
// temporary file (mkstemp, mode 0600) that is removed when the upload ends, fails or is never
// sent. The file can hold the user's photographs, hence private and short-lived.
//
// Threads: a MultipartFormData is a plain value (one thread at a time). `Session::upload`
// encodes on a global queue and reports the outcome on the main queue, before the transfer
// starts; the transfer itself is that of any request.
//
//   MultipartFormData form;
//   form.append("data", "0042.jpg", "image/jpeg", imageBytes);
//   session->upload(std::move(form), url, HTTPMethod::post, {}, [](const MultipartEncodingResult& r) {
//       if (r.upload) r.upload->responseJSON(handle); else report(*r.error);
//   }, {.memoryThreshold = 1000});
#include "platform/foundation/Error.hpp"
#include "platform/net/Reply.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class DataRequest;

class MultipartFormData {
public:
    struct Part {
        std::string name;
        std::string fileName;     // "" sends no filename parameter
        std::string contentType;  // "" sends no Content-Type field
        Bytes bytes;
    };

    // A fresh random boundary.
    MultipartFormData();

    void append(std::string name, Bytes bytes);
    void append(std::string name, std::string fileName, std::string contentType, Bytes bytes);

    const std::vector<Part>& parts() const { return parts_; }
    const std::string& boundary() const { return boundary_; }
    // "multipart/form-data; boundary=<boundary>"
    std::string contentType() const;
    // The exact size of the encoded body.
    std::uint64_t contentLength() const;
    // The encoded body.
    std::string encoded() const;
    // Writes the encoded body to `descriptor`; false when a write fails.
    bool writeTo(int descriptor) const;

private:
    std::string partHeader(const Part& part, bool first) const;
    std::string closingLine() const;

    std::string boundary_;
    std::vector<Part> parts_;
};

struct MultipartUploadOptions {
    static constexpr std::uint64_t defaultMemoryThreshold = 10'000'000;

    // A body of at most this many bytes stays in memory; a larger one goes through a file.
    std::uint64_t memoryThreshold = defaultMemoryThreshold;
    // Where the temporary file goes; empty: the system's temporary folder.
    std::filesystem::path temporaryFolder;
};

struct MultipartEncodingResult {
    // The upload request on success (not yet started: it starts when the handler attaches a
    // reader, or right after the handler returns); null on failure.
    std::shared_ptr<DataRequest> upload;
    // Why the body could not be prepared (or the URL was refused), on failure.
    std::optional<Error> error;
    // Whether the body is sent from a temporary file.
    bool streamsFromDisk = false;
};

using MultipartEncodingHandler = std::function<void(const MultipartEncodingResult& result)>;

}  // namespace platform
