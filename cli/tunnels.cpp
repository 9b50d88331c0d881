// The commands that list, install, remove, steer and inspect single tunnels.

#include <cerrno>
#include <cstdio>
#include <unistd.h>

#include "front.hpp"
#include "status.hpp"
#include "text.hpp"
#include "unicode/unicode.hpp"
#include "words.hpp"

namespace cli {

namespace {

namespace Rq = Proto::Requests;
namespace Rs = Proto::Responses;

// Any reply but `error` confirms; the reply itself is not looked at.
Outcome confirm(Client& client, const Proto::Request& request) {
  // An error from ask passes through as the outcome's text; any other reply is dropped.
  auto reply = ask(client, request);
  if (!reply) return std::unexpected(reply.error());
  return {};
}

// The last component of a path, as a file name: trailing slashes and "."
// components do not count; "..", "." and "/" have none.
std::optional<std::string> fileName(std::string_view path) {
  // Trailing slashes and '/.' endings are stripped in turns until neither is left: /a/b/./ becomes
  // /a/b, giving b.
  for (;;) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    if (path.size() >= 2 && path.ends_with("/.")) {
      path.remove_suffix(2);
      continue;
    }
    break;
  }
  auto slash = path.rfind('/');
  std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // A bare / keeps its slash, because stripping stops at one character, and it leaves an empty
  // last component, so it has no name.
  if (last.empty() || last == "." || last == "..") return std::nullopt;
  return std::string(last);
}

// The name a config file gives its tunnel: the file name without its final
// extension (".conf" stays whole); "wg" when there is none or it is not UTF-8.
std::string stemName(std::string_view path) {
  auto name = fileName(path);
  if (!name) return "wg";
  std::string stem = *name;
  auto dot = stem.rfind('.');
  // A dot at position 0 is not an extension: wg0.conf gives wg0, a.b.conf gives a.b, and .conf
  // stays .conf.
  if (dot != std::string::npos && dot != 0) stem.resize(dot);
  if (!unicode::valid(stem)) return "wg";
  return stem;
}

bool isWhiteSpaceAt(const std::u32string& scalars, std::size_t i) { return unicode::is_white_space(scalars[i]); }

// White space in the Unicode sense removed at both ends.
std::string trimmed(std::string_view text) {
  auto scalars = unicode::decode(text);
  // Text that is not valid UTF-8 is returned untouched rather than trimmed.
  if (!scalars) return std::string(text);
  std::size_t begin = 0, end = scalars->size();
  while (begin < end && isWhiteSpaceAt(*scalars, begin)) ++begin;
  while (end > begin && isWhiteSpaceAt(*scalars, end - 1)) --end;
  return unicode::encode(std::u32string_view(*scalars).substr(begin, end - begin));
}

// One line from standard input, its line feed kept; empty at end of input.
Result<std::string> readAnswer() {
  std::string line;
  char byte = 0;
  for (;;) {
    // Reads one byte at a time, so nothing past the line feed is taken from standard input.
    ssize_t n = ::read(STDIN_FILENO, &byte, 1);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected("reading the terminal: " + SystemError::fromErrno(errno).text());
    }
    // End of input ends the line early; if nothing was typed, the answer is empty.
    if (n == 0) break;
    line.push_back(byte);
    if (byte == '\n') break;
  }
  // The check covers the whole line, so one invalid byte rejects the answer instead of letting it
  // be compared.
  if (!unicode::valid(line))
    return std::unexpected(std::string("reading the terminal: stream did not contain valid UTF-8"));
  return line;
}

Outcome override(Words rest, Proto::Force force) {
  // Takes exactly one tunnel word. The force word printed below comes from display: up or down.
  if (rest.size() != 1) return std::unexpected(std::string("usage: bramblecot up|down <tunnel>"));
  const std::string& tunnel = rest[0];
  auto client = connect();
  if (!client) return std::unexpected(client.error());
  if (auto done = confirm(*client, Rq::SetOverride{tunnel, force}); !done) return done;
  std::string word(display(force));
  std::string shown = visible(tunnel);
  print(shown + " forced " + word + ". Undo with: bramblecot release " + shown + "\n");
  print("Only on this network; leaving it or sleeping hands " + shown + " back\n");
  print("to its policy. To change what it does on every visit: bramblecot auto/except.\n");
  return {};
}

}  // namespace

// Policies and status must both arrive before anything is printed, so a failure of either prints
// nothing. The listing is built in one string and printed once.
Outcome tunnels(Words) {
  auto client = connect();
  if (!client) return std::unexpected(client.error());
  auto policies = fetchPolicies(*client);
  if (!policies) return std::unexpected(policies.error());
  auto state = fetchStatus(*client);
  if (!state) return std::unexpected(state.error());
  if (state->tunnels.empty()) {
    print("No tunnel configs found.\n");
    return {};
  }
  bool anyAuto = false;
  std::string out;
  for (const auto& tunnel : state->tunnels) {
    // A tunnel without a stored policy gets the default from get, so it reads as started only by
    // hand.
    auto policy = get(*policies, tunnel.name);
    anyAuto = anyAuto || policy.autoOn;
    out += visible(tunnel.name);
    // The label is shown only when it is set and differs from the name.
    if (!tunnel.label.empty() && tunnel.label != tunnel.name) out += "  " + visible(tunnel.label);
    out += "\n";
    out += policy.autoOn ? "    start    on its own, wherever it is not excepted\n" : "    start    only by hand\n";
    // Exceptions are numbered from 1 in list order.
    for (std::size_t i = 0; i < policy.except.size(); ++i)
      out += "    except " + decimal(i + 1) + "  " + describe(policy.except[i]) + "\n";
    if (policy.except.empty() && policy.autoOn) out += "    except   nothing \u2014 it comes up everywhere\n";
  }
  // The hint appears when no listed tunnel is auto-on.
  if (!anyAuto)
    out +=
        "\nNo tunnel starts on its own, so nothing comes up until you ask.\n"
        "Set one going with: bramblecot auto <tunnel> on\n";
  print(out);
  return {};
}

Outcome network(Words) {
  auto client = connect();
  if (!client) return std::unexpected(client.error());
  auto reply = ask(*client, Rq::IdentifyNetwork{});
  if (!reply) return std::unexpected(reply.error());
  auto* answer = std::get_if<Rs::Network>(&*reply);
  // Any reply other than Network is turned into an error text by unexpected.
  if (!answer) return std::unexpected(unexpected(*reply));
  // A Network reply that carries no fingerprint is reported as an error, not printed.
  if (!answer->network) return std::unexpected(std::string("this Mac is on no network"));
  print(describe(*answer->network) + "\n");
  return {};
}

Outcome add(Words rest) {
  // takeFlag takes --remote and its value out of the words; what is left must be the path and at
  // most one name.
  auto flagged = takeFlag(rest, "--remote");
  if (!flagged) return std::unexpected(flagged.error());
  if (flagged->rest.empty() || flagged->rest.size() > 2)
    return std::unexpected(std::string("usage: bramblecot add <file.conf> [name] [--remote <file.conf>]"));
  const std::string& path = flagged->rest[0];
  // Both configs are read before connecting, so an unreadable file fails before anything is sent
  // to the daemon.
  auto config = readConfig(path);
  if (!config) return std::unexpected(config.error());
  std::optional<Proto::Secret> remoteConfig;
  if (flagged->value) {
    auto text = readConfig(*flagged->value);
    if (!text) return std::unexpected(text.error());
    remoteConfig = Proto::Secret(std::move(*text));
  }
  // Without a given name, the tunnel takes the stem of the path: /etc/wg/office.conf becomes
  // office.
  std::string name = flagged->rest.size() == 2 ? flagged->rest[1] : stemName(path);
  auto client = connect();
  if (!client) return std::unexpected(client.error());
  auto reply = ask(*client, Rq::AddTunnel{name, Proto::Secret(std::move(*config)), std::move(remoteConfig)});
  if (!reply) return std::unexpected(reply.error());
  // Only Ok counts as installed; any other reply becomes an error.
  if (!std::holds_alternative<Rs::Ok>(*reply)) return std::unexpected(unexpected(*reply));
  std::string shown = visible(name);
  if (flagged->value)
    print(shown + " installed, with the far side's half beside it:\n    bramblecot remote " + shown + "\n");
  else print(shown + " installed.\n");
  print("It does not start on its own yet:\n    bramblecot auto " + shown + " on\n");
  return {};
}

Outcome remove(Words rest) {
  bool yes = false;
  std::vector<std::string> others;
  for (const auto& word : rest) {
    // --yes may stand anywhere among the words; the other words must come down to the one tunnel
    // name.
    if (word == "--yes") yes = true;
    else others.push_back(word);
  }
  if (others.size() != 1) return std::unexpected(std::string("usage: bramblecot remove <tunnel> [--yes]"));
  const std::string& tunnel = others[0];
  std::string shown = visible(tunnel);
  auto client = connect();
  if (!client) return std::unexpected(client.error());
  auto state = fetchStatus(*client);
  if (!state) return std::unexpected(state.error());
  const Proto::TunnelState* found = nullptr;
  for (const auto& t : state->tunnels)
    if (t.name == tunnel) found = &t;
  // The tunnel must appear in the current status; otherwise unknown builds the error text from the
  // name and the listed tunnels.
  if (!found) return std::unexpected(unknown(tunnel, state->tunnels));
  if (!yes) {
    // Without --yes the name must be typed back, which needs standard input on a terminal; a
    // script is told to pass --yes instead.
    if (!stdinIsTerminal())
      return std::unexpected(
          "remove asks for the name back, and there is nobody to ask.\n\nTo mean it from a "
          "script: bramblecot remove " +
          shown + " --yes");
    auto policies = fetchPolicies(*client);
    if (!policies) return std::unexpected(policies.error());
    // The exception count is shown only when it is above zero.
    auto count = get(*policies, tunnel).except.size();
    std::string out = shown + " is " + std::string(stateWord(*found)) + ", and deleting it takes:\n";
    out += "    its config, and the far side's half if it has one\n";
    out += count > 0 ? "    what it does on its own, and its " + decimal(count) + " exception(s)\n"
                     : std::string("    what it does on its own\n");
    out += "    its name, any override, and its whole history\n\nNone of that comes back.\n";
    out += "Type " + shown + " to confirm: ";
    print(out);
    // The prompt ends without a line feed, so stdout is flushed before waiting for the answer; a
    // failed flush ends the command.
    if (std::fflush(stdout) != 0)
      return std::unexpected("writing to the terminal: " + SystemError::fromErrno(errno).text());
    auto answer = readAnswer();
    if (!answer) return std::unexpected(answer.error());
    // Surrounding white space, including the line feed readAnswer keeps, is trimmed before the
    // byte-for-byte comparison.
    if (trimmed(*answer) != tunnel) return std::unexpected("that is not " + shown + ", so nothing was removed");
  }
  // Read from the status fetched before the removal, so it tells whether the tunnel was up when
  // the request went out.
  bool wasUp = found->actuallyUp;
  if (auto done = confirm(*client, Rq::RemoveTunnel{tunnel}); !done) return done;
  print(shown + " is gone.\n");
  if (wasUp)
    print(
        "\nIt is up for a moment yet. Its config is gone, so the next pass finds\n"
        "it running and unwanted and drops it \u2014 which is what takes its routes\n"
        "back.\n");
  return {};
}

Outcome remote(Words rest) {
  auto flagged = takeFlag(rest, "--from");
  if (!flagged) return std::unexpected(flagged.error());
  if (flagged->rest.size() != 1)
    return std::unexpected(std::string("usage: bramblecot remote <tunnel> [--from <file.conf>]"));
  const std::string& tunnel = flagged->rest[0];
  std::string shown = visible(tunnel);
  if (flagged->value) {
    const std::string& path = *flagged->value;
    auto config = readConfig(path);
    if (!config) return std::unexpected(config.error());
    auto client = connect();
    if (!client) return std::unexpected(client.error());
    // A failure from known ends the command before the write is sent.
    if (auto ok = known(*client, tunnel); !ok) return ok;
    if (auto done = confirm(*client, Rq::WriteRemoteConfig{tunnel, Proto::Secret(std::move(*config))}); !done)
      return done;
    print(shown + ": the far side's half is now what " + visible(path) + " holds.\n");
    return {};
  }
  auto client = connect();
  if (!client) return std::unexpected(client.error());
  if (auto ok = known(*client, tunnel); !ok) return ok;
  // Sent directly rather than through ask: this command reads the refusal.
  auto reply = client->send(Rq::ReadRemoteConfig{tunnel});
  if (!reply) return std::unexpected(reply.error().display());
  // A refusal is reported with the daemon's message and with how to record a far side using
  // --from.
  if (auto* refusal = std::get_if<Rs::Error>(&*reply))
    return std::unexpected(
        shown + " has no far side recorded \u2014 the daemon said: " + visible(refusal->message) +
        "\n\nOnly a tunnel this daemon made keeps one. A config installed with `add` came\nfrom somewhere else, and "
        "its other end belongs to a machine set up elsewhere.\n\nTo give it one:\n    bramblecot remote " +
        shown + " --from <file.conf>");
  auto* config = std::get_if<Rs::Config>(&*reply);
  if (!config) return std::unexpected(unexpected(*reply));
  // The secret's text goes to stdout unchanged, so redirecting it yields the config byte for byte.
  const std::string& text = config->config.value();
  print(text);
  // This happens only on a terminal: a missing final line feed is added, stdout is flushed so the
  // text comes before the note, and the warning goes to standard error, so a redirected stdout
  // holds only the config.
  if (stdoutIsTerminal()) {
    if (text.empty() || text.back() != '\n') print("\n");
    std::fflush(stdout);
    printError(
        "\nThat is the far side's half, and it carries the far side's private\n"
        "key. It belongs on the machine at the other end and nowhere else.\n"
        "    bramblecot remote " +
        shown + " > " + shown + ".remote.conf\n");
  }
  return {};
}

Outcome keys(Words) {
  auto client = connect();
  if (!client) return std::unexpected(client.error());
  auto reply = ask(*client, Rq::GenerateKeypair{});
  if (!reply) return std::unexpected(reply.error());
  auto* keypair = std::get_if<Rs::Keypair>(&*reply);
  // A reply other than Keypair becomes an error text.
  if (!keypair) return std::unexpected(unexpected(*reply));
  const auto& m = keypair->material;
  // The key block is the one place the secrets' own texts are printed.
  print("# this end\nPrivateKey = " + m.localPrivate.value() + "\nPublicKey = " + m.localPublic +
        "\nAddress = " + m.localAddress + "\n\n# far side\nPrivateKey = " + m.remotePrivate.value() +
        "\nPublicKey = " + m.remotePublic + "\nAddress = " + m.remoteAddress +
        "\nListenPort = " + decimal(m.remotePort) + "\n\n# both ends\nPresharedKey = " + m.preshared.value() + "\n");
  // The note goes to standard error and only on a terminal, after a flush so that it follows the
  // key block.
  if (stdoutIsTerminal()) {
    std::fflush(stdout);
    printError(
        "\nBoth private keys are there, and nothing keeps a copy of any of it.\n"
        "    bramblecot keys > wg4.keys\n");
  }
  return {};
}

// up and down differ only in the force passed to override.
Outcome up(Words rest) { return override(rest, Proto::Force::on); }

Outcome down(Words rest) { return override(rest, Proto::Force::off); }

Outcome release(Words rest) {
  if (rest.size() != 1) return std::unexpected(std::string("usage: bramblecot release <tunnel>"));
  const std::string& tunnel = rest[0];
  auto client = connect();
  if (!client) return std::unexpected(client.error());
  // No local check of the tunnel name is made; an error reply from the daemon ends the command.
  if (auto done = confirm(*client, Rq::ClearOverride{tunnel}); !done) return done;
  print(visible(tunnel) + " follows its own policy again.\n");
  return {};
}

Outcome name(Words rest) {
  if (rest.empty()) return std::unexpected(std::string("usage: bramblecot name <tunnel> [text]"));
  const std::string& tunnel = rest[0];
  std::optional<std::string> label;
  // Words after the tunnel are joined by single spaces, so name wg1 Home office sets the label
  // Home office. With no words the label stays nullopt, which the message below reports as going
  // back to the config's name.
  for (std::size_t i = 1; i < rest.size(); ++i) {
    if (label) *label += ' ';
    else label.emplace();
    *label += rest[i];
  }
  auto client = connect();
  if (!client) return std::unexpected(client.error());
  if (auto done = confirm(*client, Rq::SetLabel{tunnel, label}); !done) return done;
  if (label) print(visible(tunnel) + " is now " + quoted(*label) + ".\n");
  else print(visible(tunnel) + " goes back to the name its config gives it.\n");
  return {};
}

Outcome history(Words rest) {
  if (rest.empty() || rest.size() > 2) return std::unexpected(std::string("usage: bramblecot history <tunnel> [secs]"));
  const std::string& tunnel = rest[0];
  std::uint64_t window = 0;  // 0 leaves the window to the daemon
  // A second word must parse whole, so -5 or 1e3 fails, and the echoed word is cut at
  // errorQuoteLimit.
  if (rest.size() == 2 && !parseUnsigned(rest[1], window))
    return std::unexpected(quoted(rest[1], errorQuoteLimit) + " is not a number of seconds");
  auto client = connect();
  if (!client) return std::unexpected(client.error());
  auto reply = ask(*client, Rq::History{tunnel, window});
  if (!reply) return std::unexpected(reply.error());
  auto* answer = std::get_if<Rs::History>(&*reply);
  if (!answer) return std::unexpected(unexpected(*reply));
  if (answer->samples.empty()) {
    print("No samples yet for " + visible(tunnel) + ".\n");
    return {};
  }
  // Ages use this machine's clock, and a sample stamped after now shows 0s instead of wrapping. A
  // sample 90 seconds old shows 1m.
  std::uint64_t now = nowSecs();
  // padLeft puts the text first, so the AGE column is left-aligned; the size columns, padded by
  // padRight, are right-aligned.
  std::string out = padLeft("AGE", 12) + " " + padRight("RX", 12) + " " + padRight("TX", 12) + "\n";
  for (const auto& sample : answer->samples)
    out += padLeft(duration(now > sample.at ? now - sample.at : 0), 12) + " " + padRight(size(sample.rxBytes), 12) +
           " " + padRight(size(sample.txBytes), 12) + "\n";
  print(out);
  return {};
}

Outcome ssid(Words rest) {
  if (rest.size() != 1) return std::unexpected(std::string("usage: bramblecot ssid <network name>"));
  const std::string& name = rest[0];
  auto client = connect();
  if (!client) return std::unexpected(client.error());
  if (auto done = confirm(*client, Rq::SetSsid{name}); !done) return done;
  print("Reporting SSID " + quoted(name) + " to the daemon.\n");
  print("It lasts as long as this connection, so this stays open. Ctrl-C to stop.\n");
  std::fflush(stdout);
  // A Status request goes out after the report and its reply is discarded; only a failure to send
  // it ends the command early. Otherwise the command ends only when the connection closes, and
  // always as an error outcome carrying the close's text.
  if (auto reply = client->send(Rq::Status{}); !reply) return std::unexpected(reply.error().display());
  // The daemon sends nothing unasked, so the socket stays quiet until it
  // goes away; waiting on it (not sleeping) notices that at once.
  return std::unexpected(client->waitForClose().display());
}

}  // namespace cli
