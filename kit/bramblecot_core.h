/*
 * The core library of the account crypto, callable from C.
 *
 * The caller owns every buffer. Text arguments are NUL-terminated UTF-8.
 * Text results are written without a terminating NUL; the return value is
 * their length. On any failure nothing is written to the output buffers.
 * Every function may be called from any thread at the same time.
 *
 * A buffer of 256 bytes holds every account link and every phrase; one of
 * 177 * 177 = 31329 bytes holds every module matrix.
 */
#ifndef BRAMBLECOT_CORE_H
#define BRAMBLECOT_CORE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/*
 * The account of a twelve-word BIP-39 English phrase (words separated by
 * any white space, ASCII letters in either case). Writes the 32 characters
 * of the account id to id_out and the 32 key bytes to key_out.
 * Returns 0; 1 when the phrase is not a valid twelve-word phrase or gives
 * no valid key; 2 when a pointer is null or the phrase is not UTF-8.
 */
int32_t bramblecot_account(const char* phrase, char* id_out, uint8_t* key_out);

/*
 * The account of an account link ("BRAMBLECOT://ACCOUNT/V1/<id>/<key>", or
 * the harness scheme; white space and case do not matter). Writes the id's
 * 32 characters and the key's 32 bytes.
 * Returns 0; 1 when the text is not a valid account link or its id does not
 * belong to its key; 2 when a pointer is null or the link is not UTF-8.
 */
int32_t bramblecot_account_from_link(const char* link, char* id_out, uint8_t* key_out);

/*
 * The 109-character account link of a 32-byte key.
 * Returns 109; -1 when the key is not in 1 to n - 1; -2 when a pointer is
 * null or the capacity is below 109.
 */
intptr_t bramblecot_account_link(const uint8_t* key, char* buffer, size_t capacity);

/*
 * The QR Code of a text at error correction level H, as side * side bytes
 * row by row, 1 for a dark module and 0 for a light one.
 * Returns the side (21 to 177); -1 when the text is empty or does not fit a
 * code at level H; -2 when a pointer is null, the text is not UTF-8 or the
 * capacity is below side * side.
 */
int32_t bramblecot_code_modules(const char* text, uint8_t* buffer, size_t capacity);

/*
 * A new twelve-word phrase from 128 bits of the system's entropy, in lower
 * case with single spaces.
 * Returns its length (at most 107); -1 when the entropy source fails; -2
 * when the buffer is null or the capacity is below the length.
 */
intptr_t bramblecot_mint_phrase(char* buffer, size_t capacity);

/*
 * The sign-in signature of a challenge: 130 lower-case hex digits of r, s
 * (in the lower half) and the recovery id, by deterministic ECDSA over
 * secp256k1 on SHA-256 of the fixed challenge prefix and the challenge.
 * Returns 130; -1 for an invalid key or a signing failure; -2 when a
 * pointer is null, the challenge is not UTF-8 or the capacity is below 130.
 */
intptr_t bramblecot_sign_challenge(const uint8_t* key, const char* challenge, char* buffer, size_t capacity);

/*
 * Two word positions a < b <= 11 to ask for, drawn at random; never the
 * previous pair when one is given (a negative value means none). Writes a
 * then b to out.
 * Returns 0; 1 when the entropy source fails; 2 when out is null.
 */
int32_t bramblecot_two_to_ask(int32_t previous_a, int32_t previous_b, uint8_t* out);

#ifdef __cplusplus
}
#endif

#endif /* BRAMBLECOT_CORE_H */
