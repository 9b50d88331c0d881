#pragma once
// The debug rendering of a reply, used in "unexpected reply from the daemon:
// {reply}". One rule throughout: a case or type name, then its fields as
// `key: value` in declaration order between "{ " and " }"; optionals as
// None / Some(v); texts in quoted form; secrets as <redacted>, so private
// keys and configs never reach such a message.

#include <string>

#include "proto/proto.hpp"

namespace cli {

std::string debug(const Proto::Response& response);

}  // namespace cli
