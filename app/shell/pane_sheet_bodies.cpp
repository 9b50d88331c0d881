#include "shell/pane_sheet_bodies.hpp"

#include "account/keys.hpp"
#include "config/import_body.hpp"
#include "controls/presence_views.hpp"
#include "passphrase/account_code_body.hpp"
#include "visual/platform.hpp"

PaneSheetMakers PaneSheetBodies::over(Keys& keys, Motion::Timeline& timeline) {
  PaneSheetMakers makers;
  makers.importing = [&keys, &timeline](std::function<void(const std::string&)> kept, std::function<void()> close,
                                        ColorScheme scheme) {
    auto model = ImportModel::make({keys, "this Mac", std::move(kept), std::move(close), true, timeline, [] {
                                      const std::optional<QString> text = PlatformPasteboard::string();
                                      return text ? std::optional<std::string>(text->toStdString()) : std::nullopt;
                                    }});
    auto* waiting = new PresenceView(keys.pending(), "open the code");
    waiting->setScheme(scheme);
    auto* body = new ImportBody(std::move(model), waiting, nullptr, timeline);
    body->setScheme(scheme);
    return SheetBody{body, [body, waiting](ColorScheme now) {
                       body->setScheme(now);
                       waiting->setScheme(now);
                     }};
  };
  makers.code = [&keys, &timeline](ColorScheme scheme) {
    auto* waiting = new PresenceView(keys.pending(), "show the code");
    waiting->setScheme(scheme);
    auto* code = new AccountCodeBody(keys.accounts(), AccountCodeState::overKeys([&keys](const std::string& id, auto done) {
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
