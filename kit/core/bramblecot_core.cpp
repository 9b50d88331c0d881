// The C entry points: checks of pointers, UTF-8 and capacity, then the
// account module. Results are computed into local storage first, so a
// failure writes nothing; local copies of secrets wipe themselves.

#include "bramblecot_core.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "core/account.hpp"
#include "core/qr.hpp"
#include "unicode/unicode.hpp"

namespace {

// Copies the caller's key into wiped local storage, so nothing is read
// from the caller's buffer while it might change.
account::Key keyCopy(const std::uint8_t* key) {
  account::Key copy;
  // Reads exactly keySize bytes, so the caller's buffer must hold that many.
  std::memcpy(copy.data(), key, account::keySize);
  return copy;
}

void write(const account::Account& result, char* id_out, std::uint8_t* key_out) {
  // Copies exactly idLength and keySize bytes with no terminator; callers check the id's size
  // before calling.
  std::memcpy(id_out, result.id.data(), account::idLength);
  std::memcpy(key_out, result.key.data(), account::keySize);
}

}  // namespace

extern "C" int32_t bramblecot_account(const char* phrase, char* id_out, uint8_t* key_out) {
  // 2 means unusable arguments (a null pointer, or text that is not UTF-8), 1 means the phrase
  // gives no account, and 0 means success; the outputs are written only on 0.
  if (!phrase || !id_out || !key_out) return 2;
  // phrase must be NUL-terminated, since the view stops at the first zero byte.
  const std::string_view text(phrase);
  if (!unicode::valid(text)) return 2;
  std::optional<account::Key> key = account::key_from(text);
  if (!key) return 1;
  std::optional<std::string> id = account::id_from(key->bytes);
  // This size check guards write(), which copies exactly idLength bytes.
  if (!id || id->size() != account::idLength) return 1;
  write(account::Account{std::move(*id), *key}, id_out, key_out);
  return 0;
}

extern "C" int32_t bramblecot_account_from_link(const char* link, char* id_out, uint8_t* key_out) {
  if (!link || !id_out || !key_out) return 2;
  const std::string_view text(link);
  if (!unicode::valid(text)) return 2;
  std::optional<account::Account> result = account::account_from_link(text);
  if (!result || result->id.size() != account::idLength) return 1;
  write(*result, id_out, key_out);
  return 0;
}

extern "C" intptr_t bramblecot_account_link(const uint8_t* key, char* buffer, size_t capacity) {
  // A buffer smaller than a full link is refused before any work is done. -2 is for bad arguments,
  // -1 for an invalid key, and otherwise the byte count is returned, with no terminator written.
  if (!key || !buffer || capacity < account::linkLength) return -2;
  const account::Key copy = keyCopy(key);
  std::optional<SecretText> link = account::account_link_from(copy.bytes);
  if (!link) return -1;
  const std::string& text = link->text();
  if (text.size() > capacity) return -2;
  std::memcpy(buffer, text.data(), text.size());
  return static_cast<intptr_t>(text.size());
}

extern "C" int32_t bramblecot_code_modules(const char* text, uint8_t* buffer, size_t capacity) {
  if (!text || !buffer) return -2;
  const std::string_view view(text);
  if (!unicode::valid(view)) return -2;
  std::optional<qr::Matrix> matrix = qr::matrix(view);
  if (!matrix) return -1;
  // On success the matrix side is returned; capacity must cover every module byte, or nothing is
  // copied.
  if (matrix->modules.size() > capacity) return -2;
  std::memcpy(buffer, matrix->modules.data(), matrix->modules.size());
  return matrix->side;
}

extern "C" intptr_t bramblecot_mint_phrase(char* buffer, size_t capacity) {
  // Capacity is checked only after minting; a short buffer returns -2, and the phrase is dropped
  // without being copied.
  if (!buffer) return -2;
  std::optional<SecretText> phrase = account::mint_phrase();
  if (!phrase) return -1;
  const std::string& text = phrase->text();
  if (text.size() > capacity) return -2;
  std::memcpy(buffer, text.data(), text.size());
  return static_cast<intptr_t>(text.size());
}

extern "C" intptr_t bramblecot_sign_challenge(const uint8_t* key, const char* challenge, char* buffer,
                                              size_t capacity) {
  // Capacity must hold all 130 hex digits; they are written without a terminator.
  if (!key || !challenge || !buffer || capacity < account::signatureLength) return -2;
  const std::string_view text(challenge);
  if (!unicode::valid(text)) return -2;
  const account::Key copy = keyCopy(key);
  std::optional<std::string> signature = account::sign_challenge(copy.bytes, text);
  if (!signature || signature->size() != account::signatureLength) return -1;
  std::memcpy(buffer, signature->data(), signature->size());
  return static_cast<intptr_t>(signature->size());
}

extern "C" int32_t bramblecot_two_to_ask(int32_t previous_a, int32_t previous_b, uint8_t* out) {
  if (!out) return 2;
  std::optional<account::Pair> previous;
  // A negative value in either slot means no previous pair; other out-of-range pairs are dropped
  // later by pair_for_draw.
  if (previous_a >= 0 && previous_b >= 0) previous = account::Pair{previous_a, previous_b};
  std::optional<account::Pair> pair = account::two_to_ask(previous);
  if (!pair) return 1;
  // Both members lie in 0 to 11, so narrowing them to bytes keeps their values.
  out[0] = static_cast<uint8_t>(pair->first);
  out[1] = static_cast<uint8_t>(pair->second);
  return 0;
}
