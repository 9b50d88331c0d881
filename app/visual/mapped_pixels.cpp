#include "visual/mapped_pixels.hpp"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <map>

#include <sys/mman.h>

namespace MappedPixels {

namespace {

// Below this a mapping's page rounding and its call cost more than the
// pages the heap might keep.
constexpr qsizetype smallest = qsizetype(64) << 10;

struct Mapping {
  void* at;
  std::size_t bytes;
};

// The mappings alive, for mapped(); pictures go from any thread. Both live
// for the run: a picture kept in a static may go after the statics made
// before it.
std::mutex& guard() {
  static auto* one = new std::mutex();
  return *one;
}
std::map<const void*, std::size_t>& alive() {
  static auto* one = new std::map<const void*, std::size_t>();
  return *one;
}

void unmap(void* info) {
  auto* mapping = static_cast<Mapping*>(info);
  {
    const std::lock_guard lock(guard());
    alive().erase(mapping->at);
  }
  ::munmap(mapping->at, mapping->bytes);
  delete mapping;
}

}  // namespace

QImage image(QSize size, QImage::Format format) {
  if (size.isEmpty() || format == QImage::Format_Invalid) return {};
  const int depth = QImage::toPixelFormat(format).bitsPerPixel();
  // Each line starts on a 32-bit boundary, as QImage lays its own out.
  const qsizetype line = ((qsizetype(size.width()) * depth + 31) >> 5) << 2;
  const qsizetype bytes = line * size.height();
  if (bytes < smallest) {
    QImage plain(size, format);
    plain.fill(0);
    return plain;
  }
  void* at = ::mmap(nullptr, std::size_t(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (at == MAP_FAILED) {
    QImage plain(size, format);
    if (!plain.isNull()) plain.fill(0);
    return plain;
  }
  {
    const std::lock_guard lock(guard());
    alive().emplace(at, std::size_t(bytes));
  }
  // A fresh mapping reads as zero: the picture starts transparent.
  QImage made(static_cast<uchar*>(at), size.width(), size.height(), line, format, unmap,
              new Mapping{at, std::size_t(bytes)});
  return made;
}

QImage copy(const QImage& source) {
  QImage made = image(source.size(), source.format());
  if (made.isNull()) return made;
  const auto row = std::size_t(std::min(made.bytesPerLine(), source.bytesPerLine()));
  for (int y = 0; y < source.height(); ++y) std::memcpy(made.scanLine(y), source.constScanLine(y), row);
  if (source.colorCount() > 0) made.setColorTable(source.colorTable());
  made.setDevicePixelRatio(source.devicePixelRatio());
  return made;
}

bool mapped(const QImage& picture) {
  if (picture.isNull()) return false;
  const std::lock_guard lock(guard());
  return alive().contains(picture.constBits());
}

qsizetype mappedBytes() {
  const std::lock_guard lock(guard());
  std::size_t total = 0;
  for (const auto& [at, bytes] : alive()) total += bytes;
  return qsizetype(total);
}

}  // namespace MappedPixels
