/*
 * Finds and reads the app folder. holding walks three levels up from a program's path and accepts
 * that folder only when its name ends in the extension and Info.json is a regular file in it;
 * running applies this to /proc/self/exe. read loads Info.json, capped in size, and hands its text
 * to readInfo. versionOf and daemonVersionOf take the bundle's facts when given a bundle, and the
 * built value otherwise.
 */
#include "settings-update/app_bundle.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include <nlohmann/json.hpp>

namespace fs = std::filesystem;

namespace {

// Far more than any real Info.json; past it the file is not read.
constexpr std::uintmax_t maxInfo = 1u << 20;

}  // namespace

std::optional<std::string> AppBundle::holding(const std::string& program) {
  // For /x/Bramblecot.app/Contents/MacOS/Bramblecot, the three parent_path steps give
  // /x/Bramblecot.app.
  const fs::path bundle = fs::path(program).parent_path().parent_path().parent_path();
  const std::string name = bundle.filename().string();
  // The size test turns down a folder named just ".app", whose name is all extension.
  if (name.size() <= std::string_view(extension).size() || !name.ends_with(extension)) return std::nullopt;
  std::error_code error;
  if (!fs::is_regular_file(bundle / infoPath, error)) return std::nullopt;
  return bundle.string();
}

std::optional<std::string> AppBundle::running() {
  std::error_code error;
  // When the link cannot be read, the process counts as running outside any bundle.
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  return holding(self.string());
}

std::optional<AppBundle::Info> AppBundle::read(const std::string& bundle) {
  const fs::path path = fs::path(bundle) / infoPath;
  std::error_code error;
  // A failed file_size returns (uintmax_t)-1, which is past maxInfo, and it also sets error, so
  // either test refuses it before anything is read.
  if (!fs::is_regular_file(path, error) || fs::file_size(path, error) > maxInfo || error) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return readInfo(text);
}

std::optional<AppBundle::Info> AppBundle::readInfo(std::string_view text) {
  // With exceptions off, bad text gives a discarded value instead of throwing.
  const auto json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  Info info;
  // Each key is judged on its own, so text "{}" still gives an Info whose fields are all none.
  const auto textOf = [&json](const char* key) -> std::optional<std::string> {
    const auto found = json.find(key);
    if (found == json.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
  };
  info.identifier = textOf(identifierKey);
  info.version = textOf(versionKey);
  info.daemonVersion = textOf(daemonVersionKey);
  return info;
}

std::optional<std::string> AppBundle::daemonVersionOf(const std::optional<std::string>& bundle,
                                                      const std::string& built) {
  std::optional<std::string> version = built;
  if (bundle) {
    const auto info = read(*bundle);
    // With a bundle, `built` is dropped: an unreadable Info.json or a missing key gives none, not
    // `built`.
    version = info ? info->daemonVersion : std::nullopt;
  }
  // An empty version from either source counts as none; with no bundle and `built` "", the result
  // is none.
  if (version && version->empty()) return std::nullopt;
  return version;
}

std::string AppBundle::versionOf(const std::optional<std::string>& bundle, const std::string& built) {
  if (!bundle) return built;
  const auto info = read(*bundle);
  // An unreadable Info.json and a missing version both show as "?", never as `built`.
  return info && info->version ? *info->version : "?";
}
