// Offer and payment records: JSON coding.
#include "proto/offer.hpp"

#include "records.hpp"

namespace Proto {

namespace {
constexpr std::string_view saleWires[] = {"open", "codes", "shut"};
}  // namespace

std::string_view wireName(Sale value) { return saleWires[static_cast<int>(value)]; }

namespace coding {
using N = Need;

bool read(Reader& r, const json::Value& v, Sale& out) {
  // The tool also takes a flag: true is open, false is shut.
  if (r.tool() && v.kind == json::Kind::boolean) {
    out = v.boolean ? Sale::open : Sale::shut;
    return true;
  }
  if (v.kind != json::Kind::string) {
    if (r.tool()) return r.fail("data did not match any variant of untagged enum Said");
    return r.wrongType(v, "", "text");
  }
  for (std::size_t i = 0; i < std::size(saleWires); ++i) {
    if (v.text == saleWires[i]) {
      out = static_cast<Sale>(i);
      return true;
    }
  }
  if (r.tool()) return r.fail(v.text + " is not open, codes or shut");
  return r.fail("unknown Sale: " + v.text);
}

bool read(Reader& r, const json::Value& v, Region& out) {
  return r.record(v, "Region",
                  {{"code", N::required, [&](auto& x) { return r.text(x, out.code); }},
                   {"label", N::required, [&](auto& x) { return r.text(x, out.label); }},
                   {"lat", N::required, [&](auto& x) { return r.f64(x, out.lat); }},
                   {"lon", N::required, [&](auto& x) { return r.f64(x, out.lon); }},
                   {"callout", N::defaulted, [&](auto& x) { return r.text(x, out.callout); }},
                   {"sale", N::required, [&](auto& x) { return read(r, x, out.sale); }},
                   {"closing", N::defaulted, [&](auto& x) { return r.flag(x, out.closing); }},
                   {"costly", N::defaulted, [&](auto& x) { return r.flag(x, out.costly); }}});
}

bool read(Reader& r, const json::Value& v, TermOffer& out) {
  return r.record(v, "TermOffer",
                  {{"days", N::required, [&](auto& x) { return r.u32(x, out.days); }},
                   {"price", N::required, [&](auto& x) { return r.text(x, out.price); }}});
}

bool read(Reader& r, const json::Value& v, DnsKind& out) {
  return r.record(v, "DnsKind",
                  {{"code", N::required, [&](auto& x) { return r.text(x, out.code); }},
                   {"label", N::required, [&](auto& x) { return r.text(x, out.label); }},
                   {"on", N::required, [&](auto& x) { return r.flag(x, out.on); }}});
}

bool read(Reader& r, const json::Value& v, Token& out) {
  return r.record(v, "Token",
                  {{"code", N::required, [&](auto& x) { return r.text(x, out.code); }},
                   {"label", N::required, [&](auto& x) { return r.text(x, out.label); }},
                   {"contract", N::defaulted, [&](auto& x) { return r.text(x, out.contract); }}});
}

bool read(Reader& r, const json::Value& v, Wallet& out) {
  return r.record(v, "Wallet",
                  {{"chain", N::required, [&](auto& x) { return r.text(x, out.chain); }},
                   {"label", N::required, [&](auto& x) { return r.text(x, out.label); }},
                   {"fee", N::defaulted, [&](auto& x) { return r.text(x, out.fee); }},
                   {"fee_unit", N::defaulted, [&](auto& x) { return r.text(x, out.feeUnit); }},
                   {"fee_worth", N::defaulted, [&](auto& x) { return r.text(x, out.feeWorth); }},
                   {"tokens", N::defaulted, [&](auto& x) { return readList(r, x, out.tokens); }}});
}

bool read(Reader& r, const json::Value& v, Offer& out) {
  return r.record(v, "Offer",
                  {{"regions", N::required, [&](auto& x) { return readList(r, x, out.regions); }},
                   {"term_days", N::required, [&](auto& x) { return r.u32(x, out.termDays); }},
                   {"price", N::required, [&](auto& x) { return r.text(x, out.price); }},
                   {"terms", N::defaulted, [&](auto& x) { return readList(r, x, out.terms); }},
                   {"legs", N::required, [&](auto& x) { return r.u32(x, out.legs); }},
                   {"dns", N::defaulted, [&](auto& x) { return readList(r, x, out.dns); }},
                   {"wallets", N::defaulted, [&](auto& x) { return readList(r, x, out.wallets); }},
                   {"crypto_link", N::defaulted, [&](auto& x) { return r.text(x, out.cryptoLink); }},
                   {"promotions_link", N::defaulted, [&](auto& x) { return r.text(x, out.promotionsLink); }}});
}

bool read(Reader& r, const json::Value& v, QuoteAsk& out) {
  return r.record(v, "QuoteAsk",
                  {{"points", N::defaulted, [&](auto& x) { return r.texts(x, out.points); }},
                   {"tunnel", N::optional, [&](auto& x) { return r.text(x, out.tunnel.emplace()); }},
                   {"code", N::optional, [&](auto& x) { return r.text(x, out.code.emplace()); }},
                   {"days", N::required, [&](auto& x) { return r.u32(x, out.days); }}});
}

bool read(Reader& r, const json::Value& v, Quote& out) {
  return r.record(v, "Quote",
                  {{"price", N::required, [&](auto& x) { return r.text(x, out.price); }},
                   {"term", N::defaulted, [&](auto& x) { return r.text(x, out.term); }},
                   {"raise", N::defaulted, [&](auto& x) { return r.text(x, out.raise); }},
                   {"off", N::defaulted, [&](auto& x) { return r.text(x, out.off); }}});
}

bool read(Reader& r, const json::Value& v, Payment& out) {
  return r.record(v, "Payment",
                  {{"chain", N::required, [&](auto& x) { return r.text(x, out.chain); }},
                   {"token", N::required, [&](auto& x) { return r.text(x, out.token); }},
                   {"address", N::required, [&](auto& x) { return r.text(x, out.address); }}});
}

void write(Writer& w, Sale v) { w.text(wireName(v)); }

void write(Writer& w, const Region& v) {
  w.beginObject();
  w.key("code"), w.text(v.code);
  w.key("label"), w.text(v.label);
  w.key("lat"), w.f64(v.lat);
  w.key("lon"), w.f64(v.lon);
  w.key("callout"), w.text(v.callout);
  w.key("sale"), write(w, v.sale);
  w.key("closing"), w.flag(v.closing);
  w.key("costly"), w.flag(v.costly);
  w.endObject();
}

void write(Writer& w, const TermOffer& v) {
  w.beginObject();
  w.key("days"), w.number(v.days);
  w.key("price"), w.text(v.price);
  w.endObject();
}

void write(Writer& w, const DnsKind& v) {
  w.beginObject();
  w.key("code"), w.text(v.code);
  w.key("label"), w.text(v.label);
  w.key("on"), w.flag(v.on);
  w.endObject();
}

void write(Writer& w, const Token& v) {
  w.beginObject();
  w.key("code"), w.text(v.code);
  w.key("label"), w.text(v.label);
  w.key("contract"), w.text(v.contract);
  w.endObject();
}

void write(Writer& w, const Wallet& v) {
  w.beginObject();
  w.key("chain"), w.text(v.chain);
  w.key("label"), w.text(v.label);
  w.key("fee"), w.text(v.fee);
  w.key("fee_unit"), w.text(v.feeUnit);
  w.key("fee_worth"), w.text(v.feeWorth);
  w.key("tokens"), writeList(w, v.tokens);
  w.endObject();
}

void write(Writer& w, const Offer& v) {
  w.beginObject();
  w.key("regions"), writeList(w, v.regions);
  w.key("term_days"), w.number(v.termDays);
  w.key("price"), w.text(v.price);
  w.key("terms"), writeList(w, v.terms);
  w.key("legs"), w.number(v.legs);
  w.key("dns"), writeList(w, v.dns);
  w.key("wallets"), writeList(w, v.wallets);
  w.key("crypto_link"), w.text(v.cryptoLink);
  w.key("promotions_link"), w.text(v.promotionsLink);
  w.endObject();
}

void write(Writer& w, const QuoteAsk& v) {
  w.beginObject();
  w.key("points"), w.texts(v.points);
  w.key("tunnel"), w.optionalText(v.tunnel);
  w.key("code"), w.optionalText(v.code);
  w.key("days"), w.number(v.days);
  w.endObject();
}

void write(Writer& w, const Quote& v) {
  w.beginObject();
  w.key("price"), w.text(v.price);
  w.key("term"), w.text(v.term);
  w.key("raise"), w.text(v.raise);
  w.key("off"), w.text(v.off);
  w.endObject();
}

void write(Writer& w, const Payment& v) {
  w.beginObject();
  w.key("chain"), w.text(v.chain);
  w.key("token"), w.text(v.token);
  w.key("address"), w.text(v.address);
  w.endObject();
}

}  // namespace coding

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
