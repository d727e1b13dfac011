#pragma once
// Where the process keeps its files, and the few file operations the system needs.
// The data folder is $NORVALIX_HOME when set, else $XDG_DATA_HOME/norvalix, else
// ~/.local/share/norvalix; tests point it at a temporary folder. Any thread.
#include <cstdint>
#include <filesystem>
#include <optional>

namespace platform {

// The folder that holds the user defaults, the secure store and the documents folder.
std::filesystem::path dataFolder();
// Replaces the data folder for the rest of the process (tests use a temporary folder); an empty
// path goes back to the environment's rule.
void setDataFolder(std::filesystem::path folder);

// "<data folder>/Documents", created when missing.
std::filesystem::path documentsFolder();

// The size in bytes of a regular file; nothing when it does not exist or cannot be read.
std::optional<std::uint64_t> fileSize(const std::filesystem::path& path);
// Creates `folder` and its parents; true when it exists afterwards.
bool createFolder(const std::filesystem::path& folder);

}  // namespace platform
