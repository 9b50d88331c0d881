/* A plain C program over the core library, built outside CMake: exits 0
 * when every check of core_from_c.c holds, else names the first failure. */

#include <stdio.h>

#include "core_from_c.h"

int main(void) {
  struct {
    const char* name;
    int (*run)(void);
  } checks[] = {
      {"account round trip", c_account_round_trip},
      {"sign and ask", c_sign_and_ask},
      {"failures", c_failures},
  };
  int failed = 0;
  for (size_t i = 0; i < sizeof checks / sizeof checks[0]; ++i) {
    int step = checks[i].run();
    if (step != 0) {
      fprintf(stderr, "%s: check %d failed\n", checks[i].name, step);
      failed = 1;
    }
  }
  return failed;
}
