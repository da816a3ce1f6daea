/* Starts the installed game view on its start-up scene and waits for "SplashEnded". */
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

int main(int argc, char** argv) {
    char generated[1024], db[1024];
    /* Without an argument the generated resources and the database are looked up in the current
       folder. */
    snprintf(generated, sizeof generated, "%s/resources", argc > 1 ? argv[1] : ".");
    snprintf(db, sizeof db, "%s/ww2_data.db", argc > 1 ? argv[1] : ".");
    const gv_setting settings[] = {
        {"content.dir", GV_CONTENT_DIR}, {"content.generated", generated}, {"images.database", db},
        {"host.receiverClass", "outside.Host"}, {"splash.seconds", "0.1"},
    };
    gv_callbacks cb = {onMessage, NULL, NULL, NULL, NULL};
    gv_view view = 0;
    if (gv_create(settings, sizeof settings / sizeof settings[0], &cb, &view) != GV_OK) {
        fprintf(stderr, "gv_create: %s\n", gv_last_error());
        return 1;
    }
    /* At most 300 steps of 0.02 s, so 6 s of game time for a splash set to 0.1 s. */
    for (int i = 0; i < 300 && !splashEnded; ++i)
        if (gv_step(view, 0.02) != GV_OK) {
            fprintf(stderr, "gv_step: %s\n", gv_last_error());
            return 1;
        }
    gv_destroy(view);
    if (!splashEnded) {
        fprintf(stderr, "no SplashEnded\n");
        return 1;
    }
    return 0;
}
