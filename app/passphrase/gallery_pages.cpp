#include "passphrase/gallery_pages.hpp"

#include "passphrase/word_grid_view.hpp"

#include <QVBoxLayout>

namespace {

Motion::Timeline& stillTimeline() {
  static Motion::SteppedTimeline timeline;
  return timeline;
}

// A grid over words of its own: a list word, one that begins longer ones
// a dead end, a partial word, and empty boxes, one of them focused.
class GridSample : public QWidget {
 public:
  explicit GridSample(ColorScheme scheme)
      : grid(12,
             WordGrid::Owner{
                 .words = [this]() -> std::vector<std::string>& { return words; },
                 .focused = [] { return std::optional<int>(5); },
                 .setFocused = [](std::optional<int>) {},
                 .submit = [] {},
                 .changed = [] {},
             },
             stillTimeline()) {
    words = {"abandon", "zoo", "xq", "act", "aba", "", "", "", "", "", "", ""};
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    view = new WordGridView(grid, "RECOVERY PASSPHRASE", this, stillTimeline());
    view->setScheme(scheme);
    column->addWidget(view);
    column->addStretch();
  }

 private:
  std::vector<std::string> words;
  WordGrid grid;
  WordGridView* view;
};

}  // namespace

void registerPassphraseGallery(std::vector<GalleryPage>& pages) {
  GalleryPage boxes;
  boxes.name = "passphrase-word-boxes";
  boxes.size = QSize(460, 420);
  boxes.widget = [](ColorScheme scheme) { return std::make_unique<GridSample>(scheme); };
  pages.push_back(std::move(boxes));
}
