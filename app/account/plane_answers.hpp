#pragma once
// The control plane's answers read into what they carry: a text member
// (the sign-in's challenge, session and account), an issue request's
// record and config, a listing's records. Refusing rather than guessing: a member
// missing or of another kind, a record the protocol's reader refuses, or
// nesting deeper than any record makes the whole answer unreadable.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "proto/issued.hpp"

// The answer to an issue request: all three members are needed.
struct Issuing {
  std::string config;
  Proto::Issued issued;
  std::string appVersion;
};
std::optional<Issuing> readIssuing(std::string_view body);

// The answer to a listing: its `issued` array, every record readable.
std::optional<std::vector<Proto::Issued>> readListed(std::string_view body);

// The text member `name` of the JSON object `body`; none for anything else.
std::optional<std::string> readText(std::string_view name, std::string_view body);
