#pragma once
// The colour roles the passphrase screen's parts are drawn in. The models
// name a role; the widgets turn it into the theme's colour for the scheme.

enum class Tone { ink, muted, accent, warn, bad, cardEdge };
