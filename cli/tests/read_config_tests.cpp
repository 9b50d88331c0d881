// Reading a config file from disk: what is taken, what is refused, and that
// nothing blocks on the way to refusing it.

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "fake_daemon.hpp"
#include "front.hpp"

namespace {

constexpr std::size_t limit = std::size_t{16} << 20;
const std::string bom = "\xEF\xBB\xBF";

class ReadConfig : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = clitest::temporaryDirectory(); }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return (dir_ / name).string();
  }
  // A file of `size` zero bytes, without writing them.
  std::string sized(const std::string& name, std::size_t size) {
    const std::string path = write(name, "");
    std::filesystem::resize_file(path, size);
    return path;
  }

  std::filesystem::path dir_;
};

TEST_F(ReadConfig, DropsOneLeadingByteOrderMark) {
  const std::string path = (dir_ / "a.conf").string();
  const std::pair<std::string, cli::Result<std::string>> cases[] = {
      {"[Interface]\n", "[Interface]\n"},
      {bom + "[Interface]\n", "[Interface]\n"},
      {bom + bom + "[Interface]\n", bom + "[Interface]\n"},  // a second one is the text's own
      {bom, ""},
      {"# " + bom + "\n[Interface]\n", "# " + bom + "\n[Interface]\n"},  // not leading: kept
      {"", ""},
      // Part of a mark is no mark, and no UTF-8 either.
      {"\xEF\xBB[Interface]\n", std::unexpected("reading " + path + ": stream did not contain valid UTF-8")},
  };
  for (const auto& [file, result] : cases) {
    write("a.conf", file);
    EXPECT_EQ(cli::readConfig(path), result) << file;
  }
}

TEST_F(ReadConfig, TakesAFileUpTo16MiB) {
  auto atLimit = cli::readConfig(sized("at.conf", limit));
  ASSERT_TRUE(atLimit.has_value()) << atLimit.error();
  EXPECT_EQ(atLimit->size(), limit);
  const std::string over = sized("over.conf", limit + 1);
  EXPECT_EQ(cli::readConfig(over), std::unexpected("reading " + over + ": larger than 16 MiB, too large for a config"));
  // The mark counts: it is in the file.
  const std::string marked = write("marked.conf", bom + std::string(limit - 2, 'a'));
  EXPECT_EQ(cli::readConfig(marked),
            std::unexpected("reading " + marked + ": larger than 16 MiB, too large for a config"));
}

TEST_F(ReadConfig, RefusesAnythingButARegularFileAtOnce) {
  const std::string pipe = (dir_ / "pipe.conf").string();
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // A socket file: opening one is refused by the system itself.
  const std::string socketPath = (dir_ / "socket.conf").string();
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const std::string folder = (dir_ / "folder.conf").string();
  std::filesystem::create_directory(folder);
  const std::string linked = (dir_ / "linked.conf").string();
  std::filesystem::create_symlink(write("real.conf", "[Peer]\n"), linked);

  const std::pair<std::string, cli::Result<std::string>> cases[] = {
      {"/dev/zero", std::unexpected(std::string("reading /dev/zero: a character device, not a regular file"))},
      {"/dev/null", std::unexpected(std::string("reading /dev/null: a character device, not a regular file"))},
      {pipe, std::unexpected("reading " + pipe + ": a named pipe, not a regular file")},
      {socketPath, std::unexpected("reading " + socketPath + ": No such device or address (os error 6)")},
      {folder, std::unexpected("reading " + folder + ": Is a directory (os error 21)")},
      {linked, std::string("[Peer]\n")},  // a link to a regular file is that file
  };
  for (const auto& [path, result] : cases) EXPECT_EQ(cli::readConfig(path), result) << path;
  ::close(listener);
}

}  // namespace
