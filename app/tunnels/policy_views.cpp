#include "tunnels/policy_views.hpp"

#include <QLabel>
#include <QVBoxLayout>

#include "account/privacy_editing.hpp"
#include "config/config_editing_view.hpp"
#include "controls/presence_views.hpp"
#include "tunnels/add_exception_button.hpp"

namespace {

std::vector<Syntax::Clash> clashes(const std::vector<PolicyEntries::ClashMark>& marks) {
  std::vector<Syntax::Clash> out;
  for (const PolicyEntries::ClashMark& mark : marks) {
    out.push_back({QString::fromStdString(mark.range), QString::fromStdString(mark.note)});
  }
  return out;
}

ConfigEditing::Row row(std::function<void()> close, RowName name) {
  return ConfigEditing::Row{std::move(close), std::move(name.moved), std::move(name.keep), std::move(name.follow)};
}

}  // namespace

PurchasedEditorView::PurchasedEditorView(QWidget* parent) : QWidget(parent) {}

void PurchasedEditorView::setParts(PrivacyEditing* privacyPart, QLabel* headingPart, ConfigEditingView* hooksPart) {
  privacy = privacyPart;
  heading = headingPart;
  hooks = hooksPart;
}

void PurchasedEditorView::setScheme(ColorScheme scheme) {
  if (privacy) privacy->setScheme(scheme);
  if (hooks) hooks->setScheme(scheme);
  if (heading) {
    QPalette palette = heading->palette();
    palette.setColor(QPalette::WindowText, Theme::muted(scheme));
    heading->setPalette(palette);
  }
}

PolicyEntries::Views PolicyViews::of(Daemon& daemon, Defaults& defaults, Presence::Pending& presence) {
  PolicyEntries::Views views;
  views.waiting = [&presence](std::string toward) {
    return ViewMaker([&presence, toward]() -> QWidget* { return new PresenceView(presence, QString::fromStdString(toward)); });
  };
  views.adding = [](AddException picker) {
    return KeptView([picker]() -> QWidget* { return new AddExceptionButton(picker); },
                    [picker](QWidget* view) {
                      if (auto* button = qobject_cast<AddExceptionButton*>(view)) button->setPicker(picker);
                    });
  };
  views.ownEditor = [&daemon](const Proto::TunnelState& tunnel, std::vector<PolicyEntries::ClashMark> marks,
                              std::function<void()> close, RowName name) -> QWidget* {
    return new ConfigEditingView(ConfigEditing::Store::of(daemon, tunnel.name), tunnel, clashes(marks),
                                 row(std::move(close), std::move(name)));
  };
  views.purchasedEditor = [&daemon, &defaults](const Proto::TunnelState& tunnel, PolicyEntries::PrivacyParts parts,
                                               std::function<void()> close, RowName name) -> QWidget* {
    auto* column = new PurchasedEditorView;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);
    PrivacyEditor::Hush hush{[&defaults] { return defaults.boolean(PrivacyEditor::hushedKey).value_or(false); },
                             [&defaults] { defaults.setBoolean(PrivacyEditor::hushedKey, true); }};
    auto* privacy = new PrivacyEditing(PrivacyKind::offered(), std::move(parts.held), std::move(parts.write),
                                       std::move(parts.runningAs), std::move(hush), column);
    if (parts.follow) {
      privacy->hold(parts.follow([privacy](const PrivacyState& held, const std::optional<PrivacyState>& runningAs) {
        privacy->editor().setHeld(held);
        privacy->editor().setRunningAs(runningAs);
      }));
    }
    layout->addWidget(privacy);
    auto* hooks = new QVBoxLayout;
    hooks->setSpacing(10);
    auto* heading = new QLabel(QStringLiteral("HOOKS"), column);
    QFont font = Theme::meta();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    heading->setFont(font);
    hooks->addWidget(heading);
    auto* sheet = new ConfigEditingView(ConfigEditing::Store::of(daemon, tunnel.name), tunnel, {},
                                        row(std::move(close), std::move(name)));
    hooks->addWidget(sheet);
    layout->addLayout(hooks);
    column->setParts(privacy, heading, sheet);
    column->setScheme(ColorScheme::light);
    return column;
  };
  return views;
}
