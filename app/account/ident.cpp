/*
 * Reads, writes and reshapes the text of a tunnel config whose sections are headed [Interface] and
 * [Peer], where an id and a name live in "# key = value" comment lines. `lines` splits text at
 * every Unicode line break and underlies each reader here. `writtenKey` puts a key line right
 * after the interface header and the data comments that follow it. `carried` cuts a config down to
 * the lines worth passing on. `scannedConfig` and `link` chain these steps: carry the text, make
 * sure it has an id (one can be derived from the keys), then parse it or seal it into an import
 * link.
 */
#include "account/ident.hpp"

#include <array>

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include "bramblecot_core.h"
#include "config/text_lines.hpp"
#include "core/labels.hpp"
#include "core/secret.hpp"
#include "seal/crockford.hpp"
#include "seal/import_link.hpp"
#include "seal/seal.hpp"

namespace Ident {

namespace {

using config_text::equalIgnoringCase;

std::string_view trim(std::string_view text) { return config_text::trimSpaces(text); }
// Tabs, space separators and the line breaks above are exactly the
// characters with the White_Space property.
std::string_view trimFully(std::string_view text) { return config_text::trimWhiteSpace(text); }

// The width of the line break that starts at `at`, or 0.
std::size_t breakAt(std::string_view text, std::size_t at) {
  // Each byte from LF to CR is a break of its own, so "\r\n" is two breaks with an empty line
  // between them.
  const auto byte = static_cast<unsigned char>(text[at]);
  if (byte >= 0x0A && byte <= 0x0D) return 1;
  const std::string_view rest = text.substr(at);
  // NEL, then LINE and PARAGRAPH SEPARATOR, matched by their UTF-8 bytes.
  if (rest.starts_with("\xC2\x85")) return 2;
  if (rest.starts_with("\xE2\x80\xA8") || rest.starts_with("\xE2\x80\xA9")) return 3;
  return 0;
}

// "# key = value": the key and value, each trimmed.
struct KeyLine {
  std::string_view key;
  std::string_view value;
};

// The key runs from just after the "#" up to the first "=", so "#  id = AB=C " gives key "id" and
// value "AB=C".
std::optional<KeyLine> keyLine(std::string_view line) {
  const std::string_view trimmed = trim(line);
  if (!trimmed.starts_with('#')) return std::nullopt;
  const std::size_t equals = trimmed.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  return KeyLine{trim(trimmed.substr(1, equals - 1)), trim(trimmed.substr(equals + 1))};
}

bool isDataComment(std::string_view line) {
  const auto found = keyLine(line);
  return found && TunnelConfig::isDataKey(found->key);
}

// What stands before the line's first "#", trimmed.
std::string_view code(std::string_view line) { return trim(line.substr(0, line.find('#'))); }

std::string writtenKey(std::string_view text, std::string_view key, std::string_view value) {
  const std::string_view clean = trimFully(value);
  // A break left inside would come back as lines of their own.
  if (clean.empty() || config_text::holdsLineBreak(clean)) return std::string(text);
  std::string keyed = "# ";
  keyed.append(key).append(" = ").append(clean).push_back('\n');

  // Every line for this key is dropped, in any case. The new line goes before the first line after
  // the interface header that is not a data comment. So the data comments right under the header
  // stay there, and the new key follows them.
  std::string out;
  bool inInterface = false;
  bool placed = false;
  // Each line is written back with "\n", so breaks become "\n", and text that ends in a break
  // gains an empty last line.
  for (const std::string_view line : lines(text)) {
    if (const auto found = keyLine(line); found && equalIgnoringCase(found->key, key)) continue;
    if (inInterface && !placed && !isDataComment(line)) {
      out += keyed;
      placed = true;
    }
    out.append(line).push_back('\n');
    // The header in every spelling the reader accepts, so whatever reads as
    // a config can be given an id.
    if (!placed && config_text::isInterfaceHeader(line)) inInterface = true;
  }
  if (placed) return out;
  // The header or its data comments were the last lines, so the key goes at the end. With no
  // interface header at all, the text comes back unchanged.
  if (inInterface) return out + keyed;
  return std::string(text);
}

// Standard base64, strictly: the 64 symbols, "=" only as the last one or
// two characters, and a length that is a multiple of 4.
std::optional<std::vector<std::uint8_t>> base64(std::string_view text) {
  // Empty text passes and gives no bytes. Padding counts at most two "=" from the end, so a third
  // "=" fails as a symbol.
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  std::vector<std::uint8_t> out;
  std::uint32_t bits = 0;
  int held = 0;
  // Six bits go in per symbol, and a byte comes out whenever eight are held. "AA==" gives 12 bits:
  // one byte, with the last 4 bits dropped.
  for (std::size_t i = 0; i < text.size() - padding; ++i) {
    const char c = text[i];
    std::uint32_t value;
    if (c >= 'A' && c <= 'Z') value = std::uint32_t(c - 'A');
    else if (c >= 'a' && c <= 'z') value = std::uint32_t(c - 'a' + 26);
    else if (c >= '0' && c <= '9') value = std::uint32_t(c - '0' + 52);
    else if (c == '+') value = 62;
    else if (c == '/') value = 63;
    else return std::nullopt;
    bits = (bits << 6) | value;
    held += 6;
    if (held >= 8) {
      held -= 8;
      out.push_back(std::uint8_t(bits >> held));
      bits &= (1u << held) - 1;
    }
  }
  return out;
}

// The X25519 public key of a raw private key.
std::optional<std::array<std::uint8_t, 32>> publicKeyOf(const std::vector<std::uint8_t>& privateKey) {
  if (privateKey.size() != 32) return std::nullopt;
  // OpenSSL derives the public key from the raw X25519 private key. A length other than 32 has
  // already been turned away.
  EVP_PKEY* key = EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, privateKey.data(), privateKey.size());
  if (!key) return std::nullopt;
  std::array<std::uint8_t, 32> out{};
  std::size_t length = out.size();
  const bool made = EVP_PKEY_get_raw_public_key(key, out.data(), &length) == 1 && length == out.size();
  EVP_PKEY_free(key);
  if (!made) return std::nullopt;
  return out;
}

}  // namespace

// The views point into `text`, which withoutHooks relies on. A last piece is always pushed, so ""
// gives one empty line and "a\n" gives "a" and "".
std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (std::size_t at = 0; at < text.size();) {
    if (const std::size_t width = breakAt(text, at)) {
      out.push_back(text.substr(start, at - start));
      at += width;
      start = at;
    } else {
      ++at;
    }
  }
  out.push_back(text.substr(start));
  return out;
}

bool isHookKey(std::string_view key) {
  for (const std::string_view hook : {"PreUp", "PostUp", "PreDown", "PostDown"})
    if (equalIgnoringCase(key, hook)) return true;
  return false;
}

// Returns none when OpenSSL's random generator fails, so no id is made from unfilled bytes.
std::optional<std::string> mint() {
  SecretBytes<idBytes> bytes;
  if (RAND_bytes(bytes.data(), int(bytes.size())) != 1) return std::nullopt;
  return Crockford::encode(bytes.bytes);
}

// The first id line with a value wins. An id line with an empty value is passed over.
std::optional<std::string> read(std::string_view text) {
  for (const std::string_view line : lines(text)) {
    const auto found = keyLine(line);
    if (found && equalIgnoringCase(found->key, idKey) && !found->value.empty()) return std::string(found->value);
  }
  return std::nullopt;
}

std::string written(std::string_view text, std::string_view id) { return writtenKey(text, idKey, id); }

std::string named(std::string_view text, std::string_view name) { return writtenKey(text, nameKey, name); }

// Keeps data comments, each section header with a blank line before it (but not before the first),
// and settings with their trailing comments and hook lines removed. Empty lines and all other
// comments are dropped, except the first non-empty free comment inside any [Peer] section.
std::string carried(std::string_view text) {
  std::string out;
  bool inPeer = false;
  // Taken once across every [Peer] section.
  bool freeCommentTaken = false;
  for (const std::string_view line : lines(text)) {
    const std::string_view trimmed = trim(line);
    if (trimmed.starts_with('#')) {
      bool keep = isDataComment(trimmed);
      // The flag is never reset at a new section, so only one free comment survives in the whole
      // config.
      if (!keep && inPeer && !freeCommentTaken && !trimFully(trimmed.substr(1)).empty()) {
        keep = true;
        freeCommentTaken = true;
      }
      if (keep) out.append(trimFully(line)).push_back('\n');
      continue;
    }
    const std::string_view kept = code(line);
    if (kept.empty()) continue;
    if (const std::size_t equals = kept.find('=');
        equals != std::string_view::npos && isHookKey(trim(kept.substr(0, equals))))
      continue;
    if (const auto name = config_text::headerName(kept)) {
      inPeer = equalIgnoringCase(*name, "peer");
      if (!out.empty()) out.push_back('\n');
    }
    out.append(kept).push_back('\n');
  }
  return out;
}

namespace {

bool isHookLine(std::string_view line) {
  const std::string_view kept = code(line);
  const std::size_t equals = kept.find('=');
  return equals != std::string_view::npos && isHookKey(trim(kept.substr(0, equals)));
}

}  // namespace

// Unlike carried, this keeps every other line byte for byte, with its own break. It returns none
// when no hook line was found, so a caller can tell "nothing to remove" from a result.
std::optional<std::string> withoutHooks(std::string_view text) {
  const std::vector<std::string_view> all = lines(text);
  std::string out;
  bool left = false;
  for (std::size_t i = 0; i < all.size(); ++i) {
    // A line runs from its start to the next line's start, its break with it.
    const std::size_t start = static_cast<std::size_t>(all[i].data() - text.data());
    // The last line has no next line, so it runs to the end of the text.
    const std::size_t next = i + 1 < all.size() ? static_cast<std::size_t>(all[i + 1].data() - text.data())
                                                : text.size();
    if (isHookLine(all[i])) {
      left = true;
      continue;
    }
    out.append(text.substr(start, next - start));
  }
  if (!left) return std::nullopt;
  return out;
}

// The id is the SHA-256 of the identity label, the interface's public key and a peer's public key,
// cut to idBytes and Crockford-encoded. It is none unless both keys are present.
std::optional<std::string> derived(std::string_view text) {
  std::string section;
  std::optional<std::array<std::uint8_t, 32>> local;
  std::optional<std::vector<std::uint8_t>> peer;
  for (const std::string_view line : lines(text)) {
    const std::string_view setting = code(line);
    if (const auto name = config_text::headerName(setting)) {
      section = config_text::lowered(*name);
      continue;
    }
    const std::size_t equals = setting.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string key = config_text::lowered(trim(setting.substr(0, equals)));
    const std::string_view value = trim(setting.substr(equals + 1));
    // Only the first private key that decodes is used. If it does not give a public key, `local`
    // stays empty and a later one is tried.
    if (section == "interface" && key == "privatekey" && !local) {
      if (auto bytes = base64(value)) {
        local = publicKeyOf(*bytes);
        // The decoded private key is wiped as soon as its public key is made.
        OPENSSL_cleanse(bytes->data(), bytes->size());
      }
    } else if (section == "peer" && key == "publickey" && !peer) {
      // Only the first peer key that decodes to exactly 32 bytes is used.
      if (auto bytes = base64(value); bytes && bytes->size() == 32) peer = std::move(bytes);
    }
  }
  if (!local || !peer) return std::nullopt;
  std::array<std::uint8_t, SHA256_DIGEST_LENGTH> digest{};
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  const bool hashed = context && EVP_DigestInit_ex(context, EVP_sha256(), nullptr) == 1 &&
                      EVP_DigestUpdate(context, Labels::tunnelIdentity.data(), Labels::tunnelIdentity.size()) == 1 &&
                      EVP_DigestUpdate(context, local->data(), local->size()) == 1 &&
                      EVP_DigestUpdate(context, peer->data(), peer->size()) == 1 &&
                      EVP_DigestFinal_ex(context, digest.data(), nullptr) == 1;
  EVP_MD_CTX_free(context);
  if (!hashed) return std::nullopt;
  return Crockford::encode(std::span(digest).first(idBytes));
}

std::optional<TunnelConfig> scannedConfig(std::string_view text) {
  // This is a cheap check for an interface header in any case, made before the config is
  // rewritten.
  if (config_text::lowered(text).find("[interface]") == std::string::npos) return std::nullopt;
  std::string config = carried(text);
  // An id already in the text is kept, and one is derived only when the text has none. The config
  // is read after the id is in place.
  if (!read(config)) {
    const auto id = derived(config);
    if (!id) return std::nullopt;
    config = written(config, *id);
  }
  auto parsed = TunnelConfig::read(config);
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

std::optional<std::string> link(std::span<const std::uint8_t> secret, std::string_view account, std::string_view config,
                                std::string_view name, const TunnelConfig::Policy& policy) {
  // The name is set first, then the policy rewrites the text, and carried trims it last. A text
  // without an id is not sealed.
  const std::string text = carried(policy.written(named(config, name)));
  if (!read(text)) return std::nullopt;
  const auto key = Seal::key(secret);
  if (!key) return std::nullopt;
  const auto sealed = Seal::seal(*key, account, text);
  if (!sealed) return std::nullopt;
  return ImportLink{std::string(account), std::move(*sealed)}.text();
}

}  // namespace Ident

namespace AccountLink {

std::optional<std::string> from(std::span<const std::uint8_t> key) {
  // The library reads exactly 32 bytes, so a shorter key must never reach it.
  if (key.size() != 32) return std::nullopt;
  std::array<char, 256> buffer{};
  const intptr_t written = bramblecot_account_link(key.data(), buffer.data(), buffer.size());
  // A result of zero or below is taken as a failure. A positive result is used as the number of
  // characters the library wrote into the buffer.
  if (written < 1) return std::nullopt;
  return std::string(buffer.data(), std::size_t(written));
}

}  // namespace AccountLink
