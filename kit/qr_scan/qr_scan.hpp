#pragma once
// Finds QR codes in a grey picture with zbar: the camera's reader decodes
// with it, and the tests read the codes the program draws back with it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qr_scan {

// Every QR code in `grey` (`width` × `height` bytes, row by row, 0 black),
// in the order zbar reports them; none for a picture of no size or of fewer
// bytes than it says. With `binary` a code's bytes come back as coded;
// without it zbar may guess a character set and convert them. zbar's
// scanner is not safe to share between threads, so each call makes its own:
// a picture costs far more to scan than a scanner to make.
std::vector<std::string> scan(const std::uint8_t* grey, std::size_t size, int width, int height, bool binary = true);

}  // namespace qr_scan
