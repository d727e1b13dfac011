#pragma once
// Internal to platform/net: the body a request sends, in memory or in a temporary file that
// is removed when the last holder lets go. Immutable once made; any thread.
#include <cstdint>
#include <memory>
#include <string>

namespace platform::net_internal {

// A file that exists for as long as this object: unlinked in the destructor.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

struct RequestBody {
    std::shared_ptr<const std::string> bytes;  // a body in memory
    std::shared_ptr<TemporaryFile> file;       // or one in a file
    std::uint64_t fileSize = 0;
};

}  // namespace platform::net_internal
