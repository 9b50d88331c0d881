/*
 * Builds the factories the pane calls to make its sheets: the import and account-code sheets over
 * Keys, and the config, privacy and hooks editors over the daemon and the stored defaults. Each
 * factory captures its collaborators by reference, so those must outlive the makers and every
 * sheet they make. Each one returns a SheetBody that pairs the new widget, made without a parent,
 * with a callback that applies a later colour scheme to it and to any inner waiting view.
 */
#include "shell/pane_sheet_bodies.hpp"

#include "account/keys.hpp"
#include "account/privacy_editing.hpp"
#include "config/config_editing_view.hpp"
#include "config/import_body.hpp"
#include "controls/presence_views.hpp"
#include "passphrase/account_code_body.hpp"

PaneSheetMakers PaneSheetBodies::over(Keys& keys, Motion::Timeline& timeline) {
  PaneSheetMakers makers;
  makers.importing = [&keys, &timeline](std::function<void(const std::string&)> kept, std::function<void()> close,
                                        ColorScheme scheme) {
    auto model = ImportModel::make(
        {keys, "this Mac", std::move(kept), std::move(close), true, timeline, ImportBody::desktopPasteboard()});
    auto* waiting = new PresenceView(keys.pending(), "open the code");
    waiting->setScheme(scheme);
    // The waiting view goes inside the body, yet the scheme callback sets both of them separately,
    // both now and on each later change.
    auto* body = new ImportBody(std::move(model), waiting, nullptr, timeline);
    body->setScheme(scheme);
    return SheetBody{body, [body, waiting](ColorScheme now) {
                       body->setScheme(now);
                       waiting->setScheme(now);
                     }};
  };
  makers.importingWidth = ImportBody::sheetWidth;
  makers.importingPadding = ImportBody::sheetPadding;
  makers.code = [&keys, &timeline](ColorScheme scheme) {
    auto* waiting = new PresenceView(keys.pending(), "show the code");
    waiting->setScheme(scheme);
    auto* code = new AccountCodeBody(keys.accounts(),
                                     AccountCodeState::overKeys([&keys](const std::string& id, auto done) {
                                       keys.accountKey(id, "draw a tunnel's code", std::move(done));
                                     }),
                                     waiting, nullptr, {}, std::nullopt, timeline);
    code->setScheme(scheme);
    return SheetBody{code, [code, waiting](ColorScheme now) {
                       code->setScheme(now);
                       waiting->setScheme(now);
                     }};
  };
  return makers;
}

namespace {

std::vector<Syntax::Clash> clashes(const std::vector<PolicyEntries::ClashMark>& marks) {
  std::vector<Syntax::Clash> out;
  for (const PolicyEntries::ClashMark& mark : marks) {
    // Copies each mark's range and note into Qt strings, keeping the order of `marks`.
    out.push_back({QString::fromStdString(mark.range), QString::fromStdString(mark.note)});
  }
  return out;
}

ConfigEditing::Row row(std::function<void()> close, RowName name) {
  // Takes the RowName apart into the row's fields; `name` is moved from.
  return ConfigEditing::Row{std::move(close), std::move(name.moved), std::move(name.keep), std::move(name.follow)};
}

SheetBody sheetOf(ConfigEditingView* sheet) {
  return SheetBody{sheet, [sheet](ColorScheme now) { sheet->setScheme(now); }};
}

}  // namespace

PolicyEditorMakers PaneSheetBodies::editors(DaemonFace& daemon, Defaults& defaults, Motion::Timeline& timeline) {
  PolicyEditorMakers makers;
  makers.config = [&daemon, &timeline](const Proto::TunnelState& tunnel, std::vector<PolicyEntries::ClashMark> marks,
                                       std::function<void()> close, RowName name) {
    // The config and hooks sheets both edit the tunnel through a store bound to its name; only the
    // config sheet gets clash marks.
    return sheetOf(new ConfigEditingView(ConfigEditing::Store::of(daemon, tunnel.name), tunnel, clashes(marks),
                                         row(std::move(close), std::move(name)), nullptr, timeline));
  };
  makers.privacy = [&defaults](PolicyEntries::PrivacyParts parts) {
    // The hushed flag is read afresh on each call and is false when it was never set; the setter
    // only ever writes true.
    PrivacyEditor::Hush hush{[&defaults] { return defaults.boolean(PrivacyEditor::hushedKey).value_or(false); },
                             [&defaults] { defaults.setBoolean(PrivacyEditor::hushedKey, true); }};
    auto* privacy = new PrivacyEditing(PrivacyKind::offered(), std::move(parts.held), std::move(parts.write),
                                       std::move(parts.runningAs), std::move(hush));
    // Without a follow function the editor keeps the state it was built with; with one, each
    // update replaces its held and running states, and the editor keeps the subscription through
    // hold.
    if (parts.follow) {
      privacy->hold(parts.follow([privacy](const PrivacyState& held, const std::optional<PrivacyState>& runningAs) {
        privacy->editor().setHeld(held);
        privacy->editor().setRunningAs(runningAs);
      }));
    }
    return SheetBody{privacy, [privacy](ColorScheme now) { privacy->setScheme(now); }};
  };
  makers.hooks = [&daemon, &timeline](const Proto::TunnelState& tunnel, std::function<void()> close, RowName name) {
    return sheetOf(new ConfigEditingView(ConfigEditing::Store::of(daemon, tunnel.name), tunnel, {},
                                         row(std::move(close), std::move(name)), nullptr, timeline));
  };
  return makers;
}
