// The client on its own against a scripted daemon: framing, buffering,
// escaping and the failure cases, plus generated replies of arbitrary bytes.

#include <gtest/gtest.h>

#include <random>

#include "fake_daemon.hpp"
#include "protocol/client.hpp"

namespace {

namespace Rq = Proto::Requests;
namespace Rs = Proto::Responses;

// Throws with the connection's display text, so a test that cannot connect shows why.
cli::Client open(const clitest::FakeDaemon& daemon) {
  auto client = cli::Client::connectTo(daemon.socketPath());
  if (!client) throw std::runtime_error(client.error().display());
  return std::move(*client);
}

TEST(Client, TwoRepliesInOneWriteAnswerTwoRequests) {
  // Both replies arrive in one write: the second send must be answered from bytes the client
  // already holds, not from a new read.
  clitest::FakeDaemon daemon({"{\"result\":\"ok\"}\n{\"result\":\"error\",\"message\":\"second\"}\n", ""});
  auto client = open(daemon);
  auto first = client.send(Rq::ClearOverride{"wg1"});
  ASSERT_TRUE(first);
  EXPECT_TRUE(std::holds_alternative<Rs::Ok>(*first));
  auto second = client.send(Rq::ClearOverride{"wg2"});
  ASSERT_TRUE(second);
  ASSERT_TRUE(std::holds_alternative<Rs::Error>(*second));
  EXPECT_EQ(std::get<Rs::Error>(*second).message, "second");
  daemon.waitUntilDone();
  // Checked after the daemon is done, so both request lines have been received, in order, with no
  // line feed.
  EXPECT_EQ(daemon.requests(), (std::vector<std::string>{R"({"command":"clear_override","tunnel":"wg1"})",
                                                         R"({"command":"clear_override","tunnel":"wg2"})"}));
}

TEST(Client, LongLinesAndALastLineWithoutLineFeed) {
  // The message is three buffers long plus 17 bytes, so one reply spans several reads. The spaces
  // around the first reply test the reader's white space, and the second reply ends the stream
  // with no line feed and must still decode.
  std::string message(3 * cli::Client::bufferBytes + 17, 'x');
  clitest::FakeDaemon daemon({"  {\"result\":\"error\",\"message\":\"" + message + "\"}  \n", "{\"result\":\"ok\"}"});
  auto client = open(daemon);
  auto first = client.send(Rq::Status{});
  ASSERT_TRUE(first) << first.error().display();
  EXPECT_EQ(std::get<Rs::Error>(*first).message, message);
  auto second = client.send(Rq::Status{});
  ASSERT_TRUE(second) << second.error().display();
  EXPECT_TRUE(std::holds_alternative<Rs::Ok>(*second));
}

TEST(Client, AReplyLineIsCappedAt16MiB) {
  // Padded with white space, which the reader allows, to an exact length.
  auto replyOf = [](std::size_t length) {
    std::string reply = "{\"result\":\"ok\"}";
    // The line without its line feed is exactly `length` bytes: for 16777216, that is 16777201
    // spaces and the 15-byte reply. One byte more becomes a json fault.
    return std::string(length - reply.size(), ' ') + reply + "\n";
  };
  {
    clitest::FakeDaemon daemon({replyOf(cli::maxReplyLineBytes)});
    auto client = open(daemon);
    auto reply = client.send(Rq::Status{});
    ASSERT_TRUE(reply) << reply.error().display();
    EXPECT_TRUE(std::holds_alternative<Rs::Ok>(*reply));
  }
  {
    clitest::FakeDaemon daemon({replyOf(cli::maxReplyLineBytes + 1)});
    auto client = open(daemon);
    auto reply = client.send(Rq::Status{});
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().kind, cli::ClientError::Case::json);
    EXPECT_EQ(reply.error().display(), "control message: the reply line is longer than 16777216 bytes");
  }
}

TEST(Client, FailureTexts) {
  struct Case {
    std::string reply;
    std::string display;
  };
  // Only the text of the UTF-8 case is fixed. The other three, a wrongly cased result, a line that
  // is not JSON and text after the object, need only be json faults starting with "control
  // message: ".
  const Case cases[] = {
      {"{\"result\":\"ok\"}\xff\n", "control socket: stream did not contain valid UTF-8"},
      {"{\"result\":\"Ok\"}\n", ""},  // only its prefix is fixed
      {"not json\n", ""},
      {"{\"result\":\"ok\"} trailing\n", ""},
  };
  for (const auto& c : cases) {
    clitest::FakeDaemon daemon({c.reply});
    auto client = open(daemon);
    auto reply = client.send(Rq::Status{});
    ASSERT_FALSE(reply) << c.reply;
    if (!c.display.empty()) {
      EXPECT_EQ(reply.error().kind, cli::ClientError::Case::io);
      EXPECT_EQ(reply.error().display(), c.display);
    } else {
      EXPECT_EQ(reply.error().kind, cli::ClientError::Case::json) << c.reply;
      EXPECT_EQ(reply.error().display().rfind("control message: ", 0), 0u);
    }
  }
  // A daemon with no replies closes once it has the request. The second send then fails as a write
  // or a close on the dead connection, never as a json fault.
  clitest::FakeDaemon silent({});  // closes after reading the request
  auto client = open(silent);
  auto reply = client.send(Rq::Status{});
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().display(), "the daemon closed the connection");
  // The connection has gone: writing fails rather than raising SIGPIPE.
  auto again = client.send(Rq::Status{});
  ASSERT_FALSE(again);
  EXPECT_NE(again.error().kind, cli::ClientError::Case::json);
}

TEST(Client, OutsideTextInTheReadersWordsIsEscaped) {
  // The result is an unknown value holding escape and bell characters. The failure text must show
  // them escaped and never contain the raw bytes, which a terminal would act on.
  clitest::FakeDaemon daemon({"{\"result\":\"\\u001b]0;owned\\u0007\"}\n"});
  auto client = open(daemon);
  auto reply = client.send(Rq::Status{});
  ASSERT_FALSE(reply);
  auto text = reply.error().display();
  EXPECT_NE(text.find("\\u{1b}]0;owned\\u{7}"), std::string::npos) << text;
  EXPECT_EQ(text.find_first_of("\x1b\x07"), std::string::npos) << text;
}

TEST(Client, ATextThatIsNotUtf8IsNotSent) {
  clitest::FakeDaemon daemon({"{\"result\":\"ok\"}\n"});
  auto client = open(daemon);
  // The name is refused by the encoder as a json fault, before anything is written.
  auto reply = client.send(Rq::ClearOverride{"wg\xff"});
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().kind, cli::ClientError::Case::json);
  EXPECT_EQ(reply.error().display().rfind("control message: ", 0), 0u);
}

// Arbitrary bytes as a reply: the client gives a reply or a failure, never a
// crash, a hang or a partial value, and a line that is not UTF-8 is an io failure.
TEST(Client, GeneratedReplies) {
  // A fixed seed, so every run draws the same 300 lines from the pieces, which include a lone byte
  // that is not UTF-8 and a valid two-byte character.
  std::mt19937 random(20261212);
  const std::string pieces[] = {"{",           "}", "\"result\"", ":",        "\"ok\"",     "\"error\"",
                                "\"message\"", ",", "\"x\"",      "null",     "[",          "]",
                                "1",           " ", "\xff",       "\xC3\xA9", "\"status\"", "\"tunnels\""};
  for (int round = 0; round < 300; ++round) {
    std::string line;
    int count = static_cast<int>(random() % 12);
    for (int i = 0; i < count; ++i) line += pieces[random() % std::size(pieces)];
    // Three rounds in four end the line with a line feed; the rest test a reply ended only by the
    // stream.
    if (random() % 4) line += "\n";
    clitest::FakeDaemon daemon(line.empty() ? std::vector<std::string>{} : std::vector<std::string>{line});
    auto client = open(daemon);
    auto reply = client.send(Rq::Status{});
    // An empty line means the daemon sends nothing, so the client sees the stream end before any
    // byte.
    if (line.empty()) {
      ASSERT_FALSE(reply);
      EXPECT_EQ(reply.error().kind, cli::ClientError::Case::closed);
    } else if (line.find('\xff') != std::string::npos) {
      ASSERT_FALSE(reply);
      EXPECT_EQ(reply.error().kind, cli::ClientError::Case::io) << line;
    } else if (!reply) {
      EXPECT_EQ(reply.error().kind, cli::ClientError::Case::json) << line;
    }
  }
}

}  // namespace
