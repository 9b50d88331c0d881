/*
 * Checks the update alerts' texts and buttons, and the wrapper that presses an alert's button by
 * title. UpdateAlerts builds each Alert from a check outcome, an optional block reason and the
 * running version. PressingAlerts sits in front of an Alerts and is given a list of titles. It
 * either returns a button's index and notes the title it pressed, or passes the alert on to be
 * shown and notes an empty press.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "shell/update_alerts.hpp"

namespace {

using Kind = Updates::Checked::Kind;

// A block reason changes only the newer outcome: it drops the install button and puts the reason
// into the informative text. Failed starts its text with the failure words, and current ignores
// the reason entirely.
TEST(UpdateAlerts, TheCheckAnswersByOutcomeAndWhetherInstallIsBlocked) {
  struct Case {
    Updates::Checked result;
    std::optional<std::string> reason;
    Alert alert;
  };
  const std::string blocked = "Bramblecot is running from its disk image.";
  const Case cases[] = {
      {{Kind::newer, "1.3.0"},
       std::nullopt,
       {"Bramblecot 1.3.0 is available.",
        "Version 1.2.0 is running. Install checks the new version, quits Bramblecot, puts the new one in its place "
        "and opens it.",
        {"Download and Install", "Download", "Not Now"}}},
      {{Kind::newer, "1.3.0"},
       blocked,
       {"Bramblecot 1.3.0 is available.",
        "Version 1.2.0 is running. Bramblecot is running from its disk image. Download opens the new version to drag "
        "into Applications.",
        {"Download", "Not Now"}}},
      {{Kind::failed, "No update server is set up yet"},
       std::nullopt,
       {"Couldn't check for updates.", "No update server is set up yet. Try again later.", {"OK"}}},
      {{Kind::failed, "offline"}, blocked, {"Couldn't check for updates.", "offline. Try again later.", {"OK"}}},
      {{Kind::current, ""}, std::nullopt, {"You're up to date.", "Bramblecot 1.2.0 is the newest version.", {"OK"}}},
      {{Kind::current, ""}, blocked, {"You're up to date.", "Bramblecot 1.2.0 is the newest version.", {"OK"}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(UpdateAlerts::checked(c.result, c.reason, "1.2.0"), c.alert) << c.alert.informative;
}

// The count picks singular or plural: 1 gives the singular noun and verb and "it", while 3 gives
// the plural and "them".
TEST(UpdateAlerts, InstallQuestionCountsTheConnectedTunnels) {
  const std::string tail = "Installing quits Bramblecot, which disconnects ";
  const std::string reconnect = ". Tunnels set to start on their own reconnect when it reopens.";
  EXPECT_EQ(UpdateAlerts::installReady("2.0", 1), (Alert{"Install Bramblecot 2.0 now?",
                                                         "1 tunnel is connected. " + tail + "it" + reconnect,
                                                         {"Install and Reopen", "Not Now"}}));
  EXPECT_EQ(UpdateAlerts::installReady("2.0", 3), (Alert{"Install Bramblecot 2.0 now?",
                                                         "3 tunnels are connected. " + tail + "them" + reconnect,
                                                         {"Install and Reopen", "Not Now"}}));
}

// Only the first character is raised, even when it takes more than one byte in UTF-8. A digit, an
// upper-case start and an empty string are left as they are, and the fixed tail is still appended
// after an empty reason.
TEST(UpdateAlerts, RefusalUpperCasesItsFirstCharacterOnly) {
  struct Case {
    std::string words;
    std::string shown;
  };
  const Case cases[] = {
      {"the folder is read-only", "The folder is read-only"},
      {"échec de la copie", "Échec de la copie"},
      {"ǆ digraph", "Ǆ digraph"},
      {"Already upper", "Already upper"},
      {"42 bytes short", "42 bytes short"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UpdateAlerts::installRefused(c.words), (Alert{"Couldn't install the update.",
                                                            c.shown + ". Download opens it to install by hand.",
                                                            {"Download", "Not Now"}}))
        << c.words;
  }
}

}  // namespace

// Stands for the message box: records what reached it.
struct ShownAlerts final : Alerts {
  std::vector<Alert> shown;
  int answer = -1;
  // Returns the set answer whatever the alert, so a test can tell a shown alert's result from a
  // pressed index.
  int run(const Alert& alert) override {
    shown.push_back(alert);
    return answer;
  }
};

// The list is split on bars into titles. The first of the alert's own buttons, in the alert's
// order, whose whole title is in the list is pressed without showing. With no match, the alert
// goes to run and its answer, 7 here, comes back.
TEST(PressingAlerts, PressesTheAlertsFirstListedButtonAndShowsTheRest) {
  struct Case {
    const char* list;
    Alert alert;
    int answer;           // what run gives
    std::string pressed;  // as noted; empty: shown instead
  };
  const Alert offer = UpdateAlerts::checked({Kind::newer, "2.0"}, std::nullopt, "1.0");
  // For example, "Not Now|Download" against the offer's buttons finds Download at index 1 before
  // Not Now at 2, so it answers 1. Empty entries match no button.
  const Case cases[] = {
      {"Download and Install|Install and Reopen|OK", offer, 0, "Download and Install"},
      // The alert's order decides, not the list's.
      {"Not Now|Download", offer, 1, "Download"},
      {"|Not Now||", offer, 2, "Not Now"},
      // A title is matched whole.
      {"Download and", offer, 7, ""},
      {"download", offer, 7, ""},
      {"", offer, 7, ""},
      {"Install and Reopen", UpdateAlerts::installReady("2.0", 1), 0, "Install and Reopen"},
  };
  for (const auto& c : cases) {
    ShownAlerts shown;
    shown.answer = 7;
    std::vector<std::pair<Alert, std::string>> notes;
    // The callback is called once per run, with the pressed title, or with an empty one when the
    // alert was shown.
    PressingAlerts pressing(shown, PressingAlerts::titles(c.list), [&](const Alert& alert, const std::string& pressed) {
      notes.emplace_back(alert, pressed);
    });
    EXPECT_EQ(pressing.run(c.alert), c.answer) << c.list;
    ASSERT_EQ(notes.size(), 1u) << c.list;
    EXPECT_EQ(notes[0].first, c.alert) << c.list;
    EXPECT_EQ(notes[0].second, c.pressed) << c.list;
    EXPECT_EQ(shown.shown.size(), c.pressed.empty() ? 1u : 0u) << c.list;
  }
}
