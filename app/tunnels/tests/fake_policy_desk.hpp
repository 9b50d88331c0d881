/*
 * A fake PolicyDesk for tests. Each request appends its arguments to a public record and queues
 * its completion in a deque for its kind. Nothing completes until the test calls answer, which
 * runs the oldest queued completion of one kind. Tests read the records to see what was sent and
 * reply in the order the requests were made. A FakeShareSource beside it handles identities as a
 * plain text line.
 */
#pragma once
// A daemon for the policy entries' unit tests: records every request and
// holds its completion until the test answers it.

#include <deque>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tunnels/policy_desk.hpp"
#include "tunnels/share_source.hpp"

namespace policytest {

class FakePolicyDesk final : public PolicyDesk {
 public:
  // One setLabel request as recorded; nullopt in label is kept as given.
  struct Labelled {
    std::string tunnel;
    std::optional<std::string> label;
    bool operator==(const Labelled&) const = default;
  };
  struct Written {
    std::string tunnel;
    std::string text;
    bool operator==(const Written&) const = default;
  };

  std::vector<Labelled> labels;
  std::vector<std::pair<std::string, Proto::TunnelPolicy>> policiesSet;
  std::vector<Written> configsWritten;
  std::vector<std::string> configsRead;
  // Completions in the order they were asked, by kind.
  std::deque<std::function<void(Words)>> labelDone, policyDone, writeDone;
  // Each deque grows by one entry per request of its kind and shrinks only through answer.
  std::deque<std::function<void(std::optional<Proto::Policies>)>> policiesDone;
  std::deque<std::function<void(std::vector<Proto::Place>)>> networksDone;
  std::deque<std::function<void(std::expected<std::string, std::string>)>> configDone;

  void setLabel(std::string tunnel, std::optional<std::string> label, std::function<void(Words)> done) override {
    labels.push_back({std::move(tunnel), std::move(label)});
    labelDone.push_back(std::move(done));
  }
  void setPolicy(std::string tunnel, Proto::TunnelPolicy policy, std::function<void(Words)> done) override {
    policiesSet.emplace_back(std::move(tunnel), std::move(policy));
    policyDone.push_back(std::move(done));
  }
  void policies(std::function<void(std::optional<Proto::Policies>)> done) override {
    policiesDone.push_back(std::move(done));
  }
  void networks(std::function<void(std::vector<Proto::Place>)> done) override { networksDone.push_back(std::move(done)); }
  void config(std::string tunnel, bool remote,
              std::function<void(std::expected<std::string, std::string>)> done) override {
    // Tunnel and remote flag go into one string, such as "wg0 far" for a remote read or "wg0 this"
    // for a local one.
    configsRead.push_back(tunnel + (remote ? " far" : " this"));
    configDone.push_back(std::move(done));
  }
  // The bool argument is not recorded; only the tunnel and the text are.
  void writeConfig(std::string tunnel, std::string text, bool, std::function<void(Words)> done) override {
    configsWritten.push_back({std::move(tunnel), std::move(text)});
    writeDone.push_back(std::move(done));
  }

  // Runs the oldest completion of `queue` with `value`.
  template <class Queue, class Value>
  static void answer(Queue& queue, Value value) {
    // The completion is moved out and popped before it runs, so a completion that queues another
    // request of the same kind leaves the queue consistent. The queue must not be empty, since
    // front() on an empty deque is undefined.
    auto done = std::move(queue.front());
    queue.pop_front();
    // A null completion is popped without being called.
    if (done) done(std::move(value));
  }
};

// Identity helpers that work on a plain "# Id = " line and seal by writing
// what they were given, so tests can read it back.
class FakeShareSource final : public ShareSource {
 public:
  // Passes the byte count to Key's constructor and appends the bytes through text().
  static Key keyOf(std::string_view bytes) {
    Key key(bytes.size());
    key.text().append(bytes);
    return key;
  }
  std::vector<std::string> held;
  std::optional<Key> key = keyOf("\x01\x02\x03");
  std::vector<std::string> minted = {"MINTED1", "MINTED2"};
  std::vector<std::string> reasons;

  std::vector<std::string> accounts() const override { return held; }
  // The reason is recorded, and done runs before this returns, with key as it stands, nullopt
  // included.
  void accountKey(const std::string&, const std::string& reason, std::function<void(std::optional<Key>)> done) override {
    reasons.push_back(reason);
    done(key);
  }
  std::string carried(std::string_view text) const override { return std::string(text); }
  std::optional<std::string> read(std::string_view text) const override {
    const auto at = text.find("# Id = ");
    if (at == std::string_view::npos) return std::nullopt;
    const auto end = text.find('\n', at);
    // The id runs from just past the 7-character marker to the end of that line, or to the end of
    // the text if no newline follows: "# Id = abc\nrest" gives "abc".
    return std::string(text.substr(at + 7, end == std::string_view::npos ? std::string_view::npos : end - at - 7));
  }
  std::optional<std::string> mint() const override {
    if (minted.empty()) return std::nullopt;
    // Calls cycle through minted: MINTED1, MINTED2, MINTED1, and so on. An empty list gives
    // nullopt every time.
    return minted[mints++ % minted.size()];
  }
  std::string written(std::string_view text, std::string_view id) const override {
    // Prepends an id line that read() parses back to the same id.
    return "# Id = " + std::string(id) + "\n" + std::string(text);
  }
  std::optional<std::string> link(const Key&, const std::string& account, std::string_view config,
                                  std::string_view name, const TunnelConfig::Policy& policy) const override {
    const std::optional<std::string> id = read(config);
    if (!id) return std::nullopt;
    // With account a, id X, name n, autoOn set and exceptOn {home}, the link is
    // "link/a/X/n/auto/home". The key is ignored, and text without an id line gives nullopt.
    std::string out = "link/" + account + "/" + *id + "/" + std::string(name) + "/" + (policy.autoOn ? "auto" : "manual");
    for (const std::string& name : policy.exceptOn) out += "/" + name;
    return out;
  }

 private:
  // mutable so that the const mint() can advance the cycle.
  mutable std::size_t mints = 0;
};

}  // namespace policytest
