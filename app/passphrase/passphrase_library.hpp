#pragma once
// The core library's functions the passphrase flow calls, behind one seam
// so tests can make minting or picking fail. The default is the real
// library.

#include "bramblecot_core.h"

#include <cstddef>
#include <cstdint>
#include <functional>

struct PassphraseLibrary {
  std::function<intptr_t(char* buffer, std::size_t capacity)> mintPhrase = bramblecot_mint_phrase;
  std::function<int32_t(int32_t previousA, int32_t previousB, uint8_t* out)> twoToAsk = bramblecot_two_to_ask;
  std::function<int32_t(const char* phrase, char* idOut, uint8_t* keyOut)> account = bramblecot_account;
  std::function<int32_t(const char* link, char* idOut, uint8_t* keyOut)> accountFromLink = bramblecot_account_from_link;
};
