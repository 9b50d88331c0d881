#pragma once
// The terms of a purchased tunnel, its renewal, and a payment the service saw.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "proto/failure.hpp"

namespace Proto {

// Wire: {"legs","from","days"}; `days` defaults to 365.
struct Renewal {
  std::uint32_t legs = 0;
  std::uint64_t from = 0;
  std::uint32_t days = 365;
  bool operator==(const Renewal&) const = default;
};

// Wire: {"tx","amount","from","at_block","chain","link"}; amounts are texts.
struct Seen {
  std::string tx;
  std::string amount;
  std::string from;
  std::uint64_t atBlock = 0;
  std::string chain;
  std::string link;
  bool operator==(const Seen&) const = default;
};

// Wire: {"id","region","region_label","term_ends_at","term_days","legs",
// "renewal","private_dns","dns","allow","block","paid"}.
struct Issued {
  std::string id;
  std::string region;
  std::string regionLabel;
  std::uint64_t termEndsAt = 0;  // whole seconds since 1970-01-01 UTC
  std::uint32_t termDays = 365;
  std::uint32_t legs = 1;
  std::optional<Renewal> renewal;
  bool privateDns = false;
  std::vector<std::string> dns;
  std::vector<std::string> allow;
  std::vector<std::string> block;
  std::optional<Seen> paid;
  bool operator==(const Issued&) const = default;
};

template <>
Result<Renewal> decode<Renewal>(std::string_view, Rules);
template <>
Result<Seen> decode<Seen>(std::string_view, Rules);
template <>
Result<Issued> decode<Issued>(std::string_view, Rules);

// Compact JSON, all keys in table order; fails only on invalid UTF-8 text.
Result<std::string> encode(const Renewal& value);
Result<std::string> encode(const Seen& value);
Result<std::string> encode(const Issued& value);

}  // namespace Proto
