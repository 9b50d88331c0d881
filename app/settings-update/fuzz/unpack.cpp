// The update image comes from the network. Whatever bytes it holds, the
// unpacker either refuses or leaves, inside its folder only, folders, files
// and links that stay inside their top-level folder, with no permission
// bits beyond 0755.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

#include "fuzz/check.hpp"
#include "settings-update/bundle_signature.hpp"
#include "settings-update/image_archive.hpp"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const char* tmp = std::getenv("TMPDIR");
  // mkdtemp replaces the six X's, so each run unpacks into a fresh folder under TMPDIR, or under
  // /tmp when that is unset or empty.
  std::string base = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz-unpack-XXXXXX";
  if (!::mkdtemp(base.data())) return 0;
  const fs::path root(base);
  const fs::path image = root / "image.tar.gz";
  const fs::path into = root / "into";
  std::error_code error;
  fs::create_directory(into, error);
  // The bytes are written as they come; unpack decides whether they form an image.
  std::ofstream(image, std::ios::binary).write(input.data(), static_cast<std::streamsize>(input.size()));

  ImageArchive::Limits limits;
  // Small caps on entries and bytes keep each run's unpacking small.
  limits.entries = 200;
  limits.bytes = 1u << 20;
  if (ImageArchive::unpack(image.string(), into.string(), limits)) {
    // The walk takes an error_code, so it stops at the first error instead of throwing.
    for (fs::recursive_directory_iterator it(into, error), end; !error && it != end; it.increment(error)) {
      struct stat st {};
      fuzz::require(::lstat(it->path().c_str(), &st) == 0, "what was unpacked can be looked at", input);
      // The path relative to `into` starts with the top-level folder; for a link, the part after
      // the first slash is its place inside that folder, the form staysInside expects.
      const std::string path = it->path().lexically_relative(into).string();
      if (S_ISLNK(st.st_mode)) {
        const std::size_t slash = path.find('/');
        fuzz::require(
            slash != std::string::npos &&
                BundleSignature::staysInside(path.substr(slash + 1), fs::read_symlink(it->path(), error).string()),
            "a link stays inside its top-level folder", input);
      } else {
        fuzz::require(S_ISDIR(st.st_mode) || S_ISREG(st.st_mode), "only folders, files and links", input);
        // The mask 07022 catches the setuid, setgid and sticky bits and write for group and
        // others.
        fuzz::require((st.st_mode & 07022) == 0, "no permission bits beyond 0755", input);
      }
    }
  }
  fs::remove_all(root, error);
  return 0;
}
