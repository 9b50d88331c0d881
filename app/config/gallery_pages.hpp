#pragma once
// The config editor's pages in the gallery program.

#include "gallery.hpp"

#include <vector>

void registerConfigGallery(std::vector<GalleryPage>& pages);
