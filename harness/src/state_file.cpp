#include "state_file.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace harness {

std::expected<void, std::string> writeAtomically(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::path temporary = path;
  temporary += ".tmp";
  // Configs hold private keys: owner only. A file left at the temporary
  // path by an earlier run would keep its own mode (and a link there would
  // be followed), so it goes and the file is made afresh.
  if (::unlink(temporary.c_str()) != 0 && errno != ENOENT) {
    return std::unexpected("cannot remove the leftover " + temporary.native() + ": " + std::strerror(errno));
  }
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected("cannot write " + temporary.native() + ": " + std::strerror(errno));
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int error = errno;
      ::close(fd);
      ::unlink(temporary.c_str());
      return std::unexpected("cannot write " + temporary.native() + ": " + std::strerror(error));
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    ::unlink(temporary.c_str());
    return std::unexpected("cannot write " + temporary.native() + ": " + std::strerror(errno));
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    int error = errno;
    ::unlink(temporary.c_str());
    return std::unexpected("cannot replace " + path.native() + ": " + std::strerror(error));
  }
  // The rename itself must reach the disk too.
  std::filesystem::path directory = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
  int dir = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

std::expected<void, std::string> prepareStateDirectory(const std::filesystem::path& directory) {
  // Missing parts are made owner only, the last one included.
  std::filesystem::path made;
  for (const auto& part : directory) {
    made /= part;
    if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST) {
      return std::unexpected("cannot make the state directory " + made.native() + ": " + std::strerror(errno));
    }
  }
  // O_NOFOLLOW: the directory itself must not be a link to somewhere else.
  int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    int error = errno;
    struct stat st {};
    if (::lstat(directory.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      return std::unexpected("the state directory " + directory.native() + " is a symbolic link");
    }
    if (error == ENOTDIR) return std::unexpected("the state directory " + directory.native() + " is not a directory");
    return std::unexpected("cannot open the state directory " + directory.native() + ": " + std::strerror(error));
  }
  struct stat st {};
  int looked = ::fstat(fd, &st);
  int error = errno;
  ::close(fd);
  if (looked != 0)
    return std::unexpected("cannot look at the state directory " + directory.native() + ": " + std::strerror(error));
  // Whoever else can write there can replace the state file with one of
  // their own, or read the next one through a link they plant.
  if (st.st_uid != ::geteuid())
    return std::unexpected("the state directory " + directory.native() + " belongs to another user");
  if (st.st_mode & (S_IWGRP | S_IWOTH))
    return std::unexpected("others can write to the state directory " + directory.native());
  return {};
}

std::expected<std::optional<std::string>, std::string> readIfPresent(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::exists(path, error)) {
    if (error) return std::unexpected("cannot look at " + path.native() + ": " + error.message());
    return std::optional<std::string>{};
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected("cannot read " + path.native());
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::unexpected("cannot read " + path.native());
  return std::optional<std::string>{text.str()};
}

}  // namespace harness
