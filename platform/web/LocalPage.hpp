#pragma once
// The files of a web view's local page: the folder (or the one file) that the view's own load of
// a local file granted its page, and whether a URL names one of them. A web view showing a local
// page keeps every navigation among these files (WebViewBase.hpp).
//
// A file URL is read as the engine's file loader reads it: parsed by the browser's rules (so "."
// and ".." segments, also written "%2e", are resolved and "\" is "/"), then each path segment
// percent-decoded, where an escaped "/" ("%2f", "%2F") becomes a separator, and the decoded path's
// ".." resolved again. A URL whose path cannot be decoded (a malformed escape such as "%zz" or a
// "%" at the end, an escaped NUL, bytes that are no UTF-8) names no file; a double escape
// ("%252f") is decoded once, to the three characters "%2f" of a name. A file is among the page's
// both by that path and with symbolic links resolved.
//
// Plain values; any thread (the file system is read for folders and symbolic links).
//
//   auto files = platform::web::LocalPageFiles::ofFileLoad(pageURL, folderURL);
//   if (files && !files->holds(navigationURL)) { ... refuse it ... }
#include <filesystem>
#include <optional>
#include <string_view>

namespace platform::web {

// The absolute local path that a file URL names, read as above; nothing for a URL of another
// scheme, a file URL of another host than this one, or one whose path cannot be decoded.
std::optional<std::filesystem::path> localPathOfFileURL(std::string_view url);

class LocalPageFiles {
public:
    // What a load of the file `fileURL` with read access `readAccessURL` grants: that folder (a URL
    // ending in "/", or an existing folder), or else the file alone. Nothing when either is no
    // local file URL.
    static std::optional<LocalPageFiles> ofFileLoad(std::string_view fileURL, std::string_view readAccessURL);
    // What a load of the file URL `url` by its request grants: the folder holding it (the file
    // alone when that is the root). Nothing for a URL that is no local file URL.
    static std::optional<LocalPageFiles> ofRequest(std::string_view url);
    // What an HTML text with the file base URL `baseURL` grants: the base when it names a folder
    // (ends in "/" or is one), else the folder holding it (the base alone when that is the root).
    // Nothing for a base that is no local file URL.
    static std::optional<LocalPageFiles> ofBase(std::string_view baseURL);

    // Whether `url` is a file URL of one of these files.
    bool holds(std::string_view url) const;

private:
    LocalPageFiles(std::filesystem::path path, bool folder);

    std::filesystem::path path_;      // lexically normal
    std::filesystem::path realPath_;  // with symbolic links resolved
    bool folder_ = true;
};

}  // namespace platform::web
