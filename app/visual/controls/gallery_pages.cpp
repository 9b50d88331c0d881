#include "gallery_pages.hpp"

void registerControlsGallery(std::vector<GalleryPage>&) {}
