#pragma once
// The status panel's gallery pages: the quiet panel, the summary with its
// spots and rows, and the button at rest and mid-wave.

#include <vector>

#include "visual/gallery_page.hpp"

void registerStatusGallery(std::vector<GalleryPage>& pages);
