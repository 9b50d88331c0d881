#include "front.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include "debug.hpp"
#include "text.hpp"
#include "unicode/unicode.hpp"

namespace cli {

namespace {

struct Command {
  std::string_view word;
  Outcome (*handler)(Words);
};

constexpr std::array<Command, 16> commands{{
    {"status", status},
    {"tunnels", tunnels},
    {"add", add},
    {"remove", remove},
    {"remote", remote},
    {"keys", keys},
    {"auto", setAuto},
    {"except", except},
    {"unexcept", unexcept},
    {"up", up},
    {"down", down},
    {"release", release},
    {"name", name},
    {"history", history},
    {"network", network},
    {"ssid", ssid},
}};

}  // namespace

Outcome run(Words words) {
  if (words.empty() || words[0] == "help" || words[0] == "-h" || words[0] == "--help") {
    print(helpText);
    return {};
  }
  for (const auto& command : commands)
    if (command.word == words[0]) return command.handler(words.subspan(1));
  return std::unexpected("unknown command " + quoted(words[0], errorQuoteLimit) + ". Try `bramblecot help`.");
}

Result<Client> connect() {
  auto client = Client::connect();
  if (!client) return std::unexpected(client.error().display());
  return std::move(*client);
}

Result<Proto::Response> ask(Client& client, const Proto::Request& request) { return answer(client.send(request)); }

Result<Proto::Response> answer(std::expected<Proto::Response, ClientError> reply) {
  if (!reply) return std::unexpected(reply.error().display());
  if (auto* refusal = std::get_if<Proto::Responses::Error>(&*reply)) return std::unexpected(visible(refusal->message));
  return std::move(*reply);
}

std::string unexpected(const Proto::Response& response) {
  return "unexpected reply from the daemon: " + debug(response);
}

Result<Proto::State> fetchStatus(Client& client) { return statusOf(ask(client, Proto::Requests::Status{})); }

Result<Proto::State> statusOf(Result<Proto::Response> reply) {
  if (!reply) return std::unexpected(reply.error());
  if (auto* status = std::get_if<Proto::Responses::Status>(&*reply)) return std::move(status->state);
  return std::unexpected(unexpected(*reply));
}

Result<Proto::Policies> fetchPolicies(Client& client) {
  auto reply = ask(client, Proto::Requests::ListPolicies{});
  if (!reply) return std::unexpected(reply.error());
  if (auto* policies = std::get_if<Proto::Responses::Policies>(&*reply)) return std::move(policies->policies);
  return std::unexpected(unexpected(*reply));
}

Outcome known(Client& client, std::string_view name) {
  auto state = fetchStatus(client);
  if (!state) return std::unexpected(state.error());
  for (const auto& tunnel : state->tunnels)
    if (tunnel.name == name) return {};
  return std::unexpected(unknown(name, state->tunnels));
}

std::string unknown(std::string_view name, const std::vector<Proto::TunnelState>& tunnels) {
  std::string quotedName = quoted(name, errorQuoteLimit);
  if (tunnels.empty()) return "no tunnel called " + quotedName + "; none are installed";
  std::string names;
  for (const auto& tunnel : tunnels) {
    if (!names.empty()) names += ", ";
    names += visible(tunnel.name);
  }
  return "no tunnel called " + quotedName + ". Installed: " + names;
}

Result<Flagged> takeFlag(Words words, std::string_view flag) {
  Flagged out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i] != flag) {
      out.rest.push_back(words[i]);
      continue;
    }
    if (i + 1 == words.size()) return std::unexpected(std::string(flag) + " needs a file after it");
    if (out.value) return std::unexpected(std::string(flag) + " given twice");
    out.value = words[++i];
  }
  return out;
}

namespace {

// A config is a few hundred bytes. Past this a file is no config, and reading
// on only fills memory: a device such as /dev/zero never ends.
constexpr std::size_t configLimit = std::size_t{16} << 20;

// What a file that is not a regular one is, for the refusal.
std::string_view kindOf(mode_t mode) {
  switch (mode & S_IFMT) {
    case S_IFCHR: return "a character device";
    case S_IFBLK: return "a block device";
    case S_IFIFO: return "a named pipe";
    case S_IFSOCK: return "a socket";
    default: return "a special file";
  }
}

}  // namespace

Result<std::string> readConfig(const std::string& path) {
  auto fail = [&](std::string error) { return std::unexpected("reading " + visible(path) + ": " + error); };
  // Opening a named pipe would wait for a writer, and a terminal could become
  // the tool's own: neither is read, so neither may happen on the way to
  // finding out what the file is.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return fail(SystemError::fromErrno(errno).text());
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    int number = errno;
    ::close(fd);
    return fail(SystemError::fromErrno(number).text());
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    if (S_ISDIR(info.st_mode)) return fail(SystemError::fromErrno(EISDIR).text());
    return fail(std::string(kindOf(info.st_mode)) + ", not a regular file");
  }
  std::string text;
  std::array<char, 8192> buffer{};
  // One byte past the limit tells a file at the limit from a larger one.
  while (text.size() <= configLimit) {
    const std::size_t want = std::min(buffer.size(), configLimit + 1 - text.size());
    ssize_t n = ::read(fd, buffer.data(), want);
    if (n < 0) {
      if (errno == EINTR) continue;
      int number = errno;
      ::close(fd);
      return fail(SystemError::fromErrno(number).text());
    }
    if (n == 0) break;
    text.append(buffer.data(), static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (text.size() > configLimit) return fail("larger than 16 MiB, too large for a config");
  if (!unicode::valid(text)) return fail("stream did not contain valid UTF-8");
  // Editors on some systems begin a UTF-8 file with a byte-order mark; it is
  // no part of the text. Only one is dropped: a second is the text's own.
  constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
  if (text.starts_with(byteOrderMark)) text.erase(0, byteOrderMark.size());
  return text;
}

void print(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void printError(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stderr); }

bool stdoutIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

bool stdinIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }

}  // namespace cli
