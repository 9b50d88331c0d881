/*
 * Builds the daemon-trouble notice in one pass: of() asks Services for a remedy once, then hands
 * that same answer to words() for the text and to actsFor() for the buttons, so the two always
 * agree.
 */
#include "tunnels/trouble_notice.hpp"

std::optional<Services::Remedy> TroubleNotice::remedy(const DaemonTrouble& trouble, const Services& services) {
  return Services::remedy(
      Services::socketOf(trouble), [&services] { return services.engine(); },
      [&services] { return services.legacyJob(); });
}

std::string TroubleNotice::words(const std::optional<Services::Remedy>& remedy, const DaemonTrouble& trouble) {
  // Comparing the optional with an enumerator is false when it is empty, so with no remedy the
  // trouble's own checks below decide.
  if (remedy == Services::Remedy::approve) return "Bramblecot needs your permission to run in the background.";
  if (remedy == Services::Remedy::restart) return "Bramblecot's daemon is not answering.";
  if (trouble.isNotRunning()) return "Bramblecot's daemon is not running.";
  if (trouble.isNotPermitted()) return "This account may not open Bramblecot's daemon.";
  // Same words as the restart remedy, but with no Restart button.
  return "Bramblecot's daemon is not answering.";
}

std::vector<TroubleNotice::Act> TroubleNotice::actsFor(const std::optional<Services::Remedy>& remedy) {
  switch (Services::offer(remedy)) {
    case Services::Offer::approve: return {{"Open Login Items", Services::Offer::approve}};
    case Services::Offer::restart: return {{"Restart It", Services::Offer::restart}};
    // A remedy offering nothing falls through to the empty list, like install.
    case Services::Offer::nothing:
    case Services::Offer::install: break;
  }
  return {};
}

TroubleNotice TroubleNotice::of(const DaemonTrouble& trouble, const Services& services) {
  const auto found = remedy(trouble, services);
  return TroubleNotice{words(found, trouble), actsFor(found)};
}
