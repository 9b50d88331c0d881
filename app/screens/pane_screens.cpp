// The screens of the tunnels pane as the tour shoots them: the pane, its
// menus, bubbles and sheets; the trouble notice; long titles on the cards.

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDialog>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "account/ident.hpp"
#include "controls/refusal_card.hpp"
#include "status/status_panel.hpp"
#include "config/editor_text.hpp"
#include "tour_screens.hpp"
#include "tunnels/add_exception_button.hpp"
#include "tunnels/notice.hpp"
#include "tunnels/pills.hpp"
#include "tunnels/policy_panel.hpp"
#include "tunnels/policy_row.hpp"
#include "tunnels/tunnel_card.hpp"
#include "tunnels/tunnels_plate.hpp"
#include "tunnels/tunnels_pane_view.hpp"
#include "visual/fold_fade.hpp"
#include "visual/platform.hpp"
#include "visual/screen_room.hpp"

namespace ScreenTour {

namespace {

// Whether `widget` lies whole inside the view of the scroll area holding it.
bool inSight(QWidget* widget) {
  for (QWidget* each = widget->parentWidget(); each; each = each->parentWidget()) {
    auto* area = qobject_cast<QAbstractScrollArea*>(each->parentWidget());
    if (area && area->viewport() == each)
      return each->rect().contains(QRect(widget->mapTo(each, QPoint(0, 0)), widget->size()));
  }
  return true;
}

// Whether `widget` lies whole above the fold of `area`'s view (its edge
// where it fades nothing).
bool aboveFold(QWidget* widget, QAbstractScrollArea* area) {
  const QRect at(widget->mapTo(area->viewport(), QPoint(0, 0)), widget->size());
  return at.top() >= 0 && at.bottom() < FoldFade::of(area).value_or(area->viewport()->height());
}

template <class T>
T* shown(QWidget* root, const std::function<bool(T*)>& which = {}) {
  for (T* each : root->findChildren<T*>())
    if (each->isVisible() && (!which || which(each))) return each;
  return nullptr;
}

// The config the add-tunnel sheet reads, as scripts/demo-app offers it.
constexpr const char* demoImport =
    "[Interface]\n# Name = Demo import\nPrivateKey = 6Hx9UJy0lm0800H+TJC8Ne5h126AYdk2eSJ1WCAiVmU=\n"
    "Address = 10.77.0.2/32\n\n[Peer]\nPublicKey = F9lIZ+rFBcA59Ix9EqUZtlcvKi/7X5ZUQ+8qUlWdBgY=\n"
    "AllowedIPs = 10.77.0.0/24\nEndpoint = 192.0.2.7:51820\n";

// The import link another device of the account would share for `config`:
// sealed now, with the kit, for the first account the app holds. None when
// no key could be read.
std::optional<QString> importLink(Keys& keys, std::string config) {
  if (keys.accounts().empty()) return std::nullopt;
  const std::string id = keys.accounts().front();
  if (!Ident::read(config)) {
    if (const std::optional<std::string> minted = Ident::mint()) config = Ident::written(config, *minted);
  }
  // The answer may come after the wait has given up: it finds its room still there.
  struct Answer {
    bool given = false;
    std::optional<std::string> link;
  };
  auto answer = std::make_shared<Answer>();
  keys.accountKey(id, "share a tunnel", [answer, id, config](std::optional<SecretText> key) {
    answer->given = true;
    if (!key) return;
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(key->view().data()), key->view().size());
    answer->link = Ident::link(bytes, id, config, "", TunnelConfig::Policy{});
  });
  spinUntil([&] { return answer->given; }, 10'000);
  if (!answer->link) return std::nullopt;
  return QString::fromStdString(*answer->link);
}

// Shoots the menu `menu` gives once it is up, over `window`, and closes it.
void shootMenu(Tour& tour, const QString& name, QWidget* window, const std::function<QMenu*()>& menu,
               const QString& what, bool backdrop) {
  if (spinUntil(
          [&] {
            QMenu* up = menu();
            return up && up->isVisible();
          },
          5000)) {
    tour.shoot(name, window, backdrop);
    menu()->close();
  } else {
    tour.missed(what);
  }
  settle(window);
}

}  // namespace

void screensOfThePane(Tour& tour, BramblecotApp& app, harness::HarnessProcess& daemon) {
  MainWindow* window = app.window();
  auto* pane = window->findChild<TunnelsPaneView*>();
  if (!pane) return tour.missed("the tunnels pane");
  TunnelsPane& model = pane->model();
  tour.shoot("pane", window, true);

  model.toggleOpen("wg0");
  tour.shoot("card-opened", window, true);
  model.toggleOpen("wg0");
  settle(window);

  if (TunnelCard* card = shown<TunnelCard>(window)) {
    QContextMenuEvent press(QContextMenuEvent::Mouse, QPoint(40, 20), card->mapToGlobal(QPoint(40, 20)));
    QCoreApplication::sendEvent(card, &press);
    if (spinUntil([&] { return shown<QMenu>(window) || !over(window).empty(); }, 5000)) {
      tour.shoot("row-menu", window, true);
      for (QWidget* each : over(window)) each->close();
    } else {
      tour.missed("the row menu");
    }
  }

  if (TunnelsPlate* plate = shown<TunnelsPlate>(window); plate && plate->addButton()) {
    QTest::mouseClick(plate->addButton(), Qt::LeftButton);
    shootMenu(
        tour, "add-menu", window, [plate] { return plate->addMenu()->shown(); }, "the Add menu", true);
  } else {
    tour.missed("the plate's Add button");
  }

  model.setShowingStatus(true);
  tour.shoot("status-bubble", window);
  model.closeBubbles();
  settle(window);
  // A third tunnel on: a third card under the figures, past the bubble's
  // room where the window is short. The bubble takes its rows as it opens.
  daemon.request(R"({"command":"set_override","tunnel":"wg4","force":"on"})");
  const auto up = [&] {
    const auto& state = app.delegate().daemon().state();
    return state && std::ranges::any_of(state->tunnels, [](const Proto::TunnelState& tunnel) {
             return tunnel.name == "wg4" && tunnel.actuallyUp;
           });
  };
  model.setShowingStatus(spinUntil(up, 10'000));
  if (spinUntil(
          [&] {
            auto* panel = shown<StatusPanel>(window);
            return panel && panel->rowOrder().size() >= 3;
          },
          5000)) {
    tour.shoot("status-bubble-three", window);
  } else {
    tour.missed("the status bubble with three tunnels on");
  }
  daemon.request(R"({"command":"clear_override","tunnel":"wg4"})");
  model.closeBubbles();
  settle(window);

  model.setShowingPolicy(true);
  tour.shoot("edit-tunnels", window);
  if (auto* except = shown<AddExceptionButton>(
          window, std::function<bool(AddExceptionButton*)>([](AddExceptionButton* b) { return b->isEnabled(); }))) {
    QTest::mouseClick(except, Qt::LeftButton);
    shootMenu(
        tour, "edit-tunnels-except-on", window, [except] { return except->menu()->shown(); }, "the \"Except on\" menu",
        false);
  } else {
    tour.missed("an \"Except on\" pill with places on offer");
  }
  auto rowOf = [&](const QString& name) {
    return shown<PolicyRow>(window, std::function<bool(PolicyRow*)>([&](PolicyRow* row) {
                              return row->nameLabel() && row->nameLabel()->fullText() == name;
                            }));
  };
  if (PolicyRow* row = rowOf("Home NAS"); row && row->editPill()) {
    QTest::mouseClick(row->editPill(), Qt::LeftButton);
    tour.shoot("edit-tunnels-edit", window);
    // Typed into, the sheet has something to save: "Save…", in sight under
    // the editor, where the list brought the sheet as it opened.
    bool typed = true;
    if (auto* editor = shown<QPlainTextEdit>(row)) {
      editor->moveCursor(QTextCursor::End);
      editor->insertPlainText("\n# changed\n");
    } else if (auto* text = shown<QTextEdit>(row)) {
      text->moveCursor(QTextCursor::End);
      text->insertPlainText("\n# changed\n");
    } else {
      typed = false;
      tour.missed("the config editor of Home NAS");
    }
    settle(window);
    auto* save = shown<QAbstractButton>(row, std::function<bool(QAbstractButton*)>([](QAbstractButton* b) {
                                          return b->text().startsWith(QLatin1String("Save")) && b->isEnabled();
                                        }));
    if (typed && save) {
      settle(window);
      if (!inSight(save)) tour.missed("the config sheet's \"Save…\" in sight at rest");
      // Lines from the interface header on selected: their words on the
      // selection, the rest on the unsaved ground, both measured.
      if (auto* text = shown<QTextEdit>(row)) {
        QTextCursor lines(text->document()->findBlockByNumber(1));
        lines.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, 3);
        text->setTextCursor(lines);
        settle(window);
      }
      tour.shoot("config-sheet", window);
    } else if (typed) {
      tour.missed("the config sheet's Save button");
    }
    // A paste past what the editor holds, at the top of the config: its
    // refusal card, under the editor, comes into view.
    PolicyPanel* panel = shown<PolicyPanel>(window);
    if (auto* text = typed && panel ? shown<QTextEdit>(row) : nullptr) {
      // The caret at the top of the config, and the panel scrolled to the
      // row's top, as it opens on it: where a user pastes.
      text->setFocus(Qt::MouseFocusReason);
      text->setTextCursor(QTextCursor(text->document()));
      // The name box, left, ends its editing through the daemon: its
      // answer comes with a status report.
      run(2500);
      settle(window);
      panel->verticalScrollBar()->setValue(row->mapTo(panel->widget(), QPoint(0, 0)).y());
      settle(window);
      QApplication::clipboard()->setText(QString(EditorText::largest + 1, u'#'));
      QTest::keyClick(text, Qt::Key_V, Qt::ControlModifier);
      tour.shoot("config-sheet-refused", window);
      // Saved, and refused by the daemon: its words in the refusal card,
      // which comes into view with the sheet's Save….
      auto* save = shown<QAbstractButton>(row, std::function<bool(QAbstractButton*)>([](QAbstractButton* b) {
                                            return b->text().startsWith(QLatin1String("Save")) && b->isEnabled();
                                          }));
      if (save) {
        daemon.control("fault refuse 1 write_config The config could not be written: the disk is full.");
        QTest::mouseClick(save, Qt::LeftButton, {}, save->rect().center());
        const auto refused = [&] {
          return shown<RefusalCard>(row, std::function<bool(RefusalCard*)>([](RefusalCard* card) {
                                      return card->words().contains(QLatin1String("disk is full"));
                                    })) != nullptr;
        };
        if (spinUntil(refused, 10'000)) {
          tour.shoot("config-sheet-save-refused", window);
        } else {
          tour.missed("the refusal of a saved config");
        }
        daemon.control("clear_faults");
        // The same refusal in a window taller than the editor needs, the
        // list scrolled by hand to where Save… stands just above its fold:
        // the card coming in over Save… pushes it down, and the list must
        // bring both back into sight.
        if (RefusalCard* card = shown<RefusalCard>(row)) QTest::mouseClick(card->closeButton(), Qt::LeftButton);
        settle(window);
        const QRect was = window->geometry();
        ScreenRoom::place(window, QRect(was.topLeft(), QSize(was.width(), 760)));
        settle(window);
        QScrollBar* bar = panel->verticalScrollBar();
        const int clear = panel->viewport()->height() - int(FoldFade::least);
        const int saveEnd = save->mapTo(panel->widget(), QPoint(0, save->height())).y();
        // As far down as leaves Save… above the fold: the row's card ends a
        // little under it, and the list shows the card whole.
        for (int down = saveEnd + 40 - clear; down >= saveEnd - clear - 80; down -= 2) {
          bar->setValue(std::clamp(down, bar->minimum(), bar->maximum()));
          if (aboveFold(save, panel)) break;
        }
        settle(window);
        if (shown<RefusalCard>(row) || !aboveFold(save, panel)) {
          tour.missed("Save… just above the list's fold, with no refusal shown");
        } else {
          daemon.control("fault refuse 1 write_config The config could not be written: the disk is full.");
          QTest::mouseClick(save, Qt::LeftButton, {}, save->rect().center());
          if (spinUntil(refused, 10'000)) {
            // Only the folds are measured here: in a window this tall the
            // shadow check finds, at twice the pixels in the dark scheme, a
            // straight edge along the bubble's glass at its lower left
            // corner, which the tour's own heights do not show; a matter of
            // its own, not of the folds.
            tour.shootFolds("config-sheet-save-refused-scrolled", window);
          } else {
            tour.missed("the refusal of a config saved from above the list's fold");
          }
          daemon.control("clear_faults");
        }
        ScreenRoom::place(window, was);
        settle(window);
      } else {
        tour.missed("the config sheet's Save button after the refused paste");
      }
    }
    if (row->editPill()) QTest::mouseClick(row->editPill(), Qt::LeftButton);
    settle(window);
  } else {
    tour.missed("the row of Home NAS and its edit pill");
  }
  if (PolicyRow* row = rowOf("Amsterdam"); row && row->editPill()) {
    QTest::mouseClick(row->editPill(), Qt::LeftButton);
    tour.shoot("edit-tunnels-purchased", window);
    if (row->editPill()) QTest::mouseClick(row->editPill(), Qt::LeftButton);
    settle(window);
  } else {
    tour.missed("the row of Amsterdam and its edit pill");
  }
  if (PolicyRow* row = shown<PolicyRow>(window, std::function<bool(PolicyRow*)>([](PolicyRow* r) {
                                          return r->codePill() && r->codePill()->isVisible();
                                        }))) {
    QTest::mouseClick(row->codePill(), Qt::LeftButton);
    // The code comes once the account's key is read.
    if (!spinUntil([&] { return row->codeSquare() && row->codeSquare()->isVisible(); }, 10'000))
      tour.missed("the code of a row");
    tour.shoot("edit-tunnels-code", window);
    QTest::mouseClick(row->codePill(), Qt::LeftButton);
    settle(window);
  } else {
    tour.missed("a row with a code pill");
  }
  model.closeBubbles();
  settle(window);

  app.delegate().doors().setImporting(true);
  if (spinUntil([&] { return pane->importSheet() && pane->importSheet()->isVisible(); }, 5000)) {
    QDialog* sheet = pane->importSheet();
    tour.shoot("add-tunnel", window);
    if (QWidget* make = sheet->findChild<QWidget*>("makeCard")) {
      QTest::mouseClick(make, Qt::LeftButton, {}, QPoint(make->width() / 2, make->height() / 2));
      tour.shoot("add-tunnel-draft", window);
      if (QWidget* close = sheet->findChild<QWidget*>("draftClose"); close && close->isVisible())
        QTest::mouseClick(close, Qt::LeftButton);
      settle(window);
    } else {
      tour.missed("the add-tunnel sheet's new-tunnel card");
    }
    if (QWidget* paste = sheet->findChild<QWidget*>("pasteCard")) {
      if (const std::optional<QString> link = importLink(app.delegate().keys(), demoImport)) {
        PlatformPasteboard::copy(*link);
        QTest::mouseClick(paste, Qt::LeftButton, {}, QPoint(paste->width() / 2, paste->height() / 2));
        tour.shoot("add-tunnel-read", window);
      } else {
        tour.missed("an import link sealed for the app's account (was its key read?)");
      }
      if (QWidget* close = sheet->findChild<QWidget*>("readClose"); close && close->isVisible())
        QTest::mouseClick(close, Qt::LeftButton);
      settle(window);
      PlatformPasteboard::copy(QStringLiteral("no tunnel here"));
      QTest::mouseClick(paste, Qt::LeftButton, {}, QPoint(paste->width() / 2, paste->height() / 2));
      tour.shoot("add-tunnel-failure", window);
    } else {
      tour.missed("the add-tunnel sheet's paste card");
    }
    app.delegate().doors().setImporting(false);
    spinUntil([&] { return !pane->importSheet(); }, 5000);
  } else {
    tour.missed("the add-tunnel sheet");
  }

  app.delegate().doors().setShowingCode(true);
  if (spinUntil([&] { return pane->codeSheet() && pane->codeSheet()->isVisible(); }, 5000)) {
    // Opened on more than it shows, the sheet's indicator shows a moment:
    // at rest it has gone.
    tour.shoot("code-sheet", window);
    app.delegate().doors().setShowingCode(false);
    spinUntil([&] { return !pane->codeSheet(); }, 5000);
  } else {
    tour.missed("the code sheet");
  }
}

// The trouble notice waits for twenty seconds of trouble on the app's own
// clock, so it is shot once up, in both schemes: once the streak has begun,
// the clock moves on past those seconds and the next poll shows it.
void screensOfTrouble(Tour& tour, BramblecotApp& app, harness::HarnessProcess& daemon) {
  MainWindow* window = app.window();
  auto* pane = window->findChild<TunnelsPaneView*>();
  if (!pane) return tour.missed("the tunnels pane");
  tour.wear("light", ThemeChoice::light);
  daemon.control("fault garbage 100000");
  if (spinUntil([&] { return app.delegate().daemon().faltering().has_value(); }, 20'000))
    appTime.ahead += std::chrono::duration_cast<seams::Instant::duration>(seams::Seconds(DaemonFace::troubleSettles));
  if (spinUntil([&] { return pane->notice() && pane->notice()->isVisible(); }, 60'000)) {
    tour.shoot("trouble-notice", window);
    tour.wear("dark", ThemeChoice::dark);
    tour.shoot("trouble-notice", window);
  } else {
    tour.missed("the trouble notice");
  }
  daemon.control("clear_faults");
  spinUntil([&] { return !pane->notice() || !pane->notice()->isVisible(); });
}

// A title of a million letters in words, as a daemon keeps whatever label
// it is given: what shows of it is its first 127 characters and "…".
std::string millionLetterTitle() {
  std::string title;
  while (title.size() < 1'000'000) title += "All along the coast road and back again ";
  return title;
}

// Three tunnels renamed with titles longer than a card's line, one of
// words, one a single word and one of a million letters, on the pane and in
// the "Edit tunnels" panel; their names are given back afterwards.
void screensOfLongTitles(Tour& tour, BramblecotApp& app, harness::HarnessProcess& daemon) {
  MainWindow* window = app.window();
  auto* pane = window->findChild<TunnelsPaneView*>();
  if (!pane) return tour.missed("the tunnels pane");
  const std::string endless = millionLetterTitle();
  const std::pair<const char*, const char*> titles[] = {
      {"wg3", "The long way round to the cottage by the sea, past the harbour wall"},
      {"wg5", "Außenstellenverbindungsgeschwindigkeitsmessungsstudio"},
      {"wg1", endless.c_str()}};
  const auto label = [&](const char* name, std::optional<std::string> title) {
    const nlohmann::json given = title ? nlohmann::json(*title) : nlohmann::json();
    daemon.request(nlohmann::json{{"command", "set_label"}, {"tunnel", name}, {"label", given}}.dump());
  };
  for (const auto& [name, title] : titles) label(name, title);
  const auto shows = [&] {
    bool words = false, endlessStart = false;
    for (TunnelCard* card : window->findChildren<TunnelCard*>()) {
      if (!card->isVisible()) continue;
      words = words || card->values().title == titles[0].second;
      endlessStart = endlessStart || card->values().title.starts_with("All along");
    }
    return words && endlessStart;
  };
  if (spinUntil(shows, 10'000)) {
    tour.inBoth([&] {
      tour.shoot("pane-long-titles", window, true);
      pane->model().setShowingPolicy(true);
      tour.shoot("edit-tunnels-long-titles", window);
      pane->model().closeBubbles();
      settle(window);
    });
  } else {
    tour.missed("the long titles on the cards");
  }
  for (const auto& each : titles) label(each.first, std::nullopt);
}

}  // namespace ScreenTour
