#pragma once
// The app folder's signature. Contents/_CodeSignature/files lists every
// entry of the bundle but that folder, one line each, sorted by path bytes:
//
//   dir  <TAB> - <TAB> 0      <TAB> -        <TAB> path
//   file <TAB> x|- <TAB> size <TAB> sha256   <TAB> path
//   link <TAB> - <TAB> 0      <TAB> target   <TAB> path
//
// (x: the owner may run it; sha256 in lower-case hex). Contents/_CodeSignature/
// signature holds two lines of lower-case hex: the publisher's Ed25519
// public key, then its signature over the exact bytes of `files`. The team
// is the lower-case hex SHA-256 of that key.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

class BundleSignature {
 public:
  static constexpr const char* filesName = "files";
  static constexpr const char* signatureName = "signature";

  using Key = std::array<std::uint8_t, 32>;
  using Signed = std::array<std::uint8_t, 64>;

  // The listing of the bundle at `bundle` as it stands. Fails (with words)
  // on an entry that is not a folder, a file or a link, a name holding a
  // control character, a link that is absolute or leads outside the
  // bundle, anything in the signature's folder but its two files, or
  // anything that cannot be read.
  static std::expected<std::string, std::string> list(const std::string& bundle);

  // Whether a link at `at` (a path relative to the bundle) whose text is
  // `target` stays inside the bundle when followed: relative, and never
  // climbing above the bundle's top.
  static bool staysInside(const std::string& at, const std::string& target);

  // The key and signature stored in the bundle, with the exact bytes of
  // `files`; none when either file is missing, too large or malformed.
  struct Stored {
    Key key{};
    Signed signature{};
    std::string files;
  };
  static std::optional<Stored> read(const std::string& bundle);
  // The same from the two files' texts: `files` as it is, `stored` the
  // signature file's two lines of hex.
  static std::optional<Stored> parse(std::string files, std::string_view stored);

  // Whether `signature` is the Ed25519 signature of `message` under `key`.
  static bool verifies(const Key& key, const Signed& signature, std::string_view message);

  // The team of a key: its SHA-256 in lower-case hex.
  static std::string team(const Key& key);
  // Whether `team` has the form of one: 64 lower-case hex digits.
  static bool formed(std::string_view team);
  // The team of the bundle's stored key, or none.
  static std::optional<std::string> teamOf(const std::string& bundle);

  // Lists the bundle and writes both files with the Ed25519 private key in
  // PEM form at `privateKey`; words when it cannot.
  static std::optional<std::string> sign(const std::string& bundle, const std::string& privateKey);
  // The team of the Ed25519 private key in PEM form at `privateKey`, or none.
  static std::optional<std::string> keyTeam(const std::string& privateKey);
  // Writes a fresh Ed25519 private key in PEM form (mode 0600) to `path`.
  static std::optional<std::string> makeKey(const std::string& path);

  // Lower-case hex of `bytes`.
  static std::string hex(std::string_view bytes);
  // SHA-256 of `bytes` in lower-case hex.
  static std::string sha256(std::string_view bytes);
};
