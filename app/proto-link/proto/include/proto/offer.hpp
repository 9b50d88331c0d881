#pragma once
// What can be bought and how it is paid for. Prices, fees and worths are texts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "proto/failure.hpp"

namespace Proto {

// Whether and how a region is sold. Wire: "open" / "codes" / "shut"; the
// tool's reader also takes true (open) and false (shut).
enum class Sale { open, codes, shut };
std::string_view wireName(Sale value);

// Wire: {"code","label","lat","lon","callout","sale","closing","costly"}.
struct Region {
  std::string code;
  std::string label;
  double lat = 0;
  double lon = 0;
  std::string callout;
  Sale sale = Sale::open;
  bool closing = false;
  bool costly = false;
};

// Wire: {"days","price"}.
struct TermOffer {
  std::uint32_t days = 0;
  std::string price;
};

// Wire: {"code","label","on"}.
struct DnsKind {
  std::string code;
  std::string label;
  bool on = false;

  DnsKind() = default;
  DnsKind(std::string code, std::string label, bool on) : code(std::move(code)), label(std::move(label)), on(on) {}
};

// Wire: {"code","label","contract"}.
struct Token {
  std::string code;
  std::string label;
  std::string contract;
};

// Wire: {"chain","label","fee","fee_unit","fee_worth","tokens"}.
struct Wallet {
  std::string chain;
  std::string label;
  std::string fee;
  std::string feeUnit;
  std::string feeWorth;
  std::vector<Token> tokens;
};

// Wire: {"regions","term_days","price","terms","legs","dns","wallets",
// "crypto_link","promotions_link"}.
struct Offer {
  std::vector<Region> regions;
  std::uint32_t termDays = 0;
  std::string price;
  std::vector<TermOffer> terms;
  std::uint32_t legs = 0;
  std::vector<DnsKind> dns;
  std::vector<Wallet> wallets;
  std::string cryptoLink;
  std::string promotionsLink;
};

// Wire: {"points","tunnel","code","days"}.
struct QuoteAsk {
  std::vector<std::string> points;
  std::optional<std::string> tunnel;
  std::optional<std::string> code;
  std::uint32_t days = 0;
};

// Wire: {"price","term","raise","off"}.
struct Quote {
  std::string price;
  std::string term;
  std::string raise;
  std::string off;
};

// Wire: {"chain","token","address"}.
struct Payment {
  std::string chain;
  std::string token;
  std::string address;
};

template <>
Result<Sale> decode<Sale>(std::string_view, Rules);
template <>
Result<Region> decode<Region>(std::string_view, Rules);
template <>
Result<TermOffer> decode<TermOffer>(std::string_view, Rules);
template <>
Result<DnsKind> decode<DnsKind>(std::string_view, Rules);
template <>
Result<Token> decode<Token>(std::string_view, Rules);
template <>
Result<Wallet> decode<Wallet>(std::string_view, Rules);
template <>
Result<Offer> decode<Offer>(std::string_view, Rules);
template <>
Result<QuoteAsk> decode<QuoteAsk>(std::string_view, Rules);
template <>
Result<Quote> decode<Quote>(std::string_view, Rules);
template <>
Result<Payment> decode<Payment>(std::string_view, Rules);

// Compact JSON, every key written; fails on invalid UTF-8 text and on a
// coordinate that is not a finite number (JSON has no form for it).
Result<std::string> encode(Sale value);
Result<std::string> encode(const Region& value);
Result<std::string> encode(const TermOffer& value);
Result<std::string> encode(const DnsKind& value);
Result<std::string> encode(const Token& value);
Result<std::string> encode(const Wallet& value);
Result<std::string> encode(const Offer& value);
Result<std::string> encode(const QuoteAsk& value);
Result<std::string> encode(const Quote& value);
Result<std::string> encode(const Payment& value);

}  // namespace Proto
