#pragma once
// Pictures whose pixels lie in a mapping of their own, handed back to the
// system whole as the last copy of the picture goes. A picture taken from
// the heap leaves its pages with the heap when it is freed: after a long
// list has been scrolled, the shadows and glows its cards kept came to tens
// of megabytes that only a walk over the whole heap gave back, and that
// walk holds the heap's lock, so the window's thread waited on its next
// allocation. Kept pictures are made here; a picture the painting makes and
// drops at once need not be.

#include <QImage>
#include <QSize>

namespace MappedPixels {

// A picture of `size` in `format`, every pixel zero (transparent), in a
// mapping of its own; from the heap where the system refuses the mapping,
// or for a picture too small to be worth one. A null picture for an empty
// size.
QImage image(QSize size, QImage::Format format);
// `source`'s pixels and device pixel ratio in such a picture.
QImage copy(const QImage& source);
// Whether `picture`'s pixels lie in a mapping of their own.
bool mapped(const QImage& picture);
// The bytes of all such mappings alive now, in the whole process.
qsizetype mappedBytes();

}  // namespace MappedPixels
