#pragma once
// Holders for key material, seeds and phrases that wipe their bytes with
// OPENSSL_cleanse when they go away, so no copy outlives its use.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <openssl/crypto.h>

template <std::size_t N>
struct SecretBytes {
  std::array<std::uint8_t, N> bytes{};

  SecretBytes() = default;
  SecretBytes(const SecretBytes&) = default;
  SecretBytes& operator=(const SecretBytes&) = default;
  ~SecretBytes() { OPENSSL_cleanse(bytes.data(), bytes.size()); }

  std::uint8_t* data() { return bytes.data(); }
  const std::uint8_t* data() const { return bytes.data(); }
  static constexpr std::size_t size() { return N; }
};

// A text whose whole buffer, not only its current contents, is wiped.
// Moving copies and wipes the source, since a moved-from short string keeps
// its characters in place.
class SecretText {
 public:
  SecretText() = default;
  explicit SecretText(std::size_t reserve) { text_.reserve(reserve); }
  SecretText(const SecretText& other) : text_(other.text_) {}
  SecretText(SecretText&& other) : text_(other.text_) { other.wipe(); }
  SecretText& operator=(const SecretText& other) {
    if (this != &other) {
      wipe();
      text_.reserve(other.text_.size());
      text_ = other.text_;
    }
    return *this;
  }
  SecretText& operator=(SecretText&& other) {
    if (this != &other) {
      *this = static_cast<const SecretText&>(other);
      other.wipe();
    }
    return *this;
  }
  ~SecretText() { wipe(); }

  // Appending never reallocates within the reserved room; callers reserve
  // what they need up front so the old buffer is never left unwiped.
  std::string& text() { return text_; }
  const std::string& text() const { return text_; }
  std::string_view view() const { return text_; }

  void wipe() {
    text_.resize(text_.capacity());
    OPENSSL_cleanse(text_.data(), text_.size());
    text_.clear();
  }

 private:
  std::string text_;
};
