#pragma once
// The tunnel card, switch, pencil button, tunnels plate and row menu in the
// gallery program.

#include "visual/gallery_page.hpp"

#include <vector>

void registerTunnelsGallery(std::vector<GalleryPage>& pages);
