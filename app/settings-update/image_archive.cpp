/*
 * Unpacks a gzip tar update image into a folder, and writes such images. unpack reads entries one
 * at a time and rejects the archive at the first entry whose path, type, link target, count or
 * size breaks the rules. It rewrites each accepted entry's path under the canonical target folder
 * and passes the entry to libarchive's disk writer, which applies its own safety options. The
 * Writer wraps one libarchive write handle: add writes single entries, addTree walks a folder in
 * sorted order through add, and close finishes the file. A failure in any step sticks in good_, so
 * close reports it.
 */
#include "settings-update/image_archive.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <system_error>
#include <vector>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <archive.h>
#include <archive_entry.h>

#include "settings-update/bundle_signature.hpp"

namespace fs = std::filesystem;

namespace {

// Deleters let unique_ptr free the libarchive handles on every early return.
struct Reader {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct DiskWriter {
  void operator()(archive* a) const { archive_write_free(a); }
};
struct Entry {
  void operator()(archive_entry* e) const { archive_entry_free(e); }
};

// The entry's path with any leading "./" and "." parts dropped; none when
// it is absolute or climbs with "..". An empty answer is the archive's root.
std::optional<std::string> clean(const char* given) {
  if (!given) return std::nullopt;
  const std::string_view path(given);
  if (path.starts_with('/')) return std::nullopt;
  std::string out;
  std::size_t start = 0;
  // `<=` lets the part after the last slash, even an empty one, be read. Example: "./a/./b/"
  // yields the parts ".", "a", ".", "b" and "", giving "a/b"; "a/../b" gives none; "." or "" gives
  // the empty root.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") {
      if (!out.empty()) out += '/';
      out += part;
    }
    start = end + 1;
  }
  return out;
}

}  // namespace

bool ImageArchive::unpack(const std::string& image, const std::string& into, Limits limits) {
  std::error_code error;
  // The folder's own path holds no link, so the writer's refusal to write
  // through links applies to what the archive makes, not to the home folder.
  const fs::path root = fs::canonical(into, error);
  // canonical fails when `into` does not exist, so unpacking never creates the folder itself.
  if (error) return false;

  std::unique_ptr<archive, Reader> in(archive_read_new());
  std::unique_ptr<archive, DiskWriter> out(archive_write_disk_new());
  if (!in || !out) return false;
  archive_read_support_filter_gzip(in.get());
  archive_read_support_format_tar(in.get());
  // The disk writer refuses to write through existing symlinks, to take paths with "..", and to
  // replace anything already on disk. PERM makes it apply the permission bits set below.
  archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_NO_OVERWRITE);
  // Reads the image file in 64 KiB blocks (1 << 16).
  if (archive_read_open_filename(in.get(), image.c_str(), 1 << 16) != ARCHIVE_OK) return false;

  std::size_t entries = 0;
  std::uint64_t bytes = 0;
  // A path given twice could swap what an earlier entry made for a link.
  std::set<std::string> seen;
  for (;;) {
    archive_entry* entry = nullptr;
    const int read = archive_read_next_header(in.get(), &entry);
    if (read == ARCHIVE_EOF) break;
    if (read != ARCHIVE_OK) return false;
    // Entries are counted before any skip, so the root entry counts too. With the default limit of
    // 20000, the 20001st entry fails.
    if (++entries > limits.entries) return false;
    const auto path = clean(archive_entry_pathname(entry));
    // Hard links are refused outright, whatever their target.
    if (!path || archive_entry_hardlink(entry)) return false;
    // The root entry ("." or "./") makes nothing, because the target folder already stands for it.
    if (path->empty()) continue;
    if (!seen.insert(*path).second) return false;
    const auto type = archive_entry_filetype(entry);
    if (type == AE_IFLNK) {
      // A link stays inside the top-level folder that holds it; one at the
      // top belongs to no folder.
      const char* target = archive_entry_symlink(entry);
      const std::size_t slash = path->find('/');
      // Example: "X.app/Contents/l" is checked as "Contents/l" against its target, so the top
      // folder's name plays no part. A link named directly at the top has no slash and is refused.
      if (!target || slash == std::string::npos || !BundleSignature::staysInside(path->substr(slash + 1), target)) {
        return false;
      }
    } else if (type != AE_IFREG && type != AE_IFDIR) {
      return false;
    }
    const la_int64_t size = archive_entry_size(entry);
    // `bytes` never exceeds limits.bytes, so the subtraction cannot wrap. The header's declared
    // size is checked here, while only data blocks add to `bytes` below.
    if (size < 0 || static_cast<std::uint64_t>(size) > limits.bytes - bytes) return false;
    // Drops setuid, setgid, sticky and group/other write bits, then gives the owner read and
    // write, plus enter for folders. Examples: 0777 becomes 0755, a 0444 folder becomes 0744, and
    // a 0000 file becomes 0600.
    const unsigned kept = (archive_entry_perm(entry) & 0755u) | (type == AE_IFDIR ? 0700u : 0600u);
    archive_entry_set_perm(entry, kept);
    // The disk writer creates this absolute path under the canonical root, and its secure options
    // judge the links along it.
    archive_entry_set_pathname(entry, (root / *path).c_str());
    if (archive_write_header(out.get(), entry) != ARCHIVE_OK) return false;
    if (type == AE_IFREG) {
      const void* block = nullptr;
      std::size_t length = 0;
      la_int64_t offset = 0;
      int got = ARCHIVE_OK;
      // Each block is checked against the remaining budget before it is counted, so a file longer
      // than its header said still stops at the limit. The offset is passed on so that sparse
      // holes land in the right place.
      while ((got = archive_read_data_block(in.get(), &block, &length, &offset)) == ARCHIVE_OK) {
        if (length > limits.bytes - bytes) return false;
        bytes += length;
        if (archive_write_data_block(out.get(), block, length, offset) != ARCHIVE_OK) return false;
      }
      // Anything but end of data, such as a read error or a cut-off stream, fails the unpack.
      if (got != ARCHIVE_EOF) return false;
    }
    if (archive_write_finish_entry(out.get()) != ARCHIVE_OK) return false;
  }
  // Closing flushes the disk writer; if that fails, the unpack fails even after every entry
  // succeeded.
  return archive_write_close(out.get()) == ARCHIVE_OK;
}

// good_ starts false when no handle was made, and any failed setup step leaves it false, so every
// later add returns at once.
ImageArchive::Writer::Writer(const std::string& path) : out_(archive_write_new()), good_(out_ != nullptr) {
  if (!good_) return;
  good_ = archive_write_add_filter_gzip(out_) == ARCHIVE_OK &&
          archive_write_set_format_pax_restricted(out_) == ARCHIVE_OK &&
          archive_write_open_filename(out_, path.c_str()) == ARCHIVE_OK;
}

ImageArchive::Writer::~Writer() {
  if (out_) archive_write_free(out_);
}

// Writes one header, plus a file's bytes. Once any call has failed, good_ stays false and later
// calls return false without writing.
bool ImageArchive::Writer::add(const std::string& path, Kind kind, unsigned mode, const std::string& data) {
  if (!good_) return false;
  std::unique_ptr<archive_entry, Entry> entry(archive_entry_new());
  archive_entry_set_pathname(entry.get(), path.c_str());
  archive_entry_set_perm(entry.get(), mode);
  switch (kind) {
    case Kind::file:
      archive_entry_set_filetype(entry.get(), AE_IFREG);
      archive_entry_set_size(entry.get(), static_cast<la_int64_t>(data.size()));
      break;
    case Kind::folder: archive_entry_set_filetype(entry.get(), AE_IFDIR); break;
    case Kind::link:
      archive_entry_set_filetype(entry.get(), AE_IFLNK);
      archive_entry_set_symlink(entry.get(), data.c_str());
      break;
    case Kind::hardLink:
      archive_entry_set_filetype(entry.get(), AE_IFREG);
      // A hard link is written as a regular entry that names another path as its target.
      archive_entry_set_hardlink(entry.get(), data.c_str());
      break;
    case Kind::fifo: archive_entry_set_filetype(entry.get(), AE_IFIFO); break;
    case Kind::device:
      archive_entry_set_filetype(entry.get(), AE_IFCHR);
      archive_entry_set_rdev(entry.get(), makedev(1, 3));
      break;
  }
  good_ = archive_write_header(out_, entry.get()) == ARCHIVE_OK;
  // Empty files need no data call; for the rest, a short write counts as a failure.
  if (good_ && kind == Kind::file && !data.empty()) {
    good_ = archive_write_data(out_, data.data(), data.size()) == static_cast<la_ssize_t>(data.size());
  }
  return good_;
}

// Walks the folder and sorts every path, so the same tree always gives the same entry order, then
// writes the folder itself followed by each entry under its name. Example: "/x/App.app/"
// normalizes with an empty filename, so top becomes "/x/App.app" and entries are named
// "App.app/Contents/...".
bool ImageArchive::Writer::addTree(const std::string& folder) {
  std::error_code error;
  const fs::path root = fs::path(folder).lexically_normal();
  const fs::path top = root.has_filename() ? root : root.parent_path();
  const std::string name = top.filename().string();
  std::vector<fs::path> paths;
  // recursive_directory_iterator does not follow links to folders by default, so a link is
  // recorded but not descended into.
  for (fs::recursive_directory_iterator it(top, error), end; it != end; it.increment(error)) {
    if (error) return good_ = false;
    paths.push_back(it->path());
  }
  if (error) return good_ = false;
  std::sort(paths.begin(), paths.end());
  if (!add(name, Kind::folder, static_cast<unsigned>(fs::status(top, error).permissions()) & 07777)) return false;
  for (const auto& path : paths) {
    const std::string inside = name + "/" + path.lexically_relative(top).string();
    const auto status = fs::symlink_status(path, error);
    const unsigned mode = static_cast<unsigned>(status.permissions()) & 07777;
    bool added = false;
    if (fs::is_symlink(status)) {
      // Links get mode 0777 and their target text as stored on disk, whether relative or absolute.
      added = add(inside, Kind::link, 0777, fs::read_symlink(path, error).string());
    } else if (fs::is_directory(status)) {
      added = add(inside, Kind::folder, mode);
    } else if (fs::is_regular_file(status)) {
      std::ifstream in(path, std::ios::binary);
      // The whole file is read into memory before its entry is written.
      const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      // Reading to the end sets eof, so `good() || eof()` accepts a full read and fails a file
      // that could not be opened or broke off.
      added = in.good() || in.eof() ? add(inside, Kind::file, mode, bytes) : (good_ = false);
    }
    // Entries that are neither link, folder nor regular file leave `added` false and fail the
    // whole tree.
    if (error || !added) return good_ = false;
  }
  return good_;
}

bool ImageArchive::Writer::close() {
  if (!out_) return false;
  // The archive is closed even after a failure, so the file is finished; the answer still reports
  // the earlier failure.
  const bool closed = archive_write_close(out_) == ARCHIVE_OK;
  return good_ && closed;
}
