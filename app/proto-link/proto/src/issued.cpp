// Purchased tunnel terms: JSON coding.
#include "proto/issued.hpp"

#include "members.hpp"

namespace Proto {
namespace coding {
using N = Need;

namespace {

// Only `legs` and `from` are required here; `days` may be absent and keeps its default.
const Record renewalRecord{"Renewal", member("legs", N::required, &Renewal::legs),
                           member("from", N::required, &Renewal::from), member("days", N::defaulted, &Renewal::days)};

const Record seenRecord{"Seen",
                        member("tx", N::required, &Seen::tx),
                        member("amount", N::required, &Seen::amount),
                        member("from", N::required, &Seen::from),
                        member("at_block", N::defaulted, &Seen::atBlock),
                        member("chain", N::defaulted, &Seen::chain),
                        member("link", N::defaulted, &Seen::link)};

// Only id, region, region_label and term_ends_at are required. renewal and paid are optional, and
// every other member is defaulted. The order here is the order `write` emits.
const Record issuedRecord{"Issued",
                          member("id", N::required, &Issued::id),
                          member("region", N::required, &Issued::region),
                          member("region_label", N::required, &Issued::regionLabel),
                          member("term_ends_at", N::required, &Issued::termEndsAt),
                          member("term_days", N::defaulted, &Issued::termDays),
                          member("legs", N::defaulted, &Issued::legs),
                          member("renewal", N::optional, &Issued::renewal),
                          member("private_dns", N::defaulted, &Issued::privateDns),
                          member("dns", N::defaulted, &Issued::dns),
                          member("allow", N::defaulted, &Issued::allow),
                          member("block", N::defaulted, &Issued::block),
                          member("paid", N::optional, &Issued::paid)};

}  // namespace

// Each overload hands its type to its Record, so the members and their needs live only in the
// tables above and reading and writing cannot drift apart.
bool read(Reader& r, const json::Value& v, Renewal& out) { return renewalRecord.read(r, v, out); }
bool read(Reader& r, const json::Value& v, Seen& out) { return seenRecord.read(r, v, out); }
bool read(Reader& r, const json::Value& v, Issued& out) { return issuedRecord.read(r, v, out); }
void write(Writer& w, const Renewal& v) { renewalRecord.write(w, v); }
void write(Writer& w, const Seen& v) { seenRecord.write(w, v); }
void write(Writer& w, const Issued& v) { issuedRecord.write(w, v); }

}  // namespace coding

// These macro lines are instantiated once per type, for the same three types coded above.
PROTO_PUBLIC_CODING(Renewal)
PROTO_PUBLIC_CODING(Seen)
PROTO_PUBLIC_CODING(Issued)
PROTO_PUBLIC_ENCODE(const Renewal&)
PROTO_PUBLIC_ENCODE(const Seen&)
PROTO_PUBLIC_ENCODE(const Issued&)

}  // namespace Proto
