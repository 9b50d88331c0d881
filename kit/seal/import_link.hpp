#pragma once
// The link that carries a sealed config from one device to another:
// "BRAMBLECOT://IMPORT/V2/<account id>/<sealed text>".

#include <array>
#include <optional>
#include <string>
#include <string_view>

struct ImportLink {
  std::string account;  // the account id, 32 Crockford symbols, upper case
  std::string sealed;   // the sealed text, upper case, not yet decoded

  static constexpr std::string_view scheme = "BRAMBLECOT://IMPORT/V2";
  // What a scanned code may carry, in the order they are tried.
  static constexpr std::array<std::string_view, 2> schemes = {"BRAMBLECOT://IMPORT/V2",
                                                              "BRAMBLECOT-HARNESS://IMPORT/V2"};
  static constexpr std::size_t accountLength = 32;

  // Reads a link under `scheme` (upper case, compared exactly) after
  // removing all Unicode white space and upper-casing the text. nullopt for
  // anything that is not such a link; the sealed part is not decoded here.
  static std::optional<ImportLink> read(std::string_view text, std::string_view scheme);

  // Reads a scanned code under the main scheme, then the harness scheme.
  static std::optional<ImportLink> scanned(std::string_view text);

  // The link written under the main scheme; read() gives it back.
  std::string text() const;

  friend bool operator==(const ImportLink&, const ImportLink&) = default;
};
