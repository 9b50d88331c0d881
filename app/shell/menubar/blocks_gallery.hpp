#pragma once
// The block mark's gallery pages, for app/gallery's registry.

#include <vector>

struct GalleryPage;

void registerMenuBarGallery(std::vector<GalleryPage>& pages);
