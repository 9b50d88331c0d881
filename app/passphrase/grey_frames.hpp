#pragma once
// Video frames as the reader's 8-bit grey pictures: the luma plane taken
// straight from the YUV formats cameras give, any other format converted.

#include "passphrase/code_reader.hpp"

#include <QImage>
#include <QVideoFrame>

#include <optional>

namespace GreyFrames {
GreyFrame of(const QImage& image);
// None when the frame cannot be mapped or converted.
std::optional<GreyFrame> of(const QVideoFrame& frame);
}  // namespace GreyFrames
