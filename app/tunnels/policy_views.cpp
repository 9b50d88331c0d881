/*
 * Builds the views that an entry hands its rows, and the column that holds an editor. `of` fills
 * PolicyEntries::Views with closures: a presence prompt bound to the shared pending presence, an
 * add-exception button kept over one shared picker, and two editor makers that wrap the shell's
 * makers in an EditorView. EditorView stacks each part it takes and keeps that part's wear, so one
 * setScheme call recolours every part and the heading together.
 */
#include "tunnels/policy_views.hpp"

#include <QVBoxLayout>

#include <memory>

#include "controls/presence_views.hpp"
#include "tunnels/add_exception_button.hpp"

EditorView::EditorView(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
}

// Reparenting makes the column own the widget. A part without a wear is still laid out, but
// setScheme never recolours it.
void EditorView::add(SheetBody part) {
  part.widget->setParent(this);
  layout()->addWidget(part.widget);
  if (part.wear) wears.push_back(std::move(part.wear));
}

void EditorView::addHeading(QLabel* label) {
  label->setParent(this);
  layout()->addWidget(label);
  heading = label;
}

void EditorView::setScheme(ColorScheme scheme) {
  for (const auto& wear : wears) wear(scheme);
  if (heading) {
    QPalette palette = heading->palette();
    palette.setColor(QPalette::WindowText, Theme::muted(scheme));
    heading->setPalette(palette);
  }
}

PolicyEntries::Views PolicyViews::of(PolicyEditorMakers editors, Presence::Pending& presence) {
  PolicyEntries::Views views;
  // `presence` is captured by reference, so it must outlive every view and maker made here;
  // `toward` is copied into each maker.
  views.waiting = [&presence](std::string toward) {
    return ViewMaker(
        [&presence, toward]() -> QWidget* { return new PresenceView(presence, QString::fromStdString(toward)); });
  };
  views.adding = [](AddException given) {
    // One picker shared by the entry's copies.
    auto picker = std::make_shared<const AddException>(std::move(given));
    // The second closure updates an existing button in place with the newest picker instead of
    // building a new one. A kept view of any other type is left alone.
    return KeptView([picker]() -> QWidget* { return new AddExceptionButton(*picker); },
                    [picker](QWidget* view) {
                      if (auto* button = qobject_cast<AddExceptionButton*>(view)) button->setPicker(*picker);
                    });
  };
  views.ownEditor = [config = editors.config](const Proto::TunnelState& tunnel,
                                              std::vector<PolicyEntries::ClashMark> marks, std::function<void()> close,
                                              RowName name) -> QWidget* {
    auto* view = new EditorView;
    view->add(config(tunnel, std::move(marks), std::move(close), std::move(name)));
    return view;
  };
  views.purchasedEditor = [privacy = editors.privacy, hooks = editors.hooks](
                              const Proto::TunnelState& tunnel, PolicyEntries::PrivacyParts parts,
                              std::function<void()> close, RowName name) -> QWidget* {
    auto* view = new EditorView;
    // The lower column is itself an EditorView, added as a part whose wear forwards the scheme, so
    // its heading and hooks recolour with the outer column.
    view->layout()->setSpacing(18);
    view->add(privacy(std::move(parts)));
    auto* lower = new EditorView;
    lower->layout()->setSpacing(10);
    auto* heading = new QLabel(QStringLiteral("HOOKS"));
    QFont font = Theme::meta();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    heading->setFont(font);
    lower->addHeading(heading);
    lower->add(hooks(tunnel, std::move(close), std::move(name)));
    view->add(SheetBody{lower, [lower](ColorScheme now) { lower->setScheme(now); }});
    // Applies the light scheme at once, so the heading gets its muted colour before any row sets a
    // scheme.
    view->setScheme(ColorScheme::light);
    return view;
  };
  return views;
}
