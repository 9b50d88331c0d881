#pragma once
// The tunnel card, switch, pencil button, tunnels plate and row menu in the
// gallery program.

#include "gallery.hpp"

#include <vector>

void registerTunnelsGallery(std::vector<GalleryPage>& pages);
