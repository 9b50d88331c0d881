/*
 * Signs and checks an app folder with Ed25519 through OpenSSL. list walks the folder into a
 * manifest sorted by path, with one tab-separated line per entry giving its kind, exec flag, size,
 * SHA-256 or link target, and path; the signature folder itself is left out. sign signs that
 * manifest with a PEM private key and writes the manifest and a two-line file, hex public key then
 * hex signature, into the signature folder. read and parse load those files back into Stored, and
 * verifies checks a signature over a message. A team is the hex SHA-256 of the raw public key.
 */
#include "settings-update/bundle_signature.hpp"

#include "settings-update/app_bundle.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/pem.h>

namespace fs = std::filesystem;

namespace {

// Past these the stored files are not a signature of ours.
constexpr std::uintmax_t maxFiles = 16u << 20;
constexpr std::uintmax_t maxSignature = 4096;

// These are deleters for unique_ptr, so each OpenSSL object is freed on every return path.
struct Digest {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct Pkey {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
// A failed open stores -1, which the destructor leaves alone.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Tab and newline are both below 0x20; a name holding either could split a manifest line or make
// up a new one.
bool hasControl(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
  });
}

std::optional<std::string> fileDigest(const fs::path& path) {
  // O_NOFOLLOW makes open fail when a link stands in the file's place, so the digest is never
  // taken through a link.
  Fd file{::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
  if (file.fd < 0) return std::nullopt;
  std::unique_ptr<EVP_MD_CTX, Digest> context(EVP_MD_CTX_new());
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
  std::vector<unsigned char> buffer(1u << 20);
  for (;;) {
    const ssize_t n = ::read(file.fd, buffer.data(), buffer.size());
    // A read interrupted by a signal is retried; any other error gives none.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(n));
  }
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_DigestFinal_ex(context.get(), out, &size) != 1) return std::nullopt;
  // A 32-byte SHA-256 becomes 64 lowercase hex characters.
  return BundleSignature::hex(std::string_view(reinterpret_cast<const char*>(out), size));
}

std::optional<std::string> readSmall(const fs::path& path, std::uintmax_t limit) {
  std::error_code error;
  // symlink_status refuses a link instead of reading through it, and the size is checked before
  // any byte is read.
  const auto status = fs::symlink_status(path, error);
  if (error || !fs::is_regular_file(status)) return std::nullopt;
  const auto size = fs::file_size(path, error);
  if (error || size > limit) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // Reading to the end sets eof, which is expected; only bad() marks a failed read.
  if (in.bad()) return std::nullopt;
  return text;
}

template <std::size_t N>
bool unhex(std::string_view text, std::array<std::uint8_t, N>& out) {
  // Two characters per byte: N of 32 needs exactly 64.
  if (text.size() != 2 * N) return false;
  const auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    // Only lowercase is accepted, as hex writes it; "AB" fails.
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < N; ++i) {
    const int high = digit(text[2 * i]), low = digit(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    // For example, "7f" gives 7*16+15 = 127.
    out[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return true;
}

std::string_view asText(const auto& bytes) {
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// close flushes the stream, so the state tested afterwards reflects write and flush failures.
bool writeFile(const fs::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

std::string BundleSignature::hex(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    // For example, byte 0xa5 gives 'a' from its high nibble and '5' from its low one.
    out += digits[u >> 4];
    out += digits[u & 15];
  }
  return out;
}

std::string BundleSignature::sha256(std::string_view bytes) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), out, &size, EVP_sha256(), nullptr);
  return hex(std::string_view(reinterpret_cast<const char*>(out), size));
}

// Walks the folder holding `at`, then `target`, counting depth and refusing once ".." would climb
// above the bundle's root. For example, at "Contents/MacOS/x" starts at depth 2; "../../Info.json"
// drops to 0 and climbs back to 1, so it is kept, while "../../../y" reaches -1 and is refused.
bool BundleSignature::staysInside(const std::string& at, const std::string& target) {
  // An empty or absolute target is refused outright.
  if (target.empty() || target.front() == '/') return false;
  long depth = 0;
  const auto walk = [&depth](std::string_view path) {
    std::size_t start = 0;
    // The `<=` lets the part after the last slash, or a path with no slash, be counted; start =
    // end + 1 then passes the size and ends the loop.
    while (start <= path.size()) {
      std::size_t end = path.find('/', start);
      if (end == std::string_view::npos) end = path.size();
      const std::string_view part = path.substr(start, end - start);
      if (part == "..") {
        if (--depth < 0) return false;
      } else if (!part.empty() && part != ".") {
        ++depth;
      }
      start = end + 1;
    }
    return true;
  };
  const std::size_t slash = at.rfind('/');
  // An `at` with no slash lies at the root, depth 0.
  return walk(slash == std::string::npos ? std::string_view() : std::string_view(at).substr(0, slash)) && walk(target);
}

std::expected<std::string, std::string> BundleSignature::list(const std::string& bundle) {
  std::error_code error;
  const fs::path root(bundle);
  // A bundle path that is itself a link is refused.
  if (!fs::is_directory(fs::symlink_status(root, error))) return std::unexpected("not a folder: " + bundle);
  std::vector<std::pair<std::string, std::string>> entries;  // path, line
  const std::string skip = AppBundle::signaturePath;
  // The error-code forms stop the walk on failure instead of throwing; the error is reported after
  // the loop.
  for (fs::recursive_directory_iterator it(root, fs::directory_options::none, error), end; it != end;
       it.increment(error)) {
    if (error) break;
    // Paths are relative to the bundle, such as "Contents/Info.json"; these are the names the
    // manifest carries.
    const std::string path = it->path().lexically_relative(root).string();
    if (path == skip) {
      // The signature cannot cover its own folder, so nothing may stand
      // there but its two files: anything else would ride along unsigned.
      it.disable_recursion_pending();
      // A signature path that is not a folder is passed over and gets no entry.
      if (!fs::is_directory(it->symlink_status(error))) {
        if (error) break;
        continue;
      }
      for (fs::directory_iterator inner(it->path(), error), last; !error && inner != last; inner.increment(error)) {
        const std::string name = inner->path().filename().string();
        const bool own = name == filesName || name == signatureName;
        if (!own || !fs::is_regular_file(inner->symlink_status(error))) {
          if (error) break;
          return std::unexpected("an unsigned entry: " + path + "/" + name);
        }
      }
      if (error) break;
      continue;
    }
    // This check comes before the line is built, so no tab or newline from a name enters the
    // manifest.
    if (hasControl(path)) return std::unexpected("a name holds a control character: " + path);
    const auto status = it->symlink_status(error);
    if (error) break;
    std::string line;
    if (fs::is_symlink(status)) {
      const std::string target = fs::read_symlink(it->path(), error).string();
      if (error) break;
      if (hasControl(target) || !staysInside(path, target)) return std::unexpected("a link leads outside: " + path);
      // Fields are kind, exec flag, size, then digest or target; links and folders carry "-" and 0
      // where they have none.
      line = "link\t-\t0\t" + target;
    } else if (fs::is_directory(status)) {
      line = "dir\t-\t0\t-";
    } else if (fs::is_regular_file(status)) {
      const auto digest = fileDigest(it->path());
      const auto size = fs::file_size(it->path(), error);
      if (!digest || error) return std::unexpected("cannot read " + path);
      // Only the owner's exec bit is recorded, as "x" or "-".
      const bool runs = (status.permissions() & fs::perms::owner_exec) != fs::perms::none;
      line = std::string("file\t") + (runs ? "x" : "-") + "\t" + std::to_string(size) + "\t" + *digest;
    } else {
      return std::unexpected("neither a folder, a file nor a link: " + path);
    }
    // The path is kept beside the line as the sort key.
    entries.emplace_back(path, line + "\t" + path + "\n");
  }
  if (error) return std::unexpected("cannot walk " + bundle + ": " + error.message());
  // Sorting by path makes the manifest independent of the order the folder is walked in, so the
  // same tree always gives the same bytes to sign.
  std::sort(entries.begin(), entries.end());
  std::string out;
  for (const auto& entry : entries) out += entry.second;
  return out;
}

std::optional<BundleSignature::Stored> BundleSignature::read(const std::string& bundle) {
  const fs::path folder = fs::path(bundle) / AppBundle::signaturePath;
  std::error_code error;
  // A signature folder that is a link, or missing, gives none.
  if (!fs::is_directory(fs::symlink_status(folder, error))) return std::nullopt;
  const auto files = readSmall(folder / filesName, maxFiles);
  const auto stored = readSmall(folder / signatureName, maxSignature);
  if (!files || !stored) return std::nullopt;
  return parse(std::move(*files), *stored);
}

std::optional<BundleSignature::Stored> BundleSignature::parse(std::string files, std::string_view stored) {
  const std::string_view text(stored);
  const std::size_t first = text.find('\n');
  if (first == std::string_view::npos) return std::nullopt;
  std::string_view second = text.substr(first + 1);
  // Only one trailing newline is dropped; a "\r\n" ending leaves '\r', and unhex then refuses the
  // line.
  if (second.ends_with('\n')) second.remove_suffix(1);
  Stored out;
  // Any extra line makes the second part too long, so unhex fails on it.
  if (!unhex(text.substr(0, first), out.key) || !unhex(second, out.signature)) return std::nullopt;
  out.files = std::move(files);
  return out;
}

bool BundleSignature::verifies(const Key& key, const Signed& signature, std::string_view message) {
  // The null digest arguments and the one-shot EVP_DigestVerify are what OpenSSL requires for
  // Ed25519, which signs the whole message.
  std::unique_ptr<EVP_PKEY, Pkey> pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
  std::unique_ptr<EVP_MD_CTX, Digest> context(EVP_MD_CTX_new());
  if (!pkey || !context) return false;
  if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
  return EVP_DigestVerify(context.get(), signature.data(), signature.size(),
                          reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

// Always 64 lowercase hex characters, the shape formed accepts.
std::string BundleSignature::team(const Key& key) { return sha256(asText(key)); }

bool BundleSignature::formed(std::string_view team) {
  return team.size() == 64 &&
         std::all_of(team.begin(), team.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::optional<std::string> BundleSignature::teamOf(const std::string& bundle) {
  const auto stored = read(bundle);
  if (!stored) return std::nullopt;
  return team(stored->key);
}

namespace {

// The Ed25519 private key in PEM form at `path`, or none.
std::unique_ptr<EVP_PKEY, Pkey> loadKey(const std::string& path) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return nullptr;
  std::unique_ptr<EVP_PKEY, Pkey> pkey(PEM_read_PrivateKey(file.get(), nullptr, nullptr, nullptr));
  // Valid PEM holding any other key type is still refused.
  if (!pkey || EVP_PKEY_get_id(pkey.get()) != EVP_PKEY_ED25519) return nullptr;
  return pkey;
}

std::optional<BundleSignature::Key> publicHalf(EVP_PKEY* pkey) {
  BundleSignature::Key key{};
  std::size_t size = key.size();
  // The size must come back as exactly Key's size.
  if (EVP_PKEY_get_raw_public_key(pkey, key.data(), &size) != 1 || size != key.size()) return std::nullopt;
  return key;
}

}  // namespace

// Hashes the same public key bytes that teamOf hashes from a stored signature, so the two results
// are comparable.
std::optional<std::string> BundleSignature::keyTeam(const std::string& privateKey) {
  const auto pkey = loadKey(privateKey);
  if (!pkey) return std::nullopt;
  const auto key = publicHalf(pkey.get());
  if (!key) return std::nullopt;
  return team(*key);
}

std::optional<std::string> BundleSignature::sign(const std::string& bundle, const std::string& privateKey) {
  const auto pkey = loadKey(privateKey);
  if (!pkey) return "not an Ed25519 private key in PEM form: " + privateKey;
  const auto publicKey = publicHalf(pkey.get());
  if (!publicKey) return "cannot read the public key";
  const Key& key = *publicKey;

  // list accepts the signature folder when it holds only its own two files, so a bundle signed
  // before can be signed again.
  const auto files = list(bundle);
  if (!files) return files.error();
  Signed signature{};
  std::size_t signatureSize = signature.size();
  std::unique_ptr<EVP_MD_CTX, Digest> context(EVP_MD_CTX_new());
  // signatureSize goes in as the buffer's size and comes back as the size written.
  if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, pkey.get()) != 1 ||
      EVP_DigestSign(context.get(), signature.data(), &signatureSize,
                     reinterpret_cast<const unsigned char*>(files->data()), files->size()) != 1) {
    return "cannot sign";
  }
  const fs::path folder = fs::path(bundle) / AppBundle::signaturePath;
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return "cannot make " + folder.string() + ": " + error.message();
  if (!writeFile(folder / filesName, *files) ||
      !writeFile(folder / signatureName, hex(asText(key)) + "\n" + hex(asText(signature)) + "\n")) {
    return "cannot write into " + folder.string();
  }
  return std::nullopt;
}

std::optional<std::string> BundleSignature::makeKey(const std::string& path) {
  std::unique_ptr<EVP_PKEY, Pkey> pkey(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
  if (!pkey) return "cannot make a key";
  // The 0600 mode applies only when the file is created; O_TRUNC on an existing file keeps that
  // file's mode.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return "cannot write " + path;
  // Once fdopen succeeds, fclose owns the descriptor; on failure it is closed by hand.
  std::unique_ptr<FILE, int (*)(FILE*)> file(::fdopen(fd, "wb"), &std::fclose);
  if (!file) {
    ::close(fd);
    return "cannot write " + path;
  }
  // The null cipher writes the key to PEM unencrypted.
  if (PEM_write_PrivateKey(file.get(), pkey.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
    return "cannot write " + path;
  return std::nullopt;
}
