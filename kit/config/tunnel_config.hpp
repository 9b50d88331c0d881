#pragma once
// WireGuard tunnel config text: the lenient reader, the small writers of
// policy, identity and key lines, and the strict checker of a config meant
// for the local side. Everything here is a pure function of its arguments.
//
// Text is UTF-8. Bytes that do not decode are carried through as they are;
// they never count as line breaks or as spaces.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TunnelConfig {
  // Why a text did not read as a tunnel config; callers choose the words.
  enum class Failure { notAConfig, noInterface, noPeer, unidentified };

  // Whether a tunnel comes up on its own, and the Wi-Fi names on which it
  // does not. Carried in the text as "# AutoOn = " and "# ExceptOn = " lines.
  struct Policy {
    bool autoOn = false;
    std::vector<std::string> exceptOn;

    static constexpr std::string_view autoOnKey = "AutoOn";
    static constexpr std::string_view exceptOnKey = "ExceptOn";
    static constexpr std::string_view yes = "yes";
    static constexpr std::string_view no = "no";

    bool operator==(const Policy&) const = default;

    // True when the line is a comment key line for AutoOn or ExceptOn.
    static bool declares(std::string_view line);

    // The comment lines that state this policy: the auto-on line, then one
    // line per Wi-Fi name. Names are trimmed of white space; a name that is
    // empty after that, or that still holds a line break, is left out,
    // because it cannot be read back as one line.
    std::vector<std::string> lines() const;

    // The text without its policy lines, joined with LF.
    static std::string stripped(std::string_view text);

    // The text with its policy lines replaced by this policy's lines, set
    // right after the interface header and the identity and name lines that
    // follow it; joined with LF. A text without an interface header comes
    // back unchanged.
    std::string written(std::string_view into) const;
  };

  // Field tests of the strict checker.
  struct Check {
    Check() = delete;

    // An address: 4 bytes (IPv4) or 16 bytes (IPv6), network order.
    struct IP {
      std::vector<std::uint8_t> bytes;
      bool isV4() const { return bytes.size() == 4; }
      bool operator==(const IP&) const = default;
    };

    // Standard base64 with "=" padding, in canonical form, of exactly 32
    // bytes. No spaces or line breaks.
    static bool isKey(std::string_view value);
    // Dotted-decimal IPv4, else standard-form IPv6 without a zone suffix.
    static std::optional<IP> ip(std::string_view text);
    // The host of "host:port" or "[address]:port"; nothing when malformed.
    static std::optional<std::string> endpoint(std::string_view text);
    // Split at ",", pieces trimmed of spaces and tabs, empty pieces dropped.
    static std::vector<std::string> list(std::string_view text);
    // Non-empty and only ASCII letters, digits, "." and "-".
    static bool isDomain(std::string_view text);
    // Addresses no peer can be reached at: unspecified, broadcast, multicast
    // and reserved IPv4; unspecified and multicast IPv6.
    static bool undialable(const IP& ip);
    // True when every dot-separated part is decimal digits or "0x" with hex
    // digits, so an address resolver would read the host as a number.
    static bool readsAsNumber(std::string_view text);
  };

  std::string id;
  std::string text;
  std::vector<std::string> addresses;
  std::vector<std::string> dns;
  std::optional<std::int64_t> mtu;
  std::optional<std::string> endpoint;
  std::vector<std::string> allowedIPs;
  std::optional<std::int64_t> keepalive;
  std::optional<std::string> label;
  std::optional<Policy> policy;

  bool operator==(const TunnelConfig&) const = default;

  // The comment keys for identity, name and policy, in this order.
  static constexpr std::array<std::string_view, 4> dataKeys = {"Id", "Name", "AutoOn", "ExceptOn"};

  // Reads config text leniently: values are taken as written, unknown lines
  // are ignored. Fails only when the text lacks an interface with a private
  // key, a peer with a public key, or an identity line.
  static std::expected<TunnelConfig, Failure> read(std::string_view text);

  // True when an allowed IP is written exactly "0.0.0.0/0" or "::/0".
  bool carriesDefaultRoute() const;

  // True when the key is one of dataKeys, ignoring case.
  static bool isDataKey(std::string_view key);

  // The key of a comment key line ("# key = value"), as written; nothing
  // when the line is no comment, has no "=", or the key is empty.
  static std::optional<std::string> commentKey(std::string_view line);

  // The text with "# Id = <id>" and "PrivateKey = <privateKey>" inserted
  // right after the first interface header (any spelling the reader
  // accepts), joined with LF. Without an interface header, or when the id
  // or the key holds a line break (it would be read back as lines of its
  // own), the text comes back unchanged.
  static std::string issued(std::string_view text, std::string_view id, std::string_view privateKey);

  // The text with "PrivateKey = <privateKey>" inserted right after the
  // first interface header (any spelling the reader accepts), joined with
  // LF. Without an interface header, or when the key holds a line break,
  // the text comes back unchanged.
  static std::string keyed(std::string_view text, std::string_view privateKey);

  // The first problem of a config meant for the local side, as one line of
  // text, or nothing when the text is acceptable.
  static std::optional<std::string> writable(std::string_view text);
};
