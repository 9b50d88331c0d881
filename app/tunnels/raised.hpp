#pragma once
// The tone of a card the pane raises: `stop` when it refused to switch the
// tunnel on because of a clash (drawn in the bad colour), `note` when it
// switched the tunnel on despite warnings (drawn in the warn colour).

enum class Raised { stop, note };
