// The visual kit's gallery pages.

#include "gallery.hpp"

void registerVisualGallery(std::vector<GalleryPage>& pages) {
  pages.push_back({"theme-colours", QSize(360, 120),
                   [](QPainter& p, ColorScheme s) {
                     const auto colours = Theme::tunnelColours(s);
                     for (std::size_t i = 0; i < colours.size(); ++i) {
                       p.fillRect(QRectF(12 + 48 * double(i), 12, 40, 40), colours[i]);
                     }
                     QColor tokens[] = {Theme::ink(s), Theme::muted(s), Theme::accent(s), Theme::warn(s),
                                        Theme::bad(s), Theme::go(s), Theme::filter(s)};
                     for (std::size_t i = 0; i < std::size(tokens); ++i) {
                       p.fillRect(QRectF(12 + 48 * double(i), 64, 40, 40), tokens[i]);
                     }
                   },
                   {}, true});
}
