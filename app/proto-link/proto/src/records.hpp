/*
 * Declares, in Proto::coding, the read and write overloads of every record and enum from the four
 * public headers, and defines two macros that turn them into the public API. readValue and
 * writeValue in members.hpp end in an unqualified read or write call, and members.hpp includes
 * this header before its templates, so nested records such as Region inside Offer reach these
 * overloads. Each .cpp file defines its group and then expands the macros inside namespace Proto,
 * which is why the macros qualify coding:: names.
 */
#pragma once
// Internal readers and writers of every record, on the parsed JSON value, so
// that records nest and the envelopes reuse them.

#include "coding.hpp"
#include "proto/issued.hpp"
#include "proto/offer.hpp"
#include "proto/policy.hpp"
#include "proto/status.hpp"

namespace Proto::coding {

// Policy group: Secret is read as plain text and the two enums by wire name, not through a Record.
bool read(Reader& r, const json::Value& v, NetworkFingerprint& out);
bool read(Reader& r, const json::Value& v, Place& out);
bool read(Reader& r, const json::Value& v, TunnelPolicy& out);
bool read(Reader& r, const json::Value& v, Policies& out);
bool read(Reader& r, const json::Value& v, Force& out);
bool read(Reader& r, const json::Value& v, Confidence& out);
bool read(Reader& r, const json::Value& v, Override& out);
bool read(Reader& r, const json::Value& v, Overrides& out);
bool read(Reader& r, const json::Value& v, Secret& out);
bool read(Reader& r, const json::Value& v, Material& out);

bool read(Reader& r, const json::Value& v, Renewal& out);
bool read(Reader& r, const json::Value& v, Seen& out);
bool read(Reader& r, const json::Value& v, Issued& out);

// Status group: DnsOverride has a hand-written reader because its wire form is either text or an
// object.
bool read(Reader& r, const json::Value& v, Reason& out);
bool read(Reader& r, const json::Value& v, CollisionKind& out);
bool read(Reader& r, const json::Value& v, WarningKind& out);
bool read(Reader& r, const json::Value& v, DnsHeld& out);
bool read(Reader& r, const json::Value& v, DnsOverride& out);
bool read(Reader& r, const json::Value& v, Collision& out);
bool read(Reader& r, const json::Value& v, Warning& out);
bool read(Reader& r, const json::Value& v, Sample& out);
bool read(Reader& r, const json::Value& v, TunnelState& out);
bool read(Reader& r, const json::Value& v, State& out);

// Offer group: Sale is read by hand because the tool may also send it as a flag.
bool read(Reader& r, const json::Value& v, Sale& out);
bool read(Reader& r, const json::Value& v, Region& out);
bool read(Reader& r, const json::Value& v, TermOffer& out);
bool read(Reader& r, const json::Value& v, DnsKind& out);
bool read(Reader& r, const json::Value& v, Token& out);
bool read(Reader& r, const json::Value& v, Wallet& out);
bool read(Reader& r, const json::Value& v, Offer& out);
bool read(Reader& r, const json::Value& v, QuoteAsk& out);
bool read(Reader& r, const json::Value& v, Quote& out);
bool read(Reader& r, const json::Value& v, Payment& out);

// Writers take enums by value and records by const reference, and PROTO_PUBLIC_ENCODE is given
// that exact parameter type for each.
void write(Writer& w, const NetworkFingerprint& v);
void write(Writer& w, const Place& v);
void write(Writer& w, const TunnelPolicy& v);
void write(Writer& w, const Policies& v);
void write(Writer& w, Force v);
void write(Writer& w, Confidence v);
void write(Writer& w, const Override& v);
void write(Writer& w, const Overrides& v);
void write(Writer& w, const Secret& v);
void write(Writer& w, const Material& v);

void write(Writer& w, const Renewal& v);
void write(Writer& w, const Seen& v);
void write(Writer& w, const Issued& v);

void write(Writer& w, Reason v);
void write(Writer& w, CollisionKind v);
void write(Writer& w, WarningKind v);
void write(Writer& w, DnsHeld v);
void write(Writer& w, const DnsOverride& v);
void write(Writer& w, const Collision& v);
void write(Writer& w, const Warning& v);
void write(Writer& w, const Sample& v);
void write(Writer& w, const TunnelState& v);
void write(Writer& w, const State& v);
// The status record's six members, into an object the caller has opened.
void writeMembers(Writer& w, const State& v);

void write(Writer& w, Sale v);
void write(Writer& w, const Region& v);
void write(Writer& w, const TermOffer& v);
void write(Writer& w, const DnsKind& v);
void write(Writer& w, const Token& v);
void write(Writer& w, const Wallet& v);
void write(Writer& w, const Offer& v);
void write(Writer& w, const QuoteAsk& v);
void write(Writer& w, const Quote& v);
void write(Writer& w, const Payment& v);

}  // namespace Proto::coding

// Defines the public decode/encode pair of a record from its internal ones.
#define PROTO_PUBLIC_CODING(T)                                                                                 \
  template <>                                                                                                  \
  Result<T> decode<T>(std::string_view json, Rules rules) {                                                    \
    return coding::decodeWith<T>(                                                                              \
        json, rules, [](coding::Reader& r, const json::Value& v, T& out) { return coding::read(r, v, out); }); \
  }

// PARAM is the whole parameter type, such as const Offer& or Sale, because it is pasted into the
// signature as written. Each call builds a fresh Writer, writes one value and returns what
// Writer::finish gives.
#define PROTO_PUBLIC_ENCODE(PARAM)          \
  Result<std::string> encode(PARAM value) { \
    coding::Writer w;                       \
    coding::write(w, value);                \
    return w.finish();                      \
  }
