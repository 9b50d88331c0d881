#pragma once
// The state file under --state DIR: written whole to a temporary file that
// is then renamed over the old one, so a crash leaves the old or the new
// state, never half of one.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace harness {

std::expected<void, std::string> writeAtomically(const std::filesystem::path& path, const std::string& text);
// The file's text, none when it does not exist, or why it cannot be read.
std::expected<std::optional<std::string>, std::string> readIfPresent(const std::filesystem::path& path);

}  // namespace harness
