/* The view drawing into a window the host made (the setting view.window): an X11 window of this
 * program's own, whose pixels as the X server holds them must be the frame the view drew.
 * Run on a display (tests/support/with_xvfb.sh) with SDL_VIDEODRIVER=x11.
 * Usage: gv_host_window_test CONTENT_DIR GEN_DIR */
#include "gameview/gameview.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Size of the window and of the view alike. Both must agree, because the comparison at the end
   pairs pixel (x, y) of the one with pixel (x, y) of the other. */
enum { W = 640, H = 360 };

static int hit = 0;
static void onMessage(void* user, const char* cls, const char* method, const char* value) {
    (void)user, (void)cls, (void)method;
    /* Only the first 14 characters are compared, the length of "ProjectileHit:" with its colon, so
       whatever follows the colon is accepted. */
    if (strncmp(value, "ProjectileHit:", 14) == 0) hit = 1;
}

/* Tolerance for one colour channel: 100 and 108 count as the same, 100 and 109 do not. */
static int near(int a, int b) { return abs(a - b) <= 8; }

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s CONTENT_DIR GEN_DIR\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "no X display\n");
        return 1;
    }
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, W, H, 0, 0, 0);
    /* Must come before XMapWindow: the server reports MapNotify only to clients that have asked
       for structure events, and the loop below would otherwise wait forever. */
    XSelectInput(display, window, StructureNotifyMask);
    XMapWindow(display, window);
    for (XEvent e;;) {
        XNextEvent(display, &e);
        if (e.type == MapNotify) break;
    }

    char db[1024], audio[1024], generated[1024], handle[32], width[16], height[16];
    snprintf(db, sizeof db, "%s/ww2_data.db", argv[2]);
    snprintf(audio, sizeof audio, "file://%s/files/", argv[2]);
    snprintf(generated, sizeof generated, "%s/resources", argv[2]);
    /* The window's id travels as hexadecimal text, since settings are strings. */
    snprintf(handle, sizeof handle, "0x%lx", (unsigned long)window);
    snprintf(width, sizeof width, "%d", W);
    snprintf(height, sizeof height, "%d", H);
    const gv_setting settings[] = {
        {"content.dir", argv[1]}, {"content.generated", generated}, {"images.database", db},
        {"audio.folder", audio},  {"host.receiverClass", "test.Receiver"}, {"view.scene", "1"},
        {"view.width", width},    {"view.height", height}, {"view.window", handle},
    };
    gv_callbacks cb = {onMessage, NULL, NULL, NULL, NULL};
    gv_view view = 0;
    if (gv_create(settings, sizeof settings / sizeof settings[0], &cb, &view) != GV_OK) {
        fprintf(stderr, "gv_create: %s\n", gv_last_error());
        return 1;
    }
    gv_post(view, "initEnvironment", "steppe_0");
    gv_post(view, "deployUnit", "460_120_0|0,sherman,0,36_61,95_121,0");
    gv_post(view, "deployUnit", "180_120_0|0,pz4,1,24_61,89_121,0");
    gv_post(view, "startShoot", "c0_e0_W7_3_0_12.7_0.5|mg01.wav");
    /* Up to 600 frames of 1/60 s, ten seconds of game time, ending early at the first hit. */
    for (int i = 0; i < 600 && !hit; ++i)
        if (gv_step(view, 1.0 / 60) != GV_OK) {
            fprintf(stderr, "gv_step: %s\n", gv_last_error());
            return 1;
        }
    /* A missing hit counts as a failure but does not end the program, so the pixels are still
       compared. */
    int failures = !hit;
    if (!hit) fprintf(stderr, "no ProjectileHit\n");

    /* The window as the X server holds it, against the frame the view read back. */
    int w = 0, h = 0;
    unsigned char* px = malloc((size_t)W * H * 4);
    /* The size check also protects the loop below, which indexes px with W and H. */
    if (gv_pixels(view, px, (size_t)W * H * 4, &w, &h) != GV_OK || w != W || h != H) {
        fprintf(stderr, "gv_pixels: %s (%dx%d)\n", gv_last_error(), w, h);
        return 1;
    }
    XSync(display, False);
    XImage* shown = XGetImage(display, window, 0, 0, W, H, AllPlanes, ZPixmap);
    long same = 0, varied = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            /* Red is taken from bits 16 to 23, green from 8 to 15, blue from the lowest eight:
               0x123456 gives 0x12, 0x34, 0x56. */
            const unsigned long p = XGetPixel(shown, x, y);
            const unsigned char* q = px + ((size_t)y * W + x) * 4;
            same += near((int)(p >> 16 & 0xff), q[0]) && near((int)(p >> 8 & 0xff), q[1]) && near((int)(p & 0xff), q[2]);
            /* Counts pixels unlike the top left one. Without it, two evenly blank pictures would
               match perfectly and pass. */
            varied += !(near(q[0], px[0]) && near(q[1], px[1]) && near(q[2], px[2]));
        }
    const double match = (double)same / (W * H), detail = (double)varied / (W * H);
    printf("host window 0x%lx: %.3f of its pixels as the view drew them, %.3f unlike the corner\n",
           (unsigned long)window, match, detail);
    /* Of 230400 pixels at most 2304 may differ, and at least 2304 must stand out from the corner. */
    if (match < 0.99 || detail < 0.01) ++failures;
    XDestroyImage(shown);
    free(px);
    if (gv_destroy(view) != GV_OK) ++failures;
    /* The window is the host's: still there after the view is gone. */
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(display, window, &attrs) || attrs.width != W) {
        fprintf(stderr, "the host's window went with the view\n");
        ++failures;
    }
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    return failures ? 1 : 0;
}
