// Offer and payment records: JSON coding.
#include "proto/offer.hpp"

#include "members.hpp"

namespace Proto {

namespace {
// Wire names in Sale's declaration order. wireName indexes this array by the enum's value, and
// read turns a matching index back into a Sale, so reordering either the array or the enum swaps
// names with no error.
constexpr std::string_view saleWires[] = {"open", "codes", "shut"};
}  // namespace

// Expects one of the three Sale enumerators, since the array has no entry past the third.
std::string_view wireName(Sale value) { return saleWires[static_cast<int>(value)]; }

namespace coding {
using N = Need;

namespace {

// The writer emits all eight keys in this order whatever their Need. Each JSON key is bound to its
// member only here, so renaming a key on the wire means changing this one line.
const Record regionRecord{"Region",
                          member("code", N::required, &Region::code),
                          member("label", N::required, &Region::label),
                          member("lat", N::required, &Region::lat),
                          member("lon", N::required, &Region::lon),
                          member("callout", N::defaulted, &Region::callout),
                          member("sale", N::required, &Region::sale),
                          member("closing", N::defaulted, &Region::closing),
                          member("costly", N::defaulted, &Region::costly)};

const Record termOfferRecord{"TermOffer", member("days", N::required, &TermOffer::days),
                             member("price", N::required, &TermOffer::price)};

const Record dnsKindRecord{"DnsKind", member("code", N::required, &DnsKind::code),
                           member("label", N::required, &DnsKind::label), member("on", N::required, &DnsKind::on)};

const Record tokenRecord{"Token", member("code", N::required, &Token::code),
                         member("label", N::required, &Token::label),
                         member("contract", N::defaulted, &Token::contract)};

// Wire keys are snake_case ("fee_unit", "fee_worth") while the members are camelCase. Readers
// match the key string, not the member name.
const Record walletRecord{"Wallet",
                          member("chain", N::required, &Wallet::chain),
                          member("label", N::required, &Wallet::label),
                          member("fee", N::defaulted, &Wallet::fee),
                          member("fee_unit", N::defaulted, &Wallet::feeUnit),
                          member("fee_worth", N::defaulted, &Wallet::feeWorth),
                          member("tokens", N::defaulted, &Wallet::tokens)};

// Nested members such as regions and wallets are read through readValue's list branch, which calls
// the read overloads below for each item. This record holds only keys and member pointers, so the
// order in which the other records are declared does not matter.
const Record offerRecord{"Offer",
                         member("regions", N::required, &Offer::regions),
                         member("term_days", N::required, &Offer::termDays),
                         member("price", N::required, &Offer::price),
                         member("terms", N::defaulted, &Offer::terms),
                         member("legs", N::required, &Offer::legs),
                         member("dns", N::defaulted, &Offer::dns),
                         member("wallets", N::defaulted, &Offer::wallets),
                         member("crypto_link", N::defaulted, &Offer::cryptoLink),
                         member("promotions_link", N::defaulted, &Offer::promotionsLink)};

// "days" is declared last, so it is written last even though it is the only required key here.
const Record quoteAskRecord{"QuoteAsk", member("points", N::defaulted, &QuoteAsk::points),
                            member("tunnel", N::optional, &QuoteAsk::tunnel),
                            member("code", N::optional, &QuoteAsk::code), member("days", N::required, &QuoteAsk::days)};

const Record quoteRecord{"Quote", member("price", N::required, &Quote::price),
                         member("term", N::defaulted, &Quote::term), member("raise", N::defaulted, &Quote::raise),
                         member("off", N::defaulted, &Quote::off)};

const Record paymentRecord{"Payment", member("chain", N::required, &Payment::chain),
                           member("token", N::required, &Payment::token),
                           member("address", N::required, &Payment::address)};

}  // namespace

// Reads a Sale from its wire text. In tool mode a boolean is also accepted, and both the type
// error and the unknown-name error are worded differently.
bool read(Reader& r, const json::Value& v, Sale& out) {
  // The tool also takes a flag: true is open, false is shut.
  if (r.tool() && v.kind == json::Kind::boolean) {
    // A flag can only give open or shut, so "codes" is reachable only as text. Encoding always
    // writes text, so a tool's true comes back out as "open".
    out = v.boolean ? Sale::open : Sale::shut;
    return true;
  }
  if (v.kind != json::Kind::string) {
    // In tool mode, any value that is neither a string nor a boolean (a number, null, an array or
    // an object) gets this one fixed message rather than a type error.
    if (r.tool()) return r.fail("data did not match any variant of untagged enum Said");
    return r.wrongType(v, "", "text");
  }
  // Exact byte comparison against each wire name, so "Open" or " open" is unknown. The matching
  // index becomes the enumerator.
  for (std::size_t i = 0; i < std::size(saleWires); ++i) {
    if (v.text == saleWires[i]) {
      out = static_cast<Sale>(i);
      return true;
    }
  }
  if (r.tool()) return r.fail(v.text + " is not open, codes or shut");
  return r.fail("unknown Sale: " + v.text);
}

// Each read/write pair delegates to its Record above, so the reader and the writer of one type
// share a single member list.
bool read(Reader& r, const json::Value& v, Region& out) { return regionRecord.read(r, v, out); }
void write(Writer& w, const Region& v) { regionRecord.write(w, v); }

bool read(Reader& r, const json::Value& v, TermOffer& out) { return termOfferRecord.read(r, v, out); }
void write(Writer& w, const TermOffer& v) { termOfferRecord.write(w, v); }

bool read(Reader& r, const json::Value& v, DnsKind& out) { return dnsKindRecord.read(r, v, out); }
void write(Writer& w, const DnsKind& v) { dnsKindRecord.write(w, v); }

bool read(Reader& r, const json::Value& v, Token& out) { return tokenRecord.read(r, v, out); }
void write(Writer& w, const Token& v) { tokenRecord.write(w, v); }

bool read(Reader& r, const json::Value& v, Wallet& out) { return walletRecord.read(r, v, out); }
void write(Writer& w, const Wallet& v) { walletRecord.write(w, v); }

bool read(Reader& r, const json::Value& v, Offer& out) { return offerRecord.read(r, v, out); }
void write(Writer& w, const Offer& v) { offerRecord.write(w, v); }

bool read(Reader& r, const json::Value& v, QuoteAsk& out) { return quoteAskRecord.read(r, v, out); }
void write(Writer& w, const QuoteAsk& v) { quoteAskRecord.write(w, v); }

bool read(Reader& r, const json::Value& v, Quote& out) { return quoteRecord.read(r, v, out); }
void write(Writer& w, const Quote& v) { quoteRecord.write(w, v); }

bool read(Reader& r, const json::Value& v, Payment& out) { return paymentRecord.read(r, v, out); }
void write(Writer& w, const Payment& v) { paymentRecord.write(w, v); }

void write(Writer& w, Sale v) { w.text(wireName(v)); }

}  // namespace coding

// Expands, inside namespace Proto, to the public decode<T> specialisations and encode overloads
// built on the coding functions above. Enums are encoded by value and records by const reference,
// matching the write overloads.
PROTO_PUBLIC_CODING(Sale)
PROTO_PUBLIC_CODING(Region)
PROTO_PUBLIC_CODING(TermOffer)
PROTO_PUBLIC_CODING(DnsKind)
PROTO_PUBLIC_CODING(Token)
PROTO_PUBLIC_CODING(Wallet)
PROTO_PUBLIC_CODING(Offer)
PROTO_PUBLIC_CODING(QuoteAsk)
PROTO_PUBLIC_CODING(Quote)
PROTO_PUBLIC_CODING(Payment)
PROTO_PUBLIC_ENCODE(Sale)
PROTO_PUBLIC_ENCODE(const Region&)
PROTO_PUBLIC_ENCODE(const TermOffer&)
PROTO_PUBLIC_ENCODE(const DnsKind&)
PROTO_PUBLIC_ENCODE(const Token&)
PROTO_PUBLIC_ENCODE(const Wallet&)
PROTO_PUBLIC_ENCODE(const Offer&)
PROTO_PUBLIC_ENCODE(const QuoteAsk&)
PROTO_PUBLIC_ENCODE(const Quote&)
PROTO_PUBLIC_ENCODE(const Payment&)

}  // namespace Proto
