#pragma once
// The config editor's pages in the gallery program.

#include "visual/gallery_page.hpp"

#include <vector>

void registerConfigGallery(std::vector<GalleryPage>& pages);
// The add-tunnel panel in each of its states; registerConfigGallery adds
// them.
void registerImportGallery(std::vector<GalleryPage>& pages);
