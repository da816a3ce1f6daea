/* Starts the installed game view on its start-up scene and waits for "SplashEnded". It names no
 * path: the installed copy finds its content, generated resources, image database and sounds. */
#include <gameview/gameview.h>

#include <stdio.h>
#include <string.h>

/* Steps a view by hand until onMessage sets this flag, which both ends the loop in main and
   decides the exit status. A failed create or step prints the library's last error and exits with
   1. */
static int splashEnded = 0;

static void onMessage(void* user, const char* cls, const char* method, const char* value) {
    (void)user;
    printf("%s.%s(%s)\n", cls, method, value);
    if (strcmp(value, "SplashEnded") == 0) splashEnded = 1;
}

/* An error line means something the scene needed was not found. */
static int errors = 0;
static void onLog(void* user, int level, const char* text) {
    (void)user;
    fprintf(stderr, "[%d] %s\n", level, text);
    if (level == GV_LOG_ERROR) ++errors;
}

int main(void) {
    const gv_setting settings[] = {{"host.receiverClass", "outside.Host"}, {"splash.seconds", "0.1"}};
    gv_callbacks cb = {onMessage, onLog, NULL, NULL, NULL};
    gv_view view = 0;
    if (gv_create(settings, sizeof settings / sizeof settings[0], &cb, &view) != GV_OK) {
        fprintf(stderr, "gv_create: %s\n", gv_last_error());
        return 1;
    }
    for (int i = 0; i < 300 && !splashEnded; ++i)
        if (gv_step(view, 0.02) != GV_OK) {
            fprintf(stderr, "gv_step: %s\n", gv_last_error());
            return 1;
        }
    gv_destroy(view);
    if (!splashEnded || errors) {
        fprintf(stderr, "%s\n", errors ? "errors were logged" : "no SplashEnded");
        return 1;
    }
    return 0;
}
