#include "passphrase/grey_frames.hpp"

#include <QImage>
#include <QVideoFrameFormat>

namespace {

// Where luma sits in a row of a format that carries it: the byte of the
// first pixel's Y and the step from pixel to pixel.
struct Luma {
  int offset;
  int step;
};

std::optional<Luma> luma(QVideoFrameFormat::PixelFormat format) {
  using F = QVideoFrameFormat;
  switch (format) {
    // Planar and semi-planar: plane 0 is Y, one byte a pixel.
    case F::Format_Y8:
    case F::Format_YUV420P:
    case F::Format_YUV422P:
    case F::Format_YV12:
    case F::Format_NV12:
    case F::Format_NV21:
    case F::Format_IMC1:
    case F::Format_IMC2:
    case F::Format_IMC3:
    case F::Format_IMC4: return Luma{0, 1};
    // Sixteen bits a sample, little-endian: the high byte.
    case F::Format_Y16:
    case F::Format_P010:
    case F::Format_P016: return Luma{1, 2};
    // Packed 4:2:2.
    case F::Format_YUYV: return Luma{0, 2};
    case F::Format_UYVY: return Luma{1, 2};
    // Packed A, Y, U, V.
    case F::Format_AYUV:
    case F::Format_AYUV_Premultiplied: return Luma{1, 4};
    default: return std::nullopt;
  }
}

}  // namespace

std::optional<GreyFrame> GreyFrames::of(const QVideoFrame& source) {
  const std::optional<Luma> at = luma(source.pixelFormat());
  if (!at) {
    const QImage image = source.toImage();
    if (image.isNull()) return std::nullopt;
    return GreyFrames::of(image);
  }
  QVideoFrame frame(source);
  if (!frame.map(QVideoFrame::ReadOnly)) return std::nullopt;
  GreyFrame grey;
  grey.width = frame.width();
  grey.height = frame.height();
  const int stride = frame.bytesPerLine(0);
  const uchar* bits = frame.bits(0);
  const qsizetype needed = qsizetype(stride) * (grey.height - 1) + qsizetype(at->offset) +
                           qsizetype(at->step) * (grey.width - 1) + 1;
  if (!bits || grey.width <= 0 || grey.height <= 0 || frame.mappedBytes(0) < needed) {
    frame.unmap();
    return std::nullopt;
  }
  grey.bytes.resize(std::size_t(grey.width) * std::size_t(grey.height));
  for (int row = 0; row < grey.height; ++row) {
    const uchar* line = bits + qsizetype(stride) * row + at->offset;
    std::uint8_t* out = grey.bytes.data() + std::size_t(row) * std::size_t(grey.width);
    for (int column = 0; column < grey.width; ++column) out[column] = line[qsizetype(at->step) * column];
  }
  frame.unmap();
  return grey;
}

GreyFrame GreyFrames::of(const QImage& image) {
  const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
  GreyFrame frame;
  frame.width = grey.width();
  frame.height = grey.height();
  frame.bytes.resize(std::size_t(frame.width) * std::size_t(frame.height));
  for (int row = 0; row < frame.height; ++row) {
    const uchar* line = grey.constScanLine(row);
    std::copy(line, line + frame.width, frame.bytes.begin() + std::ptrdiff_t(row) * frame.width);
  }
  return frame;
}
