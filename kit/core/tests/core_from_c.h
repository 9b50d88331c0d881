/*
 * Declares the three C checks with C linkage, so C++ tests can call them too.
 */
#ifndef CORE_FROM_C_H
#define CORE_FROM_C_H

#ifdef __cplusplus
extern "C" {
#endif

int c_account_round_trip(void);
int c_sign_and_ask(void);
int c_failures(void);

#ifdef __cplusplus
}
#endif

#endif
