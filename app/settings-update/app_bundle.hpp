#pragma once
// The app folder: "Bramblecot.app" anywhere, holding the program at
// Contents/MacOS/Bramblecot, its facts in Contents/Info.json and its
// signature in Contents/_CodeSignature. The folder stays where the user put
// it, its path unchanged by updates.

#include <optional>
#include <string>
#include <string_view>

struct AppBundle {
  static constexpr const char* identifier = "io.quillfern.bramblecot.menubar";
  static constexpr const char* extension = ".app";
  static constexpr const char* infoPath = "Contents/Info.json";
  static constexpr const char* programFolder = "Contents/MacOS";
  static constexpr const char* programName = "Bramblecot";
  static constexpr const char* programPath = "Contents/MacOS/Bramblecot";
  static constexpr const char* signaturePath = "Contents/_CodeSignature";
  static constexpr const char* identifierKey = "CFBundleIdentifier";
  static constexpr const char* versionKey = "CFBundleShortVersionString";
  // The version of the daemon the app was built for.
  static constexpr const char* daemonVersionKey = "BCDaemonVersion";
  // The argument that makes the program exit 0 before it opens anything.
  static constexpr const char* checkRuns = "--check-runs";

  // What Info.json says; a key that is missing or not text is none.
  struct Info {
    std::optional<std::string> identifier;
    std::optional<std::string> version;
    std::optional<std::string> daemonVersion;
  };

  // The bundle that holds `program`: the folder three levels above it, when
  // its name ends in ".app" and it holds Contents/Info.json; none else.
  static std::optional<std::string> holding(const std::string& program);
  // The bundle of this process's own program (/proc/self/exe), or none when
  // it runs outside one (a build tree, a distribution's package).
  static std::optional<std::string> running();
  // The facts of the bundle at `bundle`; none when Info.json cannot be read
  // as a JSON object (missing, too large, not JSON).
  static std::optional<Info> read(const std::string& bundle);
  // The facts in the text of an Info.json; none when it is not a JSON
  // object.
  static std::optional<Info> readInfo(std::string_view text);

  // The app's own version: that of `bundle` when it runs from one ("?"
  // when it carries none), else `built`, the version it was built as. An
  // update swaps the bundle, so the program alone cannot know it.
  static std::string versionOf(const std::optional<std::string>& bundle, const std::string& built);
  // The same for this process.
  static std::string ownVersion(const std::string& built) { return versionOf(running(), built); }
  // The daemon's version the app was built for: that of `bundle` when it
  // runs from one, else `built`; none when it is empty or missing.
  static std::optional<std::string> daemonVersionOf(const std::optional<std::string>& bundle, const std::string& built);
  static std::optional<std::string> ownDaemonVersion(const std::string& built) {
    return daemonVersionOf(running(), built);
  }
};
