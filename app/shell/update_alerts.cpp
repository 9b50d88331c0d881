/*
 * Builds the texts and buttons of the update alerts, and answers alerts on its own for unattended
 * runs. PressingAlerts::run looks through an alert's buttons for the first whose title is among
 * its configured titles. If one matches, it notes the alert with that title and returns its index
 * without showing anything. If none matches, it notes an empty title and hands the alert to the
 * wrapped Alerts. The UpdateAlerts functions put together the message, informative text and button
 * list for a check result, an install question or a refused install.
 */
#include "shell/update_alerts.hpp"

#include "unicode/unicode.hpp"

#include <algorithm>

int PressingAlerts::run(const Alert& alert) {
  const auto& buttons = alert.buttons;
  // The search runs over the alert's buttons, not over titles_, so the alert's order wins: with
  // titles "Not Now|Download" and buttons {Download, Not Now}, Download at index 0 is pressed.
  const auto found = std::ranges::find_if(
      buttons, [this](const std::string& title) { return std::ranges::find(titles_, title) != titles_.end(); });
  if (found == buttons.end()) {
    if (note_) note_(alert, {});
    // The wrapped alerts' answer passes through unchanged, including -1 for a dismissal.
    return shown_.run(alert);
  }
  if (note_) note_(alert, *found);
  return int(found - buttons.begin());
}

std::vector<std::string> PressingAlerts::titles(std::string_view list) {
  std::vector<std::string> out;
  while (!list.empty()) {
    const auto bar = list.find('|');
    const auto title = list.substr(0, bar);
    if (!title.empty()) out.emplace_back(title);
    // For "a||b|" this yields "a", drops the empty title between the bars, then yields "b"; the
    // trailing bar leaves an empty view, which ends the loop.
    list = bar == std::string_view::npos ? std::string_view() : list.substr(bar + 1);
  }
  return out;
}

namespace UpdateAlerts {

Alert checked(const Updates::Checked& result, const std::optional<std::string>& reason, std::string_view running) {
  const std::string r(running);
  switch (result.kind) {
    case Updates::Checked::Kind::newer: {
      const std::string message = "Bramblecot " + result.words + " is available.";
      // Without a reason the app can replace itself, so the install button comes first and is the
      // default.
      if (!reason) {
        return {message,
                "Version " + r +
                    " is running. Install checks the new version, quits Bramblecot, puts the new one in "
                    "its place and opens it.",
                {downloadAndInstall, download, notNow}};
      }
      return {message,
              "Version " + r + " is running. " + *reason + " Download opens the new version to drag into Applications.",
              {download, notNow}};
    }
    // result.words stands as a sentence of its own before ". Try again later."
    case Updates::Checked::Kind::failed:
      return {"Couldn't check for updates.", result.words + ". Try again later.", {ok}};
    // Breaks out to the shared up-to-date alert after the switch; any kind not listed above also
    // ends there.
    case Updates::Checked::Kind::current: break;
  }
  return {"You're up to date.", "Bramblecot " + r + " is the newest version.", {ok}};
}

Alert installReady(std::string_view version, int connected) {
  const bool one = connected == 1;
  // Only a count of exactly 1 takes the singular wording, and "it" rather than "them" below.
  std::string informative = one ? "1 tunnel is connected. " : std::to_string(connected) + " tunnels are connected. ";
  informative += "Installing quits Bramblecot, which disconnects ";
  informative += one ? "it" : "them";
  informative += ". Tunnels set to start on their own reconnect when it reopens.";
  return {"Install Bramblecot " + std::string(version) + " now?", informative, {installAndReopen, notNow}};
}

Alert installRefused(std::string_view why) {
  return {
      "Couldn't install the update.", capitalised(why) + ". Download opens it to install by hand.", {download, notNow}};
}

std::string capitalised(std::string_view text) {
  if (text.empty()) return {};
  // The length of the first scalar from its lead byte; a byte that leads
  // nothing is left as it is.
  const auto lead = static_cast<unsigned char>(text[0]);
  // A lead byte 0xC3 gives 2 bytes, 0xE2 gives 3 and 0xF0 gives 4; a continuation byte such as
  // 0x80, or a byte from 0xF8 up, gives 1.
  std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
  // A lead byte that promises more bytes than the text holds is treated as a single byte.
  if (length > text.size()) length = 1;
  // Only the first scalar goes through unicode::upper; the rest is appended byte for byte.
  return unicode::upper(text.substr(0, length)) + std::string(text.substr(length));
}

}  // namespace UpdateAlerts
