#pragma once
// The gallery program's own pages. Every folder's pages are GalleryPage
// lists (visual/gallery_page.hpp) that the program gathers; the program
// calls the controls' function when the target `visual_controls` exists (it
// then defines BRAMBLECOT_GALLERY_CONTROLS), and so on for each folder.

#include "visual/gallery_page.hpp"

#include <vector>

// The visual kit's own pages (ground, sparkle, plates, cards, bubble).
void registerVisualGallery(std::vector<GalleryPage>& pages);

// A widget page's widget for `scheme`, shown offscreen at the page's size
// (or, for a page without one, at the widget's fitted size) and laid
// through.
std::unique_ptr<QWidget> shownPage(const GalleryPage& page, ColorScheme scheme);
