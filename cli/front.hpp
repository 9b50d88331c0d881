#pragma once
// The tool's front end: the choice of command, the help text, flags, and the
// shared steps every command is made of. Every step ends in success or in
// one failure text, which travels unchanged up to main.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/client.hpp"
#include "proto/proto.hpp"

namespace cli {

using Outcome = std::expected<void, std::string>;
template <class T>
using Result = std::expected<T, std::string>;
using Words = std::span<const std::string>;

extern const std::string_view helpText;

// Chooses the command by the first word and runs it with the rest.
Outcome run(Words words);

// Opens the command's one connection; a ClientError becomes its display text.
Result<Client> connect();

// Sends one request and reads its reply. A ClientError becomes its display
// text and an `error` reply its message; any other reply is the caller's.
Result<Proto::Response> ask(Client& client, const Proto::Request& request);
// The same for a reply the client has already read or failed to read.
Result<Proto::Response> answer(std::expected<Proto::Response, ClientError> reply);

// "unexpected reply from the daemon: {debug rendering}".
std::string unexpected(const Proto::Response& response);

// `status`, expecting a status reply.
Result<Proto::State> fetchStatus(Client& client);
// The report of a reply to `status`: anything but a status reply fails.
Result<Proto::State> statusOf(Result<Proto::Response> reply);

// `list_policies`, expecting a policies reply.
Result<Proto::Policies> fetchPolicies(Client& client);

// Succeeds when some tunnel's name equals `name` byte for byte.
Outcome known(Client& client, std::string_view name);

// "no tunnel called {name}. Installed: a, b" or "...; none are installed".
std::string unknown(std::string_view name, const std::vector<Proto::TunnelState>& tunnels);

// Takes `flag` and the word after it out of `words`. Fails with "{flag}
// needs a file after it" or "{flag} given twice".
struct Flagged {
  std::vector<std::string> rest;
  std::optional<std::string> value;
};
Result<Flagged> takeFlag(Words words, std::string_view flag);

// The whole text of a regular file of at most 16 MiB, without a leading
// byte-order mark, or "reading {path}: {error}".
Result<std::string> readConfig(const std::string& path);

// Standard output and error, written as they come (main flushes and reports
// a failure to write), and whether the standard streams are terminals.
void print(std::string_view text);
bool stdoutIsTerminal();
bool stdinIsTerminal();
void printError(std::string_view text);

// The commands, each given the words after its command word.
Outcome status(Words rest);
Outcome tunnels(Words rest);
Outcome network(Words rest);
Outcome add(Words rest);
Outcome remove(Words rest);
Outcome remote(Words rest);
Outcome keys(Words rest);
Outcome up(Words rest);
Outcome down(Words rest);
Outcome release(Words rest);
Outcome name(Words rest);
Outcome history(Words rest);
Outcome ssid(Words rest);
Outcome setAuto(Words rest);
Outcome except(Words rest);
Outcome unexcept(Words rest);

}  // namespace cli
