/*
 * Builds the account panel as one column: title, explanation, a row of account tiles when there
 * are two or more, a reading box holding the caller's waiting view or a confirm note, and a
 * refused box with a retry button. A box for the drawn code is made on demand just above the
 * reading box. The model calls follow after each change; follow sets the tile fills, rebuilds the
 * drawn box for each new link and fades the three boxes in or out. recolour reapplies the scheme
 * to whatever parts exist, after each follow and each setScheme.
 */
#include "passphrase/account_code_body.hpp"

#include "controls/copy_buttons.hpp"
#include "controls/buttons.hpp"
#include "controls/elide.hpp"
#include "controls/fitted_labels.hpp"
#include "controls/small_views.hpp"
#include "controls/symbols.hpp"
#include "passphrase/code_square.hpp"
#include "visual/access_settings.hpp"
#include "visual/fade.hpp"
#include "visual/tile_button.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

QLabel* words(const QString& text, const QFont& font, bool wraps, QWidget* parent) {
  // Unwrapped labels are plain text, so an id is shown as written and never read as markup.
  if (wraps) return WrappedLabel::balanced(text, font, Qt::AlignLeft, parent);
  auto* label = new QLabel(text, parent);
  label->setFont(font);
  label->setTextFormat(Qt::PlainText);
  return label;
}

void colour(QLabel* label, const QColor& colour) {
  // Labels that were never made are skipped, such as confirmLine when a waiting view is given, or
  // idLine before a code is drawn.
  if (!label) return;
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
}

QString qtext(const std::string& text) { return QString::fromStdString(text); }

// The copy card's "Copied" runs on the panel's time unless given its own.
CopyOutside withTimeline(CopyOutside copying, Motion::Timeline& timeline) {
  // Only a missing timeline is filled in; every other field passes through as given.
  if (!copying.timeline) copying.timeline = &timeline;
  return copying;
}

}  // namespace

// The model's callback captures this, but the model calls it only from pick and from an answer, so
// nothing runs before the layout below is built.
AccountCodeBody::AccountCodeBody(std::vector<std::string> accounts, AccountCodeState::Link link, QWidget* waitingView,
                                 QWidget* parent, CopyOutside copying, std::optional<double> scale,
                                 Motion::Timeline& timeline, std::optional<Motion::Access> access)
    : QWidget(parent),
      model(std::move(accounts), std::move(link), [this](bool eased) { follow(eased); }),
      timeline(timeline),
      access(access ? *access : AccessSettings::shared().current()),
      copying(withTimeline(copying, timeline)),
      scale(scale),
      waiting(waitingView) {
  setObjectName("accountCodeBody");
  column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  heading = words(title, Theme::title(), true, this);
  column->addWidget(heading);
  explaining = words(explanation, Theme::tag(), true, this);
  column->addWidget(explaining);

  if (model.tiles()) {
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    row->addStretch(1);
    for (const std::string& id : model.accounts()) {
      auto* tile = new TileButton(Elide::id(qtext(id)), Symbols::painter(Symbols::key, 22, Symbols::Weight::regular),
                                  this, timeline);
      // id is captured by value, so each tile picks its own account.
      connect(tile, &QAbstractButton::clicked, this, [this, id] { model.pick(id); });
      tileButtons.push_back(tile);
      row->addWidget(tile);
    }
    row->addStretch(1);
    column->addLayout(row);
  }

  readingBox = new QWidget(this);
  auto* reading = new QVBoxLayout(readingBox);
  reading->setContentsMargins(0, 12, 0, 12);
  reading->setSpacing(10);
  if (waiting) {
    waiting->setParent(readingBox);
    reading->addWidget(waiting);
  } else {
    // The confirm note stands in only when the caller gave no waiting view.
    confirmLine = words(confirm, Theme::cardNote(), true, readingBox);
    confirmLine->setAlignment(Qt::AlignHCenter);
    reading->addWidget(confirmLine);
  }
  column->addWidget(readingBox);

  refusedBox = new QWidget(this);
  auto* refused = new QVBoxLayout(refusedBox);
  refused->setContentsMargins(0, 0, 0, 0);
  refused->setSpacing(16);
  refusalLine = words(didNotUnlock, Theme::cardNote(), true, refusedBox);
  refused->addWidget(refusalLine);
  retry = new CTA(
      QStringLiteral("Try again"), false, [this] { model.retry(); }, refusedBox);
  retry->setObjectName("tryAgain");
  refused->addWidget(retry);
  column->addWidget(refusedBox);

  // Both boxes start hidden, and follow(false) below sets each Fade's presence without easing.
  // With nothing chosen yet the model shows idle, so neither box appears until showEvent's appear
  // picks an account.
  readingBox->hide();
  refusedBox->hide();
  readingFading = new Fade(readingBox, timeline, this->access);
  refusedFading = new Fade(refusedBox, timeline, this->access);
  follow(false);
}

void AccountCodeBody::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // appear picks the first account only on a showing where none is chosen yet; later showings keep
  // the choice.
  model.appear();
}

void AccountCodeBody::follow(bool eased) {
  using Shows = AccountCodeState::Shows;
  const Shows shows = model.shows();
  // A pick changes what shows at once; an answer fades it.
  const std::optional<double> ease = eased ? std::optional(answerEase) : std::nullopt;
  for (std::size_t i = 0; i < tileButtons.size(); ++i) {
    tileButtons[i]->setFilled(model.chosen() == model.accounts()[i]);
  }

  // A new link makes a fresh square and a fresh copy card: nothing of the
  // last one's "Copied" carries over.
  if (shows != Shows::drawn || drawnFor != model.draws()) {
    // Leaving the drawn state, or a draw count other than the box's, drops the old box together
    // with its child widgets, so every pointer into it is cleared. Picking another account clears
    // the model's link, which drops the box at once.
    delete drawnBox;
    drawnBox = nullptr;
    drawnFading = nullptr;
    codeSquare = nullptr;
    idLine = nullptr;
    rule = nullptr;
    copy = nullptr;
  }
  // Built only when none exists; drawnFor records which draw the box shows.
  if (shows == Shows::drawn && !drawnBox) {
    drawnFor = model.draws();
    const QString link = qtext(*model.drawn());
    drawnBox = new QWidget(this);
    auto* box = new QVBoxLayout(drawnBox);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(16);
    auto* code = new QVBoxLayout;
    code->setSpacing(12);
    codeSquare = new CodeSquare(link, CodeSquare::defaultSide, drawnBox, scale);
    code->addWidget(codeSquare, 0, Qt::AlignHCenter);
    if (model.chosen()) {
      idLine = words(Elide::id(qtext(*model.chosen())), Theme::mono(), false, drawnBox);
      idLine->setAlignment(Qt::AlignHCenter);
      code->addWidget(idLine);
    }
    box->addLayout(code);
    rule = new Rule(QStringLiteral("OR"), drawnBox);
    auto* ruled = new QVBoxLayout;
    ruled->setContentsMargins(0, 2, 0, 2);
    ruled->addWidget(rule);
    box->addLayout(ruled);
    copy = new CopyCard(link, pasteNote, true, drawnBox, copying);
    box->addWidget(copy);
    // Inserted just above the reading box, which keeps tiles, code, reading and refused in that
    // order.
    column->insertWidget(column->indexOf(readingBox), drawnBox);
    // Hidden first so its Fade brings it in, eased when the link came as an answer.
    drawnBox->hide();
    drawnFading = new Fade(drawnBox, timeline, access);
    drawnFading->setPresent(true, ease);
  }
  // shows is a single value, so at most one of these two boxes is set present on each call.
  readingFading->setPresent(shows == Shows::reading, ease);
  refusedFading->setPresent(shows == Shows::refused, ease);
  recolour();
  updateGeometry();
}

void AccountCodeBody::setScheme(ColorScheme scheme) {
  drawnIn = scheme;
  recolour();
}

void AccountCodeBody::recolour() {
  colour(heading, Theme::ink(drawnIn));
  colour(explaining, Theme::muted(drawnIn));
  colour(confirmLine, Theme::muted(drawnIn));
  colour(refusalLine, Theme::warnText(drawnIn));
  colour(idLine, Theme::muted(drawnIn));
  for (TileButton* tile : tileButtons) tile->setScheme(drawnIn);
  if (codeSquare) codeSquare->setScheme(drawnIn);
  if (rule) rule->setScheme(drawnIn);
  if (copy) copy->setScheme(drawnIn);
  retry->setScheme(drawnIn);
}

QStringList AccountCodeBody::lines() const {
  QStringList out;
  for (QLabel* label : {idLine, confirmLine, refusalLine}) {
    // Visibility is judged up to the panel, so a hidden box hides its label even when the panel
    // itself is off screen. The order is id, confirm, refusal.
    if (label && label->isVisibleTo(const_cast<AccountCodeBody*>(this))) out << label->text();
  }
  return out;
}
