#pragma once
// Shortening of long identifiers (account ids, config ids) for display.

#include <QString>

namespace Elide {

// Returns `text` unchanged when it has fewer than 13 user-perceived
// characters (grapheme clusters); otherwise its first 5 clusters, "…"
// (U+2026) and its last 5 clusters, 11 clusters in all. Never fails.
QString id(const QString& text);

}  // namespace Elide
