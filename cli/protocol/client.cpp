/*
 * Connects to the daemon's control socket, sends one request line at a time and reads back one
 * reply line. send is exchange then decode, and exchange is encoding, writeLine, readLine and a
 * UTF-8 check, in that order, so a failure at any step stops the ones after it. Failures from the
 * line socket, the encoder and the decoder all become a ClientError, whose display gives the
 * user's text. A SystemError holds either a system error number or, with number 0, a fixed message
 * from the client's own checks.
 */
#include "protocol/client.hpp"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "proto/status_read.hpp"
#include "text.hpp"
#include "unicode/unicode.hpp"

namespace cli {

namespace {

// Request lines start with room for this many bytes and grow as needed.
constexpr std::size_t requestReserve = 128;

// The cap in decimal, so the text reads "the reply line is longer than 16777216 bytes", as the
// tests expect.
std::string replyTooLong() { return "the reply line is longer than " + decimal(maxReplyLineBytes) + " bytes"; }

// What the connection's failures are to the tool once connected.
ClientError ioFailure(const LineSocket::Failure& failure) {
  using Kind = LineSocket::Failure::Kind;
  // A line over the cap is a json fault, not an io failure, so its display starts "control
  // message:". Only an error number read from the socket reaches the default branch as a system
  // error.
  switch (failure.kind) {
    case Kind::closed: return ClientError::closed();
    case Kind::tooLong: return ClientError::jsonFault(replyTooLong());
    case Kind::wroteNothing: return ClientError::io(SystemError::message("failed to write whole buffer"));
    default: return ClientError::io(SystemError::fromErrno(failure.number));
  }
}

}  // namespace

bool SystemError::notFound() const { return number == ENOENT; }

bool SystemError::permissionDenied() const { return number == EPERM || number == EACCES; }

// The fixed message is used only when there is no error number; otherwise the system's text is
// followed by the number, cast because decimal takes an unsigned 64-bit value.
std::string SystemError::text() const {
  if (number == 0) return fixed;
  return std::string(std::strerror(number)) + " (os error " + decimal(static_cast<std::uint64_t>(number)) + ")";
}

std::string ClientError::display() const {
  switch (kind) {
    case Case::connect: {
      // Only the variable gives an empty path: name it, rather than an empty
      // path and the system's "Invalid argument".
      if (path.empty())
        return "BRAMBLECOT_SOCKET is set but empty\nUnset it to use " + std::string(defaultSocketPath) +
               ", or set it to the daemon's socket path.";
      // The path's bytes need not be UTF-8, so lossy makes them text first and visible then
      // escapes anything a terminal would act on.
      std::string shown = visible(lossy(path));
      if (error.notFound())
        return "no daemon listening at " + shown +
               "\nStart it with: sudo launchctl bootstrap system "
               "/Library/LaunchDaemons/io.quillfern.bramblecotd.plist";
      if (error.permissionDenied())
        return "permission denied opening " + shown +
               "\nThe socket is root:admin 0660, so this needs an admin account.";
      return "connecting to " + shown + ": " + error.text();
    }
    case Case::io: return "control socket: " + error.text();
    case Case::closed: return "the daemon closed the connection";
    case Case::json: return "control message: " + visible(json);
  }
  // Reached only when kind holds none of the four cases; the text is then empty.
  return {};
}

std::string socketPath() {
  // getenv gives a set but empty variable as an empty string, which display words on its own.
  if (const char* value = std::getenv("BRAMBLECOT_SOCKET")) return value;
  return std::string(defaultSocketPath);
}

std::expected<Client, ClientError> Client::connect() { return connectTo(socketPath()); }

std::expected<Client, ClientError> Client::connectTo(std::string_view path) {
  // No deadline: the tool waits as long as the daemon takes.
  auto opened = LineSocket::connect(path);
  if (!opened) {
    // A path too long for the socket address comes with no error number, so it gets a fixed
    // message.
    if (opened.error().kind == LineSocket::Failure::Kind::pathTooLong)
      return std::unexpected(
          ClientError::connect(std::string(path), SystemError::message("path must be shorter than SUN_LEN")));
    return std::unexpected(ClientError::connect(std::string(path), SystemError::fromErrno(opened.error().number)));
  }
  return Client(std::move(*opened));
}

std::expected<void, ClientError> Client::writeLine(std::string line) {
  if (auto written = socket_.writeLine(std::move(line)); !written) return std::unexpected(ioFailure(written.error()));
  return {};
}

std::expected<std::string, ClientError> Client::readLine() {
  // Room for the line feed put back and the reader's padding, so the reply
  // is read in place as it arrived.
  auto line = socket_.readLine(maxReplyLineBytes, {}, 1 + Proto::readPadding);
  if (!line) return std::unexpected(ioFailure(line.error()));
  if (line->ended) line->text.push_back('\n');
  return std::move(line->text);
}

std::expected<Proto::Response, ClientError> Client::send(const Proto::Request& request) {
  auto reply = exchange(request);
  if (!reply) return std::unexpected(reply.error());
  return decode(*reply);
}

std::expected<std::string, ClientError> Client::exchange(const Proto::Request& request) {
  std::string line;
  line.reserve(requestReserve);
  auto encoded = Proto::Tool::encodeRequest(request);
  // A request the encoder refuses, such as one with a tunnel name that is not UTF-8, is a json
  // fault, and nothing is written.
  if (!encoded) return std::unexpected(ClientError::jsonFault(encoded.error().message));
  line.append(*encoded);
  if (auto written = writeLine(std::move(line)); !written) return std::unexpected(written.error());
  auto reply = readLine();
  if (!reply) return std::unexpected(reply.error());
  // Checked before decoding, so a reply with a byte that is not UTF-8 is an io failure even when
  // the rest is well-formed JSON.
  if (!unicode::valid(*reply))
    return std::unexpected(ClientError::io(SystemError::message("stream did not contain valid UTF-8")));
  return reply;
}

// Static, so a reply line kept after its connection has closed can still be decoded, as status
// does.
std::expected<Proto::Response, ClientError> Client::decode(std::string_view line) {
  auto response = Proto::Tool::decodeResponse(line);
  if (!response) return std::unexpected(ClientError::jsonFault(response.error().message));
  return std::move(*response);
}

// The end of the stream maps to closed through ioFailure; a read error gives io.
ClientError Client::waitForClose() { return ioFailure(socket_.awaitClose()); }

}  // namespace cli
