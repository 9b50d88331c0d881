// Purchased tunnel terms: JSON coding.
#include "proto/issued.hpp"

#include "records.hpp"

namespace Proto {
namespace coding {
using N = Need;

bool read(Reader& r, const json::Value& v, Renewal& out) {
  return r.record(v, "Renewal",
                  {{"legs", N::required, [&](auto& x) { return r.u32(x, out.legs); }},
                   {"from", N::required, [&](auto& x) { return r.u64(x, out.from); }},
                   {"days", N::defaulted, [&](auto& x) { return r.u32(x, out.days); }}});
}

bool read(Reader& r, const json::Value& v, Seen& out) {
  return r.record(v, "Seen",
                  {{"tx", N::required, [&](auto& x) { return r.text(x, out.tx); }},
                   {"amount", N::required, [&](auto& x) { return r.text(x, out.amount); }},
                   {"from", N::required, [&](auto& x) { return r.text(x, out.from); }},
                   {"at_block", N::defaulted, [&](auto& x) { return r.u64(x, out.atBlock); }},
                   {"chain", N::defaulted, [&](auto& x) { return r.text(x, out.chain); }},
                   {"link", N::defaulted, [&](auto& x) { return r.text(x, out.link); }}});
}

bool read(Reader& r, const json::Value& v, Issued& out) {
  return r.record(v, "Issued",
                  {{"id", N::required, [&](auto& x) { return r.text(x, out.id); }},
                   {"region", N::required, [&](auto& x) { return r.text(x, out.region); }},
                   {"region_label", N::required, [&](auto& x) { return r.text(x, out.regionLabel); }},
                   {"term_ends_at", N::required, [&](auto& x) { return r.u64(x, out.termEndsAt); }},
                   {"term_days", N::defaulted, [&](auto& x) { return r.u32(x, out.termDays); }},
                   {"legs", N::defaulted, [&](auto& x) { return r.u32(x, out.legs); }},
                   {"renewal", N::optional, [&](auto& x) { return readInto(r, x, out.renewal); }},
                   {"private_dns", N::defaulted, [&](auto& x) { return r.flag(x, out.privateDns); }},
                   {"dns", N::defaulted, [&](auto& x) { return r.texts(x, out.dns); }},
                   {"allow", N::defaulted, [&](auto& x) { return r.texts(x, out.allow); }},
                   {"block", N::defaulted, [&](auto& x) { return r.texts(x, out.block); }},
                   {"paid", N::optional, [&](auto& x) { return readInto(r, x, out.paid); }}});
}

void write(Writer& w, const Renewal& v) {
  w.beginObject();
  w.key("legs"), w.number(v.legs);
  w.key("from"), w.number(v.from);
  w.key("days"), w.number(v.days);
  w.endObject();
}

void write(Writer& w, const Seen& v) {
  w.beginObject();
  w.key("tx"), w.text(v.tx);
  w.key("amount"), w.text(v.amount);
  w.key("from"), w.text(v.from);
  w.key("at_block"), w.number(v.atBlock);
  w.key("chain"), w.text(v.chain);
  w.key("link"), w.text(v.link);
  w.endObject();
}

void write(Writer& w, const Issued& v) {
  w.beginObject();
  w.key("id"), w.text(v.id);
  w.key("region"), w.text(v.region);
  w.key("region_label"), w.text(v.regionLabel);
  w.key("term_ends_at"), w.number(v.termEndsAt);
  w.key("term_days"), w.number(v.termDays);
  w.key("legs"), w.number(v.legs);
  w.key("renewal"), w.optional(v.renewal, [](Writer& wr, const Renewal& x) { write(wr, x); });
  w.key("private_dns"), w.flag(v.privateDns);
  w.key("dns"), w.texts(v.dns);
  w.key("allow"), w.texts(v.allow);
  w.key("block"), w.texts(v.block);
  w.key("paid"), w.optional(v.paid, [](Writer& wr, const Seen& x) { write(wr, x); });
  w.endObject();
}

}  // namespace coding

PROTO_PUBLIC_CODING(Renewal)
PROTO_PUBLIC_CODING(Seen)
PROTO_PUBLIC_CODING(Issued)
PROTO_PUBLIC_ENCODE(const Renewal&)
PROTO_PUBLIC_ENCODE(const Seen&)
PROTO_PUBLIC_ENCODE(const Issued&)

}  // namespace Proto
