#pragma once
// The passphrase screen's steps, in order. The first-open page holds one as
// the step it wants the screen to open.

enum class PassphraseStep { choosing, entering, issuing, confirming };
