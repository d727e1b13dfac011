#pragma once
// Where the process keeps its files, and the few file operations the system needs.
// The data folder is $NORVALIX_HOME when set, else $XDG_DATA_HOME/norvalix, else
// ~/.local/share/norvalix; tests point it at a temporary folder. The data folder and its
// Documents folder are private to the user (0700), and every file the process writes is 0600:
// modes are only ever narrowed, so a folder or file its owner made tighter stays so. Any thread.
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The folder that holds the user defaults, the secure store and the documents folder.
std::filesystem::path dataFolder();
// Replaces the data folder for the rest of the process (tests use a temporary folder); an empty
// path goes back to the environment's rule.
void setDataFolder(std::filesystem::path folder);

// "<data folder>/Documents", created when missing; both folders are made private.
std::filesystem::path documentsFolder();

// Whether `inner` is `outer` or lies under it, element by element (no "a/bc" under "a/b"); both
// absolute and normalised the same way.
bool isWithinFolder(const std::filesystem::path& inner, const std::filesystem::path& outer);
// The size in bytes of a regular file; nothing when it does not exist or cannot be read.
std::optional<std::uint64_t> fileSize(const std::filesystem::path& path);
// Creates `folder` and its parents; true when it exists afterwards.
bool createFolder(const std::filesystem::path& folder);
// Creates `folder` and its missing parents with mode 0700 (the umask can only narrow it), so it is
// never open to others, not even for a moment; an existing `folder` loses its group's and others'
// bits and keeps its owner's. False, with the reason in `failure`, when it cannot be made so.
bool createPrivateFolder(const std::filesystem::path& folder, std::string* failure = nullptr);
// Takes the group's and others' bits from an existing regular file (following a symbolic link);
// false only when that fails.
bool makeFilePrivate(const std::filesystem::path& file);
// A name beside `file` for setting a damaged file aside: "<file>.<tag>-<UTC time>", with "-2",
// "-3" ... added while that name, or that name followed by one of `sideSuffixes`, is taken. The
// time sorts in order and is valid in every file system ("20240131T235959Z").
std::filesystem::path freeSetAsidePath(const std::filesystem::path& file, std::string_view tag,
                                       std::initializer_list<std::string_view> sideSuffixes = {});
// Writes `bytes` to `file` (replacing its content) as a file of mode 0600, or of its owner's
// tighter mode when it exists; a symbolic link at `file` is not followed. True when all is written.
bool writePrivateFile(const std::filesystem::path& file, std::string_view bytes);

}  // namespace platform
