/* The core library used from plain C, as the app's C callers use it. Each
 * function returns 0 when every check holds, else the number of the first
 * check that failed. */

#include <stdint.h>
#include <string.h>

#include "bramblecot_core.h"
#include "core_from_c.h"

/* The round trip derives an account from a twelve-word phrase, turns its key into a link and
   parses that link back. It passes only when the parsed id and key match the first ones in full. */
int c_account_round_trip(void) {
  char id[32];
  uint8_t key[32];
  char link[256];
  char id_again[32];
  uint8_t key_again[32];
  int32_t status = bramblecot_account("legal winner thank year wave sausage worth useful legal winner thank yellow", id,
                                      key);
  if (status != 0) return 1;
  intptr_t length = bramblecot_account_link(key, link, sizeof link);
  /* A link for a 32-byte key must be 109 characters. The test writes the terminator itself at that
     length before passing the text on as a C string. */
  if (length != 109) return 2;
  link[length] = '\0';
  if (bramblecot_account_from_link(link, id_again, key_again) != 0) return 3;
  /* Both buffers are compared in full, all 32 bytes each, not only up to a terminator. */
  if (memcmp(id, id_again, sizeof id) != 0 || memcmp(key, key_again, sizeof key) != 0) return 4;
  return 0;
}

int c_sign_and_ask(void) {
  uint8_t key[32] = {0};
  char signature[130];
  uint8_t pair[2];
  char phrase[256];
  int32_t side;
  /* 177 * 177 is 31329 bytes, so the grid is static rather than on the stack. */
  static uint8_t modules[177 * 177];
  /* The key is all zero except its last byte, which is 7. An all-zero key is refused, as
     c_failures shows. */
  key[31] = 7;
  if (bramblecot_sign_challenge(key, "c", signature, sizeof signature) != 130) return 1;
  if (bramblecot_two_to_ask(3, 7, pair) != 0) return 2;
  /* The returned pair must rise strictly and stay at most 11. It must also differ from the pair
     passed in: a result of (3, 7) fails here. */
  if (pair[0] >= pair[1] || pair[1] > 11 || (pair[0] == 3 && pair[1] == 7)) return 3;
  if (bramblecot_mint_phrase(phrase, sizeof phrase) <= 0) return 4;
  side = bramblecot_code_modules("HELLO", modules, sizeof modules);
  if (side != 21) return 5;
  return 0;
}

int c_failures(void) {
  char id[32];
  uint8_t key[32];
  char buffer[256];
  uint8_t zero[32] = {0};
  /* Status 2 marks a null phrase, while 1 marks a phrase that fails its checks, such as the single
     word "zoo". */
  if (bramblecot_account(NULL, id, key) != 2) return 1;
  if (bramblecot_account("zoo", id, key) != 1) return 2;
  if (bramblecot_account_from_link("BRAMBLECOT://ACCOUNT/V1/", id, key) != 1) return 3;
  if (bramblecot_account_link(zero, buffer, sizeof buffer) != -1) return 4;
  /* 129 is one byte short of the 130 a signature takes, so -2 is the buffer-too-small result. */
  if (bramblecot_sign_challenge(zero, "c", buffer, 129) != -2) return 5;
  if (bramblecot_two_to_ask(-1, -1, NULL) != 2) return 6;
  if (bramblecot_mint_phrase(NULL, 0) != -2) return 7;
  return 0;
}
