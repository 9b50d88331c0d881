#pragma once
// The state file under --state DIR: written whole to a temporary file that
// is then renamed over the old one, so a crash leaves the old or the new
// state, never half of one.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace harness {

// The file is always made afresh with mode 0600, whatever lies at the
// temporary path (PATH.tmp) from an earlier run.
std::expected<void, std::string> writeAtomically(const std::filesystem::path& path, const std::string& text);
// Makes the directory (and missing parents) with mode 0700 when it is
// missing; leaves the mode of one that exists as it is. Refuses a symbolic
// link, something that is not a directory, and a directory that someone
// else owns or that group or others can write.
std::expected<void, std::string> prepareStateDirectory(const std::filesystem::path& directory);
// The file's text, none when it does not exist, or why it cannot be read.
std::expected<std::optional<std::string>, std::string> readIfPresent(const std::filesystem::path& path);

}  // namespace harness
