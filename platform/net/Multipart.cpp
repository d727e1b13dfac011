/*
 * Encodes named parts as a multipart/form-data body, either into one string or straight to a file
 * descriptor. encoded(), writeTo() and contentLength() all walk the parts in order through
 * partHeader() and closingLine(), which keeps the announced length equal to the bytes produced.
 * The boundary is drawn once, at construction, so contentType() and the body must come from the
 * same object.
 */
#include "platform/net/Multipart.hpp"

#include "platform/net/RequestBody.hpp"

#include <unistd.h>

#include <cerrno>
#include <random>

namespace platform {
namespace {

// Quotes and line breaks inside a quoted parameter are percent-escaped, as browsers do, so a
// name or file name cannot end its parameter or start a new header field.
std::string quotedParameter(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '"': result += "%22"; break;
            case '\r': result += "%0D"; break;
            case '\n': result += "%0A"; break;
            default: result.push_back(c);
        }
    }
    return result;
}

// Each line break becomes a space, so a content type stays on its own header line.
std::string withoutLineBreaks(const std::string& text) {
    std::string result = text;
    for (char& c : result) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return result;
}

// write() may take fewer bytes than asked, so the loop advances by what was taken until nothing is
// left. A call interrupted by a signal is retried; any other error returns false with part of the
// data possibly written.
bool writeAll(int descriptor, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(descriptor, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

namespace net_internal {

// Ties the file's name to this object's life. On POSIX a descriptor already open keeps working
// after the unlink.
TemporaryFile::~TemporaryFile() { ::unlink(path_.c_str()); }

}  // namespace net_internal

MultipartFormData::MultipartFormData() {
    std::random_device device;
    std::uniform_int_distribution<unsigned> hexDigit(0, 15);
    static constexpr char hex[] = "0123456789abcdef";
    boundary_ = "norvalix.boundary.";
    for (int index = 0; index < 24; ++index) boundary_.push_back(hex[hexDigit(device)]);
}

void MultipartFormData::append(std::string name, Bytes bytes) {
    parts_.push_back(Part{std::move(name), {}, {}, std::move(bytes)});
}

void MultipartFormData::append(std::string name, std::string fileName, std::string contentType, Bytes bytes) {
    parts_.push_back(Part{std::move(name), std::move(fileName), std::move(contentType), std::move(bytes)});
}

std::string MultipartFormData::contentType() const { return "multipart/form-data; boundary=" + boundary_; }

std::string MultipartFormData::partHeader(const Part& part, bool first) const {
    // The line break before a boundary belongs to the delimiter, not to the previous part's
    // content, so the first part has none.
    std::string header = first ? "" : "\r\n";
    header += "--" + boundary_ + "\r\n";
    header += "Content-Disposition: form-data; name=\"" + quotedParameter(part.name) + "\"";
    if (!part.fileName.empty()) header += "; filename=\"" + quotedParameter(part.fileName) + "\"";
    header += "\r\n";
    if (!part.contentType.empty()) header += "Content-Type: " + withoutLineBreaks(part.contentType) + "\r\n";
    // This blank line ends the part's header; the content bytes follow directly.
    header += "\r\n";
    return header;
}

std::string MultipartFormData::closingLine() const {
    // With no parts there is no content to separate, so the leading line break is dropped here
    // too.
    return (parts_.empty() ? "--" : "\r\n--") + boundary_ + "--\r\n";
}

std::uint64_t MultipartFormData::contentLength() const {
    std::uint64_t length = 0;
    for (std::size_t index = 0; index < parts_.size(); ++index) {
        // Counts the real header text, so escaping is included. One field "a" of 5 bytes, with the
        // 42-character boundary, gives 90 + 5, and the closing line adds 50: 145 in total.
        length += partHeader(parts_[index], index == 0).size() + parts_[index].bytes.size();
    }
    return length + closingLine().size();
}

std::string MultipartFormData::encoded() const {
    std::string body;
    body.reserve(static_cast<std::size_t>(contentLength()));
    for (std::size_t index = 0; index < parts_.size(); ++index) {
        body += partHeader(parts_[index], index == 0);
        body.append(parts_[index].bytes.begin(), parts_[index].bytes.end());
    }
    body += closingLine();
    return body;
}

// Writes the same bytes as encoded() without joining the parts in memory. It stops at the first
// failure, leaving a partial body behind, and does not close the descriptor.
bool MultipartFormData::writeTo(int descriptor) const {
    for (std::size_t index = 0; index < parts_.size(); ++index) {
        const std::string header = partHeader(parts_[index], index == 0);
        const Bytes& bytes = parts_[index].bytes;
        if (!writeAll(descriptor, header.data(), header.size())) return false;
        if (!writeAll(descriptor, reinterpret_cast<const char*>(bytes.data()), bytes.size())) return false;
    }
    const std::string closing = closingLine();
    return writeAll(descriptor, closing.data(), closing.size());
}

}  // namespace platform
