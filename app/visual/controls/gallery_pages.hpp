#pragma once
// The controls' pages in the gallery program.

#include "visual/gallery_page.hpp"

#include <vector>

void registerControlsGallery(std::vector<GalleryPage>& pages);
