#pragma once
// The controls' pages in the gallery program.

#include "gallery.hpp"

#include <vector>

void registerControlsGallery(std::vector<GalleryPage>& pages);
