#pragma once
// Gallery pages of the services gate: fresh, installing and failed.

#include <vector>

struct GalleryPage;

void registerGateGallery(std::vector<GalleryPage>& pages);
