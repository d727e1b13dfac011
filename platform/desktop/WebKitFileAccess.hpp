#pragma once
// What a file page may read: the WebKit engine lets a page load files under one folder and
// nothing outside it. The main file is checked here before it is loaded, by the path its URL
// names as the file loader decodes it (web::localPathOfFileURL); every other load (an image, a
// script, a navigation) is held to the same folder by a content-filter rule list that blocks file
// URLs except under the folder's URL, and, since the rules read a URL's text and the loader its
// decoded path, every file URL with an escape that could make the two differ. Pure functions;
// any thread.
#include <optional>
#include <string>

namespace platform::desktop::fileaccess {

// Why a main file cannot be loaded.
enum class FileRefusal {
    notAFileURL,    // one of the URLs is not a local file URL
    outsideFolder,  // the file is not under the read-access folder
    missing,        // the file does not exist (or is not a regular file)
};

// A file page and what its loads are held to.
struct FileGrant {
    std::string fileURL;      // the file to load, as a normalised file URL
    // The folder's file URL, ending in "/" (everything under it); or, when the read-access URL
    // names the file itself, the file's URL (that file alone).
    std::string readableURL;
};

// Checks that `fileURL` names an existing regular file under `readAccessURL` (a folder, or the
// file itself, which then is all the page may read). The check holds both for the paths as written (".." resolved) and with symbolic
// links resolved. Nothing but the refusal when it fails.
struct FileCheck {
    std::optional<FileGrant> grant;
    FileRefusal refusal = FileRefusal::missing;
};
FileCheck checkFileLoad(const std::string& fileURL, const std::string& readAccessURL);

// The folder (file URL ending in "/") that a page loaded from text with base URL `baseURL` may
// read: the base itself when it names a folder (ends in "/" or is one), else the folder holding
// it. Empty when the base is not a local file URL, or when that folder is the file system's root
// (which would be every file of the user).
std::string folderURLOfBase(const std::string& baseURL);

// What a file page loaded by its URL alone (a request, with no read access named) may read: the
// folder holding it and everything under it, as a folder URL ending in "/". The file itself when
// it lies in the file system's root, and `fileURL` unchanged when it is not a local file URL
// (checkFileLoad then refuses it).
std::string readAccessURLOfRequest(const std::string& fileURL);

// `text` as a literal in a content-filter regular expression.
std::string escapeForURLFilter(const std::string& text);

// The content-filter rule list (JSON text) that blocks every file URL except `readableURL`: the
// URLs under it when it ends in "/", else that URL alone. An empty one blocks every file URL.
// A file URL holding an escaped "/" or "." ("%2f", "%2e", in either case), an escaped NUL or a
// "%" that starts no escape is blocked wherever it points.
std::string fileRules(const std::string& readableURL);

}  // namespace platform::desktop::fileaccess
