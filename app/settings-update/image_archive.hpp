#pragma once
// The update image: a gzip-compressed tar with the app folder at its top.
// Unpacking treats it as hostile; packing is the publisher's side (the
// signing program and the tests).

#include <cstdint>
#include <cstddef>
#include <optional>
#include <string>

struct archive;

// How much an image may unpack to.
struct ImageLimits {
  std::size_t entries = 20000;
  std::uint64_t bytes = std::uint64_t{2} << 30;
};

class ImageArchive {
 public:
  using Limits = ImageLimits;

  // Unpacks `image` into `into`, an existing empty folder. False, with
  // whatever was written left for the caller to remove, when the archive
  // cannot be read, is cut short, or holds an entry that is absolute or
  // climbs with "..", a path given twice, a hard link, a device, FIFO or
  // socket, a link leading outside its top-level folder, or more entries or
  // bytes than `limits`. Only permission bits up to 0755 are kept (the
  // owner may always read and write, and enter folders); owners, times and
  // attributes are not.
  static bool unpack(const std::string& image, const std::string& into, Limits limits = {});

  // Writes a gzip-compressed tar, entry by entry, with no owners and times
  // at 0.
  class Writer {
   public:
    enum class Kind { file, folder, link, hardLink, fifo, device };
    explicit Writer(const std::string& path);
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    // `data`: a file's bytes, or a link's target.
    bool add(const std::string& path, Kind kind, unsigned mode, const std::string& data = {});
    // Adds the folder at `folder` under its own name, its entries in path
    // order, links as links.
    bool addTree(const std::string& folder);
    // Finishes the archive; false when anything failed.
    bool close();

   private:
    struct archive* out_;
    bool good_;
  };
};
