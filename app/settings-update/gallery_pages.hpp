#pragma once
// The settings and onboarding pages: the theme picker and cycle in each
// choice, the promotional-alerts section off and on.

#include <vector>

#include "visual/gallery_page.hpp"

void registerSettingsGallery(std::vector<GalleryPage>& pages);
