#pragma once
// The one seam between the control-plane client's rules and the network:
// a request goes out, and an HTTP answer or nothing comes back.

#include <functional>
#include <optional>
#include <string>

#include "core/secret.hpp"

// One HTTP answer, whatever its status.
struct PlaneAnswered {
  int status = 0;
  std::string body;  // the bytes as received
  bool operator==(const PlaneAnswered&) const = default;
};

struct PlaneRequest {
  std::string method;  // "GET" or "POST"
  std::string url;     // origin followed by path
  // Sent as "Authorization: Bearer <session>".
  std::optional<SecretText> bearer;
  // Sent with "Content-Type: application/json"; without it no body and no
  // content type go (a POST still says its length is 0).
  std::optional<std::string> json;
};

class PlaneTransport {
 public:
  virtual ~PlaneTransport() = default;
  using Done = std::function<void(std::optional<PlaneAnswered>)>;
  // Sends the request and answers through `done` on the calling (main)
  // thread, never before returning: the status and body of any HTTP answer,
  // none when there is no HTTP status (no address could be formed, a
  // transport or TLS failure, the time-out).
  virtual void send(PlaneRequest request, Done done) = 0;
};
