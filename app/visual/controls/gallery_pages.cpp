// The controls' pages in the gallery: each component in its states.

#include "gallery_pages.hpp"

#include "alert_box.hpp"
#include "buttons.hpp"
#include "popped_menu.hpp"
#include "presence_views.hpp"
#include "refusal_card.hpp"
#include "small_views.hpp"
#include "symbols.hpp"
#include "visual/symbol_names.hpp"

#include <QFontMetricsF>
#include <QLabel>
#include <QMenu>

#include <deque>

namespace {

// Timelines the pictured discs and cards are frozen on, kept for the run.
Motion::SteppedTimeline& frozenTimeline() {
  // A deque keeps every element where it is when another is added at its end, so the reference
  // handed back stays valid for the rest of the run while later pages take timelines of their own;
  // each call gives a fresh timeline, never one another page already froze.
  static std::deque<Motion::SteppedTimeline> timelines;
  return timelines.emplace_back();
}

// Presence desks for the pictured prompts, kept for the run.
Presence::Pending& desk(Motion::Timeline& timeline) {
  // Each desk is held by pointer in a function-level deque, so the reference returned outlives the
  // page that asked for it; the desk is built on the given timeline, which frozenTimeline's
  // storage also keeps for the run.
  static std::deque<std::unique_ptr<Presence::Pending>> desks;
  return *desks.emplace_back(std::make_unique<Presence::Pending>(&timeline));
}

// A muted label in the meta font that names a state on a page; plain text format keeps Qt from
// reading the words as rich text, and the colour goes through the palette so it follows the scheme
// passed in.
QLabel* caption(const QString& text, ColorScheme scheme, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setFont(Theme::meta());
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, Theme::muted(scheme));
  label->setPalette(palette);
  return label;
}

// Moves a widget to `at`, rounded to whole pixels, sizes it, shows it and hands it back so calls
// can chain; a default QSize() is invalid, so leaving `size` out gives the widget its own size
// hint.
template <class W>
W* place(W* widget, QPointF at, QSize size = QSize()) {
  widget->move(at.toPoint());
  widget->resize(size.isValid() ? size : widget->sizeHint());
  widget->show();  // children added to a shown page are not shown by themselves
  return widget;
}

// Two columns of capsules, filled on the left and outlined on the right, enabled in the row at y
// 20 and disabled in the row at 80, then one long title at 140 that widens its capsule; the
// captions sit level with the first two rows.
void ctaPage(std::vector<GalleryPage>& pages) {
  pages.push_back({"controls-cta", QSize(480, 200), {}, [](ColorScheme s) {
                     auto root = std::make_unique<QWidget>();
                     // Each capsule does nothing when pressed; `root` is captured by reference, so
                     // this helper is used only while the page is being built.
                     const auto add = [&](const QString& title, bool filled, bool enabled, QPointF at) {
                       auto* cta = place(new CTA(
                                             title, filled, [] {}, root.get()),
                                         at);
                       cta->setScheme(s);
                       cta->setEnabled(enabled);
                     };
                     add("Continue", true, true, {20, 20});
                     add("Not now", false, true, {150, 20});
                     add("Continue", true, false, {20, 80});
                     add("Not now", false, false, {150, 80});
                     add("Import the tunnels from this account", true, true, {20, 140});
                     place(caption("enabled", s, root.get()), {280, 34});
                     place(caption("disabled (35 %)", s, root.get()), {280, 94});
                     return root;
                   }});
}

// Five plus discs side by side, 84 apart from x 20, each on a frozen timeline of its own so moving
// one disc's time never moves another's.
void plusPage(std::vector<GalleryPage>& pages) {
  pages.push_back({"controls-plus", QSize(440, 110), {}, [](ColorScheme s) {
                     auto root = std::make_unique<QWidget>();
                     // Shown first, so each disc's loop starts on its own
                     // frozen timeline before that is moved on.
                     root->setAttribute(Qt::WA_DontShowOnScreen);
                     root->show();
                     const struct {
                       const char* name;
                       bool hovered;
                       double at;  // seconds into a beckoning disc's loop
                     } states[] = {
                         {"resting", false, 0},
                         {"hovered", true, 0},
                         {"mid-turn", false, 3.5 + 0.2},
                         {"dipped", false, 3.5 + 0.55 + 0.1},
                         {"second dip", false, 3.5 + 0.81 + 0.05},
                     };
                     double x = 20;
                     for (const auto& state : states) {
                       // A fresh timeline per disc; the disc is built with its loop turned on only
                       // for the states that give a time into it.
                       auto& timeline = frozenTimeline();
                       auto* plus = place(new Plus(state.at > 0, root.get(), timeline), {x, 16});
                       plus->setScheme(s);
                       plus->show();
                       if (state.hovered) plus->setHovered(true);
                       // Discs with a time are moved on to that point of their loop; the others
                       // are moved on by one second, after setHovered, so the hovered disc is
                       // pictured as it stands once that second has passed.
                       timeline.advance(state.at > 0 ? state.at : 1);
                       // Captions start 4 pixels left of their disc and sit under it at y 78.
                       place(caption(state.name, s, root.get()), {x - 4, 78});
                       x += 84;
                     }
                     return root;
                   }});
}

// Four round icon buttons 64 apart: one symbol outlined and then filled, then two other symbols,
// one outlined and one filled; all share the label Copy and do nothing when pressed.
void roundIconPage(std::vector<GalleryPage>& pages) {
  pages.push_back({"controls-round-icon", QSize(300, 90), {}, [](ColorScheme s) {
                     auto root = std::make_unique<QWidget>();
                     const struct {
                       const char* symbol;
                       bool filled;
                     } icons[] = {{Symbols::docOnDoc, false},
                                  {Symbols::docOnDoc, true},
                                  {Symbols::xmark, false},
                                  {Symbols::checkmark, true}};
                     double x = 20;
                     for (const auto& icon : icons) {
                       auto* button = place(new RoundIcon(
                                                icon.symbol, "Copy", icon.filled, [] {}, root.get()),
                                            {x, 20});
                       button->setScheme(s);
                       x += 64;
                     }
                     return root;
                   }});
}

void markPage(std::vector<GalleryPage>& pages) {
  pages.push_back({"controls-mark", QSize(420, 190), {}, [](ColorScheme s) {
                     auto root = std::make_unique<QWidget>();
                     // The mark at its default size at the origin, then two at 52, one with its
                     // shadow and one without, with a caption under each.
                     auto* big = place(new Mark(root.get()), {0, 0});
                     big->setScheme(s);
                     auto* shadowed = place(new Mark(52, true, root.get()), {170, 26});
                     shadowed->setScheme(s);
                     auto* plain = place(new Mark(52, false, root.get()), {280, 26});
                     plain->setScheme(s);
                     place(caption("104, shadowed", s, root.get()), {24, 160});
                     place(caption("52, shadowed", s, root.get()), {180, 130});
                     place(caption("52, no shadow", s, root.get()), {290, 130});
                     return root;
                   }});
}

void rulePage(std::vector<GalleryPage>& pages) {
  pages.push_back({"controls-rule", QSize(360, 120), {}, [](ColorScheme s) {
                     auto root = std::make_unique<QWidget>();
                     // Two rules at a fixed 320 wide, one with a short word and one with a long
                     // word, so their lines differ in length.
                     place(new Rule("OR", root.get()), {20, 16}, QSize(320, 20))->setScheme(s);
                     place(new Rule("PASSPHRASE", root.get()), {20, 52}, QSize(320, 20))->setScheme(s);
                     // Only as wide as its word: the lines shrink to nothing.
                     auto* tight = new Rule("PASSPHRASE", root.get());
                     place(tight, {20, 88}, QSize(tight->minimumSizeHint().width(), 20))->setScheme(s);
                     return root;
                   }});
}

// Refusal cards stacked down from y 16, each 380 wide and as tall as its words need at that width,
// with 16 between one card and the next.
void refusalPage(std::vector<GalleryPage>& pages) {
  pages.push_back({"controls-refusal", QSize(420, 330), {}, [](ColorScheme s) {
                     auto root = std::make_unique<QWidget>();
                     double y = 16;
                     for (const char* words :
                          {"The daemon refused it: a tunnel named \"home\" exists already.",
                           "Address = 10.0.0.2/33 is not an address with a prefix length. The line "
                           "was left as it is; fix it and save again, or close the editor to keep "
                           "the config you had. AVeryLongWordWithoutAnyBreakThatMustStillWrapInsideTheCard",
                           ""}) {
                       auto* card = new RefusalCard(
                           QString::fromUtf8(words), [] {}, root.get());
                       card->setScheme(s);
                       // The height is asked for at the same width the card is then given, so the
                       // card's size and the next card's y agree.
                       const int height = card->heightForWidth(380);
                       place(card, {20, y}, QSize(380, height));
                       y += height + 16;
                     }
                     return root;
                   }});
}

// Two presence states: a view over a desk with nothing asked, and a desk with a request that no
// view took, shown by a card over a pane of its own.
void presencePage(std::vector<GalleryPage>& pages) {
  pages.push_back({"controls-presence", QSize(420, 230), {}, [](ColorScheme s) {
                     auto root = std::make_unique<QWidget>();
                     auto& idleTimeline = frozenTimeline();
                     auto& idle = desk(idleTimeline);
                     auto* view = place(new PresenceView(idle, "show the code", root.get()), {20, 12}, QSize(380, 24));
                     view->setScheme(s);
                     // A pending request no view took: the card over a pane.
                     auto& timeline = frozenTimeline();
                     auto& pending = desk(timeline);
                     // The request's answer is ignored; only its pending state is pictured.
                     pending.ask("draw a tunnel's code", false, [](auto) {});
                     timeline.advance(0.25);
                     auto* pane = place(new QWidget(root.get()), {0, 40}, QSize(420, 190));
                     auto* card = new PresenceCard(pending, pane, timeline);
                     card->setScheme(s);
                     // Moving the timeline on by the card's fade after the card is built lets that
                     // span run out on the frozen timeline before the page is pictured.
                     timeline.advance(PresenceCard::fade);
                     return root;
                   }});
}

void menuPage(std::vector<GalleryPage>& pages) {
  // The page ignores the scheme and hands back the built menu itself as the page's widget.
  pages.push_back({"controls-menu",
                   QSize(300, 100),
                   {},
                   [](ColorScheme) {
                     // One coordinator serves every build of this page and lasts the run, because
                     // each built action looks it up by reference when it fires; take comes before
                     // build so each tag finds the act of its own entry.
                     static PoppedMenu::Coordinator coordinator;
                     const std::vector<PoppedMenu::Entry> entries = {
                         PoppedMenu::Header{"Wi-Fi"},
                         PoppedMenu::Item{"Home & Garden  ·  current network", Symbols::wifi, [] {}},
                         PoppedMenu::Item{"<b>Cafe</b>", Symbols::wifi, [] {}},
                         PoppedMenu::Separator{},
                         PoppedMenu::Header{"Wired"},
                         PoppedMenu::Item{"10.0.0.1", Symbols::cableConnector, [] {}},
                     };
                     coordinator.take(entries);
                     return std::unique_ptr<QWidget>(PoppedMenu::build(entries, coordinator));
                   },
                   false});
}

void symbolsPage(std::vector<GalleryPage>& pages) {
  // The symbol names are read once, when the page is registered, and captured by copy, so every
  // later paint draws the same list.
  const auto names = Symbols::known();
  // Adding 2 before dividing by 3 rounds up: 7 names give 3 rows, and the page is 20 plus 64 per
  // row tall, 212 here.
  const int rows = static_cast<int>((names.size() + 2) / 3);
  pages.push_back({"controls-symbols",
                   QSize(600, 20 + rows * 64),
                   [names](QPainter& p, ColorScheme s) {
                     for (int i = 0; i < names.size(); ++i) {
                       // Three columns 200 wide, centred at x 100, 300 and 500; name 4 lands in
                       // the middle column of the second row, at (300, 94).
                       const QPointF centre(100 + (i % 3) * 200, 30 + (i / 3) * 64);
                       Symbols::paint(p, names[i], centre, 24, Symbols::Weight::semibold, Theme::ink(s));
                       p.setFont(Theme::meta());
                       p.setPen(Theme::muted(s));
                       // The name goes in a 200-wide box starting 16 below the symbol's centre,
                       // centred under it.
                       p.drawText(QRectF(centre.x() - 100, centre.y() + 16, 200, 16), Qt::AlignCenter, names[i]);
                     }
                   },
                   {}});
}

// Alerts as they come up, laid into the page rather than in windows of
// their own.
void alertPage(std::vector<GalleryPage>& pages) {
  // Two alert boxes laid into one filled page, one with a single plain button and one with a
  // cancel button and a destructive one.
  pages.push_back({"controls-alert", QSize(520, 400), {}, [](ColorScheme s) {
                     auto root = std::make_unique<QWidget>();
                     // The page paints its scheme's palette as its background, so the boxes sit on
                     // the scheme's window colour.
                     root->setPalette(Theme::palette(s, root->palette()));
                     root->setAutoFillBackground(true);
                     const auto alert = [&](const QString& title, const QString& text, QPointF at) {
                       auto* box = new AlertBox(title, text, root.get());
                       // Qt::Widget makes the box a child painted inside the page instead of a
                       // window of its own; changing window flags hides a widget, so each box is
                       // shown only after its buttons are added.
                       box->setWindowFlags(Qt::Widget);
                       box->setPalette(root->palette());
                       box->setAutoFillBackground(true);
                       box->move(at.toPoint());
                       return box;
                     };
                     AlertBox* upToDate = alert(QString::fromUtf8("You\u2019re up to date."),
                                                QStringLiteral("Bramblecot 1.4.2 is the newest version available."),
                                                {20, 20});
                     upToDate->add(QStringLiteral("OK"), AlertBox::Role::plain);
                     upToDate->show();
                     AlertBox* removal = alert(
                         QString::fromUtf8("Remove 01234\u2026RSTUV from this Mac?"),
                         QStringLiteral("This Mac forgets its copy, and asks for a passphrase again before it does "
                                        "anything else. It deletes nothing on the account itself."),
                         {20, 180});
                     removal->add(QStringLiteral("Cancel"), AlertBox::Role::cancel);
                     removal->add(QStringLiteral("Remove"), AlertBox::Role::destructive);
                     removal->show();
                     return root;
                   }});
}

}  // namespace

// Pages go into the vector in this order, alerts first and symbols last.
void registerControlsGallery(std::vector<GalleryPage>& pages) {
  alertPage(pages);
  ctaPage(pages);
  plusPage(pages);
  roundIconPage(pages);
  markPage(pages);
  rulePage(pages);
  refusalPage(pages);
  presencePage(pages);
  menuPage(pages);
  symbolsPage(pages);
}
