#pragma once
// The policy rows, their pills and exception rows in the gallery program.

#include "visual/animation.hpp"
#include "visual/gallery_page.hpp"

#include <vector>

void registerPolicyGallery(std::vector<GalleryPage>& pages);

// Pictures hold still: every page of the tunnels' and the policies' runs
// on this one timeline, never stepped.
Motion::SteppedTimeline& stillTime();
