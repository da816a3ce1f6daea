/* The host's lifecycle through the C API, from a plain C program: a paused view runs no frame and
 * answers every call, then goes on; a rotation and back (the picture at each size, touches on the
 * new size, the first size's picture again); the drawing surface lost and restored (the picture
 * before and after the same, on the battle stage and the world map, also with a resize or frames
 * while lost). With KEEP_DIR set, the screenshots at each size stay there to be looked at.
 * Usage: gv_lifecycle_test CONTENT_DIR GEN_DIR */
#include "gameview/gameview.h"
#include "expect.h"

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define MAX_MESSAGES 256
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static char messages[MAX_MESSAGES][128];
static int messageCount = 0;

static void onMessage(void* user, const char* cls, const char* method, const char* value) {
    (void)user;
    (void)cls;
    (void)method;
    pthread_mutex_lock(&lock);
    if (messageCount < MAX_MESSAGES) snprintf(messages[messageCount++], sizeof messages[0], "%s", value);
    pthread_mutex_unlock(&lock);
}

static int hasMessage(const char* value) {
    int found = 0;
    pthread_mutex_lock(&lock);
    for (int i = 0; i < messageCount && !found; ++i) found = strcmp(messages[i], value) == 0;
    pthread_mutex_unlock(&lock);
    return found;
}

/* What the view shows now, with its size; NULL when it cannot be read. */
typedef struct {
    int w, h;
    unsigned char* rgba;
} Picture;

static Picture picture(gv_view v) {
    Picture p = {0, 0, NULL};
    if (gv_pixels(v, NULL, 0, &p.w, &p.h) != GV_OK) return p;
    const size_t n = (size_t)p.w * (size_t)p.h * 4;
    p.rgba = malloc(n);
    if (p.rgba && gv_pixels(v, p.rgba, n, &p.w, &p.h) != GV_OK) {
        free(p.rgba);
        p.rgba = NULL;
    }
    return p;
}

static int samePicture(Picture a, Picture b) {
    return a.rgba && b.rgba && a.w == b.w && a.h == b.h && memcmp(a.rgba, b.rgba, (size_t)a.w * (size_t)a.h * 4) == 0;
}

/* Pixels that are not the background's grey-blue nor black: the stage's units and ground. */
static int litPixels(Picture p) {
    int lit = 0;
    for (size_t i = 0; p.rgba && i < (size_t)p.w * (size_t)p.h * 4; i += 4) lit += (p.rgba[i] | p.rgba[i + 1] | p.rgba[i + 2]) != 0;
    return lit;
}

static const char* keepDir = NULL;

static void keepScreenshot(gv_view v, const char* name) {
    if (!keepDir) return;
    char path[1024];
    snprintf(path, sizeof path, "%s/%s.png", keepDir, name);
    EXPECT(gv_screenshot(v, path) == GV_OK);
}

static void steps(gv_view v, int n) {
    for (int i = 0; i < n; ++i) EXPECT(gv_step(v, 0.02) == GV_OK);
}

/* Paused: no frame runs, every call answers, what was queued runs after the resume. */
static void pauseAndResume(gv_view v) {
    Picture before = picture(v);
    EXPECT(gv_pause(v) == GV_OK);
    EXPECT(gv_pause(v) == GV_OK); /* twice: nothing more */
    EXPECT(gv_step(v, 0.02) == GV_ERR_STATE && strstr(gv_last_error(), "paused"));
    EXPECT(gv_echo(v, "queued while paused") == GV_OK);
    EXPECT(gv_post(v, "testLog", "posted while paused") == GV_OK);
    EXPECT(gv_pointer(v, 0, GV_POINTER_MOVE, 5, 5) == GV_OK);
    EXPECT(gv_set_setting(v, "host.receiverClass", "test.Receiver") == GV_OK);
    int units = -1;
    EXPECT(gv_count_objects(v, "unit", &units) == GV_OK && units == 1);
    Picture paused = picture(v);
    EXPECT(samePicture(before, paused));
    /* Own frames asked for while paused begin with the resume; stopping them is answered too. */
    EXPECT(gv_start(v) == GV_OK);
    EXPECT(gv_stop(v) == GV_OK);
    EXPECT(!hasMessage("queued while paused"));
    EXPECT(gv_resume(v) == GV_OK);
    EXPECT(gv_resume(v) == GV_OK);
    EXPECT(gv_step(v, 0.02) == GV_OK);
    EXPECT(hasMessage("queued while paused"));
    free(before.rgba);
    free(paused.rgba);
}

/* A rotation from landscape to portrait and back. */
static void rotation(gv_view v, int w, int h, const char* name) {
    char shot[64];
    Picture landscape = picture(v);
    EXPECT(landscape.w == w && landscape.h == h);
    snprintf(shot, sizeof shot, "%s_%dx%d", name, w, h);
    keepScreenshot(v, shot);
    EXPECT(gv_resize(v, h, w) == GV_OK);
    Picture portrait = picture(v);
    EXPECT(portrait.w == h && portrait.h == w);
    EXPECT(litPixels(portrait) > h * w / 4);
    snprintf(shot, sizeof shot, "%s_%dx%d", name, h, w);
    keepScreenshot(v, shot);
    EXPECT(gv_resize(v, w, h) == GV_OK);
    Picture back = picture(v);
    EXPECT(samePicture(landscape, back)); /* nothing moved meanwhile: the same picture */
    free(landscape.rgba);
    free(portrait.rgba);
    free(back.rgba);
}

/* The surface lost and restored: the picture before and after is the same. */
static void surfaceCycles(gv_view v) {
    Picture before = picture(v);
    EXPECT(before.rgba != NULL);
    for (int cycle = 0; cycle < 3; ++cycle) {
        EXPECT(gv_surface_lost(v) == GV_OK);
        EXPECT(gv_surface_lost(v) == GV_OK);
        int w = 0, h = 0;
        unsigned char px[4];
        EXPECT(gv_pixels(v, NULL, 0, &w, &h) == GV_OK && w == before.w && h == before.h);
        EXPECT(gv_pixels(v, px, sizeof px, &w, &h) == GV_ERR_STATE && strstr(gv_last_error(), "surface"));
        EXPECT(gv_screenshot(v, "/nonexistent/never.png") == GV_ERR_STATE);
        EXPECT(gv_surface_restored(v) == GV_OK);
        EXPECT(gv_surface_restored(v) == GV_OK);
        Picture after = picture(v);
        EXPECT(samePicture(before, after));
        free(after.rgba);
    }
    free(before.rgba);
}

/* While the surface is lost a rotation takes its size and frames run without drawing. */
static void lostWhileTheViewChanges(gv_view v) {
    Picture before = picture(v);
    EXPECT(gv_resize(v, before.h, before.w) == GV_OK);
    Picture portrait = picture(v);
    EXPECT(gv_resize(v, before.w, before.h) == GV_OK);
    EXPECT(gv_surface_lost(v) == GV_OK);
    EXPECT(gv_resize(v, before.h, before.w) == GV_OK);
    EXPECT(gv_surface_restored(v) == GV_OK);
    Picture restored = picture(v);
    EXPECT(samePicture(portrait, restored)); /* made again at the size it was given meanwhile */
    EXPECT(gv_resize(v, before.w, before.h) == GV_OK);
    EXPECT(gv_surface_lost(v) == GV_OK);
    EXPECT(gv_echo(v, "a frame while lost") == GV_OK);
    steps(v, 3);
    EXPECT(hasMessage("a frame while lost"));
    EXPECT(gv_surface_restored(v) == GV_OK);
    steps(v, 1);
    Picture drawn = picture(v);
    EXPECT(litPixels(drawn) > before.w * before.h / 4);
    free(before.rgba);
    free(portrait.rgba);
    free(restored.rgba);
    free(drawn.rgba);
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s CONTENT_DIR GEN_DIR\n", argv[0]);
        return 2;
    }
    keepDir = getenv("KEEP_DIR");
    char db[1024], audio[1024], generated[1024];
    snprintf(db, sizeof db, "%s/ww2_data.db", argv[2]);
    snprintf(audio, sizeof audio, "file://%s/files/", argv[2]);
    snprintf(generated, sizeof generated, "%s/resources", argv[2]);
    gv_setting settings[] = {
        {"content.dir", argv[1]}, {"content.generated", generated}, {"images.database", db},
        {"audio.folder", audio},  {"host.receiverClass", "test.Receiver"}, {"view.scene", "1"},
        {"view.width", "640"},    {"view.height", "360"},
    };
    const size_t count = sizeof settings / sizeof settings[0];
    gv_callbacks cb = {onMessage, NULL, NULL, NULL, NULL};
    EXPECT(gv_pause(0) == GV_ERR_HANDLE && gv_resume(12345) == GV_ERR_HANDLE);
    EXPECT(gv_resize(0, 10, 10) == GV_ERR_ARGUMENT || gv_resize(0, 10, 10) == GV_ERR_HANDLE);
    EXPECT(gv_surface_lost(0) == GV_ERR_HANDLE && gv_surface_restored(0) == GV_ERR_HANDLE);

    /* The battle stage: one unit a side, the player's in the middle of the view. */
    gv_view v = 0;
    EXPECT(gv_create(settings, count, &cb, &v) == GV_OK);
    if (!v) return 1;
    EXPECT(gv_post(v, "initEnvironment", "winter_5") == GV_OK);
    EXPECT(gv_post(v, "deployUnit", "320_150_0|0,sherman,0,36_61,95_121,0") == GV_OK);
    EXPECT(gv_post(v, "deployUnit", "120_150_0|0,pz4,1,24_61,89_121,0") == GV_OK);
    EXPECT(gv_post(v, "showAllEnemy", "") == GV_OK);
    steps(v, 30);
    pauseAndResume(v);
    steps(v, 5);
    EXPECT(gv_resize(v, 0, 360) == GV_ERR_ARGUMENT && gv_resize(v, 640, 16385) == GV_ERR_ARGUMENT);
    rotation(v, 640, 360, "battle");
    /* A touch on the rotated view lands on the unit where it now is: the middle stays the middle. */
    EXPECT(gv_resize(v, 360, 640) == GV_OK);
    EXPECT(gv_pointer(v, 0, GV_POINTER_DOWN, 180, 320 - 30 * 640.0 / 360) == GV_OK);
    steps(v, 1);
    EXPECT(gv_pointer(v, 0, GV_POINTER_UP, 180, 320 - 30 * 640.0 / 360) == GV_OK);
    steps(v, 1);
    EXPECT(hasMessage("pick:c0"));
    EXPECT(gv_resize(v, 640, 360) == GV_OK);
    steps(v, 2);
    surfaceCycles(v);
    lostWhileTheViewChanges(v);
    EXPECT(gv_destroy(v) == GV_OK);

    /* The world map, without a server. */
    settings[5].value = "2";
    v = 0;
    EXPECT(gv_create(settings, count, &cb, &v) == GV_OK);
    if (!v) return 1;
    steps(v, 30);
    rotation(v, 640, 360, "worldmap");
    surfaceCycles(v);
    EXPECT(gv_destroy(v) == GV_OK);

    if (failures) fprintf(stderr, "%d failures\n", failures);
    else printf("C API lifecycle: all checks passed\n");
    return failures ? 1 : 0;
}
