#pragma once
// The passphrase screen's gallery pages: the word boxes in each of their
// looks, and the screen's steps and cards.

#include <vector>

#include "visual/gallery_page.hpp"

void registerPassphraseGallery(std::vector<GalleryPage>& pages);
