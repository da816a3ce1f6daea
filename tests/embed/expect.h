/* The check of the C test programs of the C API: a failed expectation is written with its place
 * and the API's last error, and counted in `failures`; the program ends with its count. */
#ifndef GV_TESTS_EMBED_EXPECT_H
#define GV_TESTS_EMBED_EXPECT_H

#include "gameview/gameview.h"

#include <stdio.h>

static int failures = 0;

#define EXPECT(cond)                                                                                                   \
    do {                                                                                                               \
        if (!(cond)) {                                                                                                 \
            fprintf(stderr, "%s:%d: expected %s (last error: %s)\n", __FILE__, __LINE__, #cond, gv_last_error());     \
            ++failures;                                                                                                \
        }                                                                                                              \
    } while (0)

#endif
