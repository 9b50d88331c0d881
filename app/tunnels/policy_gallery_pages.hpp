#pragma once
// The policy rows, their pills and exception rows in the gallery program.

#include "gallery.hpp"

#include <vector>

void registerPolicyGallery(std::vector<GalleryPage>& pages);
