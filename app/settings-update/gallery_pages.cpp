/*
 * Builds gallery pages for the settings controls, the Settings pane and the first-open page, each
 * page a name, a size and a builder that makes its widget for a given colour scheme. The builders
 * take their backing objects from helpers that keep every settings store, account store and clock
 * in function-level static deques, so a built widget can keep references to them after its builder
 * returns. Each account store is waited on through the Qt event loop until its first listing is
 * known. registerSettingsGallery adds eight pages in a fixed order.
 */
#include "settings-update/gallery_pages.hpp"

#include "settings-update/first_open.hpp"
#include "settings-update/settings_pane.hpp"
#include "settings-update/theme_controls.hpp"
#include "daemon_fake.hpp"
#include "visual/backdrops.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QVBoxLayout>

#include <deque>

namespace {

// Holds markers for pictured account ids and nothing else: it keeps,
// reads and removes no secret.
class PicturedAccounts final : public SecretStore {
 public:
  explicit PicturedAccounts(std::vector<std::string> ids) : ids_(std::move(ids)) {}
  // keep always reports failure and remove reports not found, so no secret is ever stored; read
  // answers an empty Read.
  KeychainStatus keep(const KeychainItem&, std::span<const std::uint8_t>) override { return keychain::failed; }
  KeychainStatus remove(const KeychainItem&) override { return keychain::notFound; }
  Read read(const KeychainItem&) override { return {}; }
  Listing list(std::string_view service) override {
    // Only the held-accounts service lists the given ids; any other service gets a stored but
    // empty listing.
    if (service == items::heldService) return {keychain::stored, ids_};
    return {keychain::stored, {}};
  }

 private:
  std::vector<std::string> ids_;
};

// An account store listing `ids`, its first listing answered; kept for the run.
Keys& accounts(std::vector<std::string> ids) {
  // A deque keeps earlier Keys objects at their addresses as new ones are added, and the
  // unique_ptrs live until exit, so every reference handed out stays valid for the run.
  static std::deque<std::unique_ptr<Keys>> kept;
  auto& keys = kept.emplace_back(std::make_unique<Keys>(
      nullptr, std::make_unique<PicturedAccounts>(std::move(ids)),
      [](std::function<void()> job) {
        // Each job given to this poster is queued onto the application object, so it runs on the
        // main thread the next time events are processed.
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(job), Qt::QueuedConnection);
      },
      [](std::string_view) {}));
  // Pumps the event loop so the queued listing can run: at most 500 rounds with a 2 ms pause,
  // about one second plus processing, after which the store is returned whether or not its
  // accounts are known.
  for (int i = 0; i < 500 && !keys->accountsKnown(); ++i) {
    QCoreApplication::processEvents();
    QThread::msleep(2);
  }
  return *keys;
}

// A daemon that never answers.
DaemonFake& daemon() {
  static DaemonFake still;
  return still;
}

// Settings stores for the pictured controls, kept for the run.
MemoryDefaults& store() {
  // Each call makes a fresh, empty store, and the deque keeps earlier stores at their addresses,
  // so widgets built on them keep working.
  static std::deque<MemoryDefaults> stores;
  return stores.emplace_back();
}

// A ground the size of the page with a plate whose column `column` is.
std::unique_ptr<Ground> ground(ColorScheme scheme, QVBoxLayout*& column) {
  // Every widget made here is parented to root, so Qt deletes them with it; the caller owns only
  // root.
  auto root = std::make_unique<Ground>(nullptr, Motion::eventLoop());
  root->setScheme(scheme);
  auto* layout = new QVBoxLayout(root.get());
  // Zero margins let the plate fill the page edge to edge.
  layout->setContentsMargins(0, 0, 0, 0);
  auto* plate = new PlateView(root.get());
  plate->setScheme(scheme);
  plate->setItemAlignment(Qt::AlignLeft);
  layout->addWidget(plate);
  // Hands the plate's content layout back through `column`, where the page builders add their
  // rows.
  column = plate->contentLayout();
  return root;
}

// Adds one page, 560 by 380, with a row for each theme choice; each row holds a picker and a cycle
// button that share a store preset to that choice.
void themePage(std::vector<GalleryPage>& pages) {
  pages.push_back({"settings-theme", QSize(560, 380), {}, [](ColorScheme s) -> std::unique_ptr<QWidget> {
                     QVBoxLayout* column = nullptr;
                     auto root = ground(s, column);
                     for (const ThemeChoice choice : ThemeChoices::all) {
                       MemoryDefaults& defaults = store();
                       // Each row gets its own store, so presetting the choice here shows it
                       // selected without touching the other rows.
                       defaults.setText(ThemeChoices::key, std::string(ThemeChoices::raw(choice)));
                       auto* row = new QHBoxLayout();
                       row->setContentsMargins(8, 0, 8, 0);
                       row->setSpacing(16);
                       auto* picker = new ThemePicker(defaults, ThemeChoices::desktopSymbol, root.get());
                       picker->setScheme(s);
                       auto* cycle = new ThemeCycleButton(defaults, ThemeChoices::desktopSymbol, root.get());
                       cycle->setScheme(s);
                       // The picker takes the spare width (stretch 1), while the cycle button
                       // keeps its own width and is centred vertically.
                       row->addWidget(picker, 1);
                       row->addWidget(cycle, 0, Qt::AlignVCenter);
                       column->addLayout(row);
                     }
                     return root;
                   }});
}

// Adds one page, 560 by 330, showing the promotional-alerts section twice: first on a store where
// the key was never set, then on one where it is set true.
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

// The Settings pane with `ids` held, at the size its window fits it to;
// `installed` reads the tool as on disk; `code` shows the account code view.
void settingsPage(std::vector<GalleryPage>& pages, const QString& name, std::vector<std::string> ids, bool installed,
                  bool code) {
  // An empty QSize leaves the size to the pane. ids, installed and code are captured by value, so
  // every build sees the same inputs.
  pages.push_back({name,
                   QSize(),
                   {},
                   [ids, installed, code](ColorScheme s) -> std::unique_ptr<QWidget> {
                     // Only cliLinked is replaced; the other seams stay as SettingsModel::Seams
                     // constructs them.
                     SettingsModel::Seams seams;
                     seams.cliLinked = [installed] { return installed; };
                     // accounts(ids) makes a new account store on every build, kept for the run,
                     // and waits for its listing before the pane is made.
                     auto pane = std::make_unique<SettingsPane>(accounts(ids), daemon(), store(), seams);
                     pane->setScheme(s);
                     if (code) pane->model().setShowingCode(true);
                     return pane;
                   },
                   false});
}

// The first-open page on a clock of its own, turned to the passphrase page
// in `step` when given.
void firstOpenPage(std::vector<GalleryPage>& pages, const QString& name, std::optional<PassphraseStep> step,
                   int height) {
  pages.push_back({name,
                   QSize(600, height),
                   {},
                   [step](ColorScheme s) -> std::unique_ptr<QWidget> {
                     // Each build gets its own stepped clock, kept for the run in the deque, so
                     // pages never share a clock.
                     static std::deque<Motion::SteppedTimeline> clocks;
                     Motion::SteppedTimeline& clock = clocks.emplace_back();
                     auto page = std::make_unique<FirstOpen>(
                         accounts({}), store(), [] {}, [](double) {}, nullptr, clock);
                     page->setScheme(s);
                     if (step) {
                       // After the step is chosen, the page's own clock is advanced one step
                       // before the page is returned.
                       page->turn().choose(*step);
                       clock.advance(1);
                     }
                     return page;
                   },
                   false});
}

}  // namespace

// The four Settings pane pages show no accounts, one account with the tool installed, three
// accounts, and the code view. The two first-open pages differ in step and in height, 900 and
// 1000.
void registerSettingsGallery(std::vector<GalleryPage>& pages) {
  themePage(pages);
  promotionalAlertsPage(pages);
  settingsPage(pages, "settings-pane-no-accounts", {}, false, false);
  settingsPage(pages, "settings-pane-one-account-cli-installed", {"0123456789ABCDEFGHIJKLMNOPQRSTUV"}, true, false);
  settingsPage(pages, "settings-pane-three-accounts",
               {"0123456789ABCDEFGHIJKLMNOPQRSTUV", "ABCDEFGHIJKL", "ZYXWVUTSRQPONMLKJIHGFEDCBA987654"}, false, false);
  settingsPage(pages, "settings-pane-code", {"ABCDEFGHIJKL"}, false, true);
  firstOpenPage(pages, "first-open-setup", std::nullopt, 900);
  firstOpenPage(pages, "first-open-passphrase", PassphraseStep::entering, 1000);
}
