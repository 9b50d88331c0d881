#pragma once
// The DNS privacy editor's pages: fresh with the cost note, the next-start
// note with a refusal, Private DNS off, and no kinds known.

#include <vector>

#include "visual/gallery_page.hpp"

void registerPrivacyGallery(std::vector<GalleryPage>& pages);
