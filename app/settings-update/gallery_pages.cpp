#include "settings-update/gallery_pages.hpp"

#include "settings-update/theme_controls.hpp"
#include "visual/backdrops.hpp"

#include <QVBoxLayout>

#include <deque>

namespace {

// Settings stores for the pictured controls, kept for the run.
MemoryDefaults& store() {
  static std::deque<MemoryDefaults> stores;
  return stores.emplace_back();
}

// A ground the size of the page with a plate whose column `column` is.
std::unique_ptr<Ground> ground(ColorScheme scheme, QVBoxLayout*& column) {
  auto root = std::make_unique<Ground>(nullptr, Motion::eventLoop());
  root->setScheme(scheme);
  auto* layout = new QVBoxLayout(root.get());
  layout->setContentsMargins(0, 0, 0, 0);
  auto* plate = new PlateView(root.get());
  plate->setScheme(scheme);
  plate->setItemAlignment(Qt::AlignLeft);
  layout->addWidget(plate);
  column = plate->contentLayout();
  return root;
}

void themePage(std::vector<GalleryPage>& pages) {
  pages.push_back({"settings-theme", QSize(560, 380), {}, [](ColorScheme s) -> std::unique_ptr<QWidget> {
                     QVBoxLayout* column = nullptr;
                     auto root = ground(s, column);
                     for (const ThemeChoice choice : ThemeChoices::all) {
                       MemoryDefaults& defaults = store();
                       defaults.setText(ThemeChoices::key, std::string(ThemeChoices::raw(choice)));
                       auto* row = new QHBoxLayout();
                       row->setContentsMargins(8, 0, 8, 0);
                       row->setSpacing(16);
                       auto* picker = new ThemePicker(defaults, ThemeChoices::desktopSymbol, root.get());
                       picker->setScheme(s);
                       auto* cycle = new ThemeCycle(defaults, ThemeChoices::desktopSymbol, root.get());
                       cycle->setScheme(s);
                       row->addWidget(picker, 1);
                       row->addWidget(cycle, 0, Qt::AlignVCenter);
                       column->addLayout(row);
                     }
                     return root;
                   }});
}

void promotionalAlertsPage(std::vector<GalleryPage>& pages) {
  pages.push_back({"settings-promotional-alerts", QSize(560, 330), {}, [](ColorScheme s) -> std::unique_ptr<QWidget> {
                     QVBoxLayout* column = nullptr;
                     auto root = ground(s, column);
                     for (const bool on : {false, true}) {
                       MemoryDefaults& defaults = store();
                       if (on) defaults.setBoolean(ThemeChoices::promotionalAlertsKey, true);
                       auto* promos = new PromotionalAlerts(defaults, root.get());
                       promos->setScheme(s);
                       column->addWidget(promos);
                     }
                     return root;
                   }});
}

}  // namespace

void registerSettingsGallery(std::vector<GalleryPage>& pages) {
  themePage(pages);
  promotionalAlertsPage(pages);
}
