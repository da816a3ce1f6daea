/* The C API from a plain C program: create, post, step, messages, screenshot and pixels, destroy,
 * the errors of bad handles and bad arguments, and every function called from inside the receiver
 * and the log callback.
 * Usage: gv_capi_test CONTENT_DIR GEN_DIR */
#include "gameview/gameview.h"
#include "expect.h"

#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define MAX_MESSAGES 256
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static char messages[MAX_MESSAGES][256];
static char receivers[MAX_MESSAGES][64];
static int messageCount = 0;
static pthread_t frameThread;
static int frameThreadSeen = 0, otherThreadSeen = 0;
static int begun = 0, ended = 0;
static int receiverTableWanted = 1;
static void callEverything(int place);
static int findMessage(const char* prefix);

static void onMessage(void* user, const char* cls, const char* method, const char* value) {
    (void)user;
    pthread_mutex_lock(&lock);
    if (!frameThreadSeen) frameThread = pthread_self(), frameThreadSeen = 1;
    else if (!pthread_equal(frameThread, pthread_self())) otherThreadSeen = 1;
    if (strcmp(value, "exit from the receiver") == 0) exit(7);
    const int runTable = strcmp(value, "run the table") == 0 && receiverTableWanted;
    if (messageCount < MAX_MESSAGES && strcmp(method, "receiveMessage") == 0) {
        snprintf(messages[messageCount], sizeof messages[0], "%s", value);
        snprintf(receivers[messageCount], sizeof receivers[0], "%s", cls);
        ++messageCount;
    }
    pthread_mutex_unlock(&lock);
    if (runTable) {
        receiverTableWanted = 0;
        callEverything(0);
    }
}

/* ---- every function from inside the receiver and the log callback ---- */

/* What each function gives there: on the frame thread (inside the receiver or a log callback it
 * calls) and inside a log callback on another thread. Nothing may wait for the frame thread. */
enum { IN_RECEIVER, IN_FRAME_LOG, IN_OTHER_LOG, PLACES };
static const char* placeNames[PLACES] = {"the receiver", "a log callback on the frame thread",
                                         "a log callback on another thread"};
static const struct {
    const char* name;
    int expected[PLACES];
} calls[] = {
    {"gv_create", {GV_ERR_STATE, GV_ERR_STATE, GV_ERR_STATE}}, /* a view is open */
    {"gv_set_message_sink", {GV_OK, GV_OK, GV_OK}},
    {"gv_post", {GV_OK, GV_OK, GV_OK}},
    {"gv_set_setting", {GV_OK, GV_OK, GV_OK}},
    {"gv_echo", {GV_OK, GV_OK, GV_OK}},
    {"gv_pointer", {GV_OK, GV_OK, GV_OK}},
    {"gv_key", {GV_OK, GV_OK, GV_OK}},
    {"gv_step", {GV_ERR_STATE, GV_ERR_STATE, GV_ERR_STATE}},
    {"gv_start", {GV_OK, GV_OK, GV_OK}},
    {"gv_stop", {GV_OK, GV_OK, GV_ERR_STATE}},
    {"gv_screenshot", {GV_OK, GV_OK, GV_ERR_STATE}},
    {"gv_pixels", {GV_OK, GV_OK, GV_ERR_STATE}},
    {"gv_count_objects", {GV_OK, GV_OK, GV_ERR_STATE}},
    {"gv_pause", {GV_OK, GV_OK, GV_ERR_STATE}},
    {"gv_resume", {GV_OK, GV_OK, GV_ERR_STATE}},
    {"gv_resize", {GV_OK, GV_OK, GV_ERR_STATE}},
    {"gv_surface_lost", {GV_OK, GV_OK, GV_ERR_STATE}},
    {"gv_surface_restored", {GV_OK, GV_OK, GV_ERR_STATE}},
    {"gv_link_state", {GV_OK, GV_OK, GV_OK}},
    {"gv_destroy", {GV_ERR_STATE, GV_ERR_STATE, GV_ERR_STATE}},
    {"gv_log", {GV_OK, GV_OK, GV_OK}},
};
enum { CALLS = sizeof calls / sizeof calls[0] };
static int results[PLACES][CALLS];
static char errorTexts[PLACES][CALLS][160];
static int tableRan[PLACES];
static gv_view tableView = 0;
static const gv_setting* tableSettings = NULL;
static size_t tableSettingCount = 0;
static char tableShot[1100];
static pthread_t frameThreadAtBegin;

/* Calls every function once, in the order of `calls`, and keeps what each returned. */
static void callEverything(int place) {
    gv_view v = tableView, none = 0;
    int w = 0, h = 0, n = 0;
    for (int i = 0; i < CALLS; ++i) {
        int code = GV_OK;
        switch (i) {
        case 0: code = gv_create(tableSettings, tableSettingCount, NULL, &none); break;
        case 1: code = gv_set_message_sink(v, onMessage, NULL); break;
        case 2: code = gv_post(v, "testLog", "posted from the table"); break;
        case 3: code = gv_set_setting(v, "host.receiverClass", "test.Receiver"); break;
        case 4: code = gv_echo(v, "echoed from the table"); break;
        case 5: code = gv_pointer(v, 0, GV_POINTER_MOVE, 10, 10); break;
        case 6: code = gv_key(v, "a", 0); break;
        case 7: code = gv_step(v, 0.02); break;
        case 8: code = gv_start(v); break;
        case 9: code = gv_stop(v); break;
        case 10: code = gv_screenshot(v, tableShot); break;
        case 11: code = gv_pixels(v, NULL, 0, &w, &h); break;
        case 12: code = gv_count_objects(v, "unit", &n); break;
        case 13: code = gv_pause(v); break;
        case 14: code = gv_resume(v); break;
        case 15: code = gv_resize(v, 640, 360); break; /* the size it has */
        case 16: code = gv_surface_lost(v); break;
        case 17: code = gv_surface_restored(v); break;
        case 18: code = gv_link_state(v, &n, NULL); break;
        case 19: code = gv_destroy(v); break;
        case 20: gv_log(GV_LOG_INFO, "written from the table"); break;
        }
        results[place][i] = code;
        snprintf(errorTexts[place][i], sizeof errorTexts[0][0], "%s", code == GV_OK ? "" : gv_last_error());
    }
    tableRan[place] = 1;
}

/* The log lines that reached the callback, with their levels. */
#define MAX_LOGGED 512
static char logged[MAX_LOGGED][96];
static int loggedLevels[MAX_LOGGED];
static int loggedCount = 0, debugLinesSeen = 0;

/* The level of the last line logged with `text`, or -1. */
static int levelOf(const char* text) {
    int level = -1;
    pthread_mutex_lock(&lock);
    for (int i = 0; i < loggedCount; ++i)
        if (strcmp(logged[i], text) == 0) level = loggedLevels[i];
    pthread_mutex_unlock(&lock);
    return level;
}

static void onLog(void* user, int level, const char* text) {
    (void)user;
    pthread_mutex_lock(&lock);
    if (level == GV_LOG_DEBUG) ++debugLinesSeen;
    if (loggedCount < MAX_LOGGED) {
        snprintf(logged[loggedCount], sizeof logged[0], "%s", text);
        loggedLevels[loggedCount++] = level;
    }
    pthread_mutex_unlock(&lock);
    if (strcmp(text, "run the table in the log") == 0 && !tableRan[IN_FRAME_LOG] && begun &&
        pthread_equal(pthread_self(), frameThreadAtBegin))
        callEverything(IN_FRAME_LOG);
    else if (strcmp(text, "run the table off the frame thread") == 0 && !tableRan[IN_OTHER_LOG])
        callEverything(IN_OTHER_LOG);
}

static void* logFromAnotherThread(void* arg) {
    (void)arg;
    gv_log(GV_LOG_INFO, "run the table off the frame thread");
    return NULL;
}

static void onHang(int sig) {
    (void)sig;
    static const char text[] = "a call from inside the view or a process with a view open waits for ever\n";
    if (write(2, text, sizeof text - 1) < 0) _exit(3);
    _exit(3);
}

static void callsFromInsideTheView(gv_view v, const gv_setting* settings, size_t count, const char* dir) {
    tableView = v;
    tableSettings = settings;
    tableSettingCount = count;
    snprintf(tableShot, sizeof tableShot, "%s/inside.png", dir);
    signal(SIGALRM, onHang);
    alarm(60); /* a call that waits for itself hangs: end the test with a reason instead */
    EXPECT(gv_echo(v, "run the table") == GV_OK);
    EXPECT(gv_post(v, "testLog", "run the table in the log") == GV_OK);
    EXPECT(gv_step(v, 0.02) == GV_OK);
    pthread_t other;
    EXPECT(pthread_create(&other, NULL, logFromAnotherThread, NULL) == 0);
    pthread_join(other, NULL);
    alarm(0);
    for (int place = 0; place < PLACES; ++place) {
        if (!tableRan[place]) {
            fprintf(stderr, "the table did not run in %s\n", placeNames[place]);
            ++failures;
            continue;
        }
        for (int i = 0; i < CALLS; ++i) {
            if (results[place][i] != calls[i].expected[place]) {
                fprintf(stderr, "%s in %s: %d, expected %d (%s)\n", calls[i].name, placeNames[place],
                        results[place][i], calls[i].expected[place], errorTexts[place][i]);
                ++failures;
            }
            if (results[place][i] != GV_OK && !errorTexts[place][i][0]) {
                fprintf(stderr, "%s in %s: refused without a text\n", calls[i].name, placeNames[place]);
                ++failures;
            }
        }
    }
    /* What was done from inside took effect: the screenshot exists, the queued work ran, and the
     * frames started from the log callback off the frame thread are stopped from here. */
    EXPECT(access(tableShot, R_OK) == 0);
    EXPECT(gv_stop(v) == GV_OK);
    EXPECT(gv_step(v, 0.02) == GV_OK);
    EXPECT(findMessage("echoed from the table") >= 0);
    unlink(tableShot);
}

static void onBegin(void* user) {
    (void)user;
    frameThreadAtBegin = pthread_self();
    ++begun;
}
static void onEnd(void* user) { (void)user; ++ended; }

/* Index of the first message that starts with `prefix`, or -1. */
static int findMessage(const char* prefix) {
    int found = -1;
    pthread_mutex_lock(&lock);
    /* The found < 0 condition ends the loop at the first match without a return, so the unlock
       below is reached on both outcomes. */
    for (int i = 0; i < messageCount && found < 0; ++i)
        if (strncmp(messages[i], prefix, strlen(prefix)) == 0) found = i;
    pthread_mutex_unlock(&lock);
    return found;
}

/* Steps frames of 1/50 s until a message with `prefix` came, at most `frames`. */
static int stepUntil(gv_view v, const char* prefix, int frames) {
    /* The store is searched before each step and from index 0, so a message that is already there
       is returned without a frame. A prefix that matched once matches again, so each wait needs a
       prefix not seen before. */
    for (int i = 0; i < frames; ++i) {
        int at = findMessage(prefix);
        if (at >= 0) return at;
        if (gv_step(v, 0.02) != GV_OK) return -1;
    }
    /* Catches a message that came with the very last step, which the loop no longer looks at. */
    return findMessage(prefix);
}

static void badHandlesAndArguments(void) {
    gv_view none = 0;
    int w = 0, h = 0;
    unsigned char px[4];
    /* Null and made-up handles: an error code and a text, never a crash. */
    const gv_view handles[] = {0, 1234567, (gv_view)-1};
    for (size_t i = 0; i < sizeof handles / sizeof handles[0]; ++i) {
        gv_view v = handles[i];
        EXPECT(gv_post(v, "testLog", "x") == GV_ERR_HANDLE);
        EXPECT(strlen(gv_last_error()) > 0);
        EXPECT(gv_step(v, 0.02) == GV_ERR_HANDLE);
        EXPECT(gv_start(v) == GV_ERR_HANDLE);
        EXPECT(gv_stop(v) == GV_ERR_HANDLE);
        EXPECT(gv_screenshot(v, "x.png") == GV_ERR_HANDLE);
        EXPECT(gv_pixels(v, px, sizeof px, &w, &h) == GV_ERR_HANDLE);
        EXPECT(gv_set_setting(v, "host.receiverClass", "a.B") == GV_ERR_HANDLE);
        EXPECT(gv_set_message_sink(v, NULL, NULL) == GV_ERR_HANDLE);
        EXPECT(gv_link_state(v, &w, NULL) == GV_ERR_HANDLE);
        EXPECT(gv_destroy(v) == GV_ERR_HANDLE);
    }
    /* Null pointers and bad settings. */
    EXPECT(gv_create(NULL, 0, NULL, NULL) == GV_ERR_ARGUMENT);
    EXPECT(gv_create(NULL, 2, NULL, &none) == GV_ERR_ARGUMENT && none == 0);
    const gv_setting unknown[] = {{"images.databse", "x.db"}};
    EXPECT(gv_create(unknown, 1, NULL, &none) == GV_ERR_SETTING && none == 0);
    EXPECT(strstr(gv_last_error(), "images.databse") != NULL);
    const gv_setting nullValue[] = {{"server.host", NULL}};
    EXPECT(gv_create(nullValue, 1, NULL, &none) == GV_ERR_ARGUMENT);
    const gv_setting badValues[][1] = {{{"view.width", "wide"}}, {{"view.height", "0"}}, {{"server.port", "70000"}},
                                       {{"view.headless", "maybe"}}, {{"frame.seconds", "-1"}}};
    for (size_t i = 0; i < sizeof badValues / sizeof badValues[0]; ++i)
        EXPECT(gv_create(badValues[i], 1, NULL, &none) == GV_ERR_SETTING);
    const gv_setting noContent[] = {{"content.dir", "/nonexistent/content"}};
    EXPECT(gv_create(noContent, 1, NULL, &none) == GV_ERR_STARTUP && none == 0);
    EXPECT(strstr(gv_last_error(), "/nonexistent/content") != NULL);
}

/* ---- log levels ---- */

/* The four levels reach the callback as they are, from log.level up, and log.level changes while
 * the view runs. */
static void logLevels(gv_view v) {
    EXPECT(debugLinesSeen == 0); /* the battle so far logged traces, below the default level info */
    const struct {
        const char* level; /* log.level set first, or NULL */
        int written;
        const char* text;
        int arrives; /* the level it arrives with, -1: not at all */
    } cases[] = {
        {NULL, GV_LOG_DEBUG, "a trace at info", -1},
        {NULL, GV_LOG_INFO, "information at info", GV_LOG_INFO},
        {NULL, GV_LOG_WARNING, "a warning at info", GV_LOG_WARNING},
        {NULL, GV_LOG_ERROR, "an error at info", GV_LOG_ERROR},
        {"debug", GV_LOG_DEBUG, "a trace at debug", GV_LOG_DEBUG},
        {"error", GV_LOG_WARNING, "a warning at error", -1},
        {NULL, GV_LOG_ERROR, "an error at error", GV_LOG_ERROR},
        {"info", 7, "a level beyond error", GV_LOG_ERROR},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        if (cases[i].level) {
            EXPECT(gv_set_setting(v, "log.level", cases[i].level) == GV_OK);
            EXPECT(gv_step(v, 0.02) == GV_OK);
        }
        gv_log(cases[i].written, cases[i].text);
        if (levelOf(cases[i].text) != cases[i].arrives) {
            fprintf(stderr, "\"%s\" arrived with level %d, expected %d\n", cases[i].text, levelOf(cases[i].text),
                    cases[i].arrives);
            ++failures;
        }
    }
    EXPECT(gv_set_setting(v, "log.level", "loud") == GV_ERR_SETTING);
}

/* ---- exit() with a view open ---- */

static void* stepForEver(void* view) {
    while (gv_step(*(gv_view*)view, 0.02) == GV_OK) {
    }
    return NULL;
}

/* The child's side: a view in some state, then exit(7) (from inside the receiver for "receiver"). */
static int exitWithTheViewOpen(const char* how, const gv_setting* settings, size_t count) {
    gv_callbacks cb = {onMessage, NULL, NULL, NULL, NULL};
    static gv_view v = 0;
    if (gv_create(settings, count, &cb, &v) != GV_OK) return 2;
    pthread_t stepper;
    if (strcmp(how, "running") == 0) {
        gv_start(v);
    } else if (strcmp(how, "stepping") == 0) {
        pthread_create(&stepper, NULL, stepForEver, &v);
    } else {
        gv_echo(v, "exit from the receiver");
        gv_step(v, 0.02);
        return 3; /* the receiver did not end the process */
    }
    gv_echo(v, "a frame ran");
    for (int i = 0; i < 100000 && findMessage("a frame ran") < 0; ++i) sched_yield();
    exit(7);
}

extern char** environ;

/* exit() while the view runs its own frames, while another thread steps, and from inside the
 * receiver: the process ends with the host's status, not with an abort. */
static void exitWhileAViewIsOpen(char** argv) {
    const char* cases[] = {"running", "stepping", "receiver"};
    alarm(120);
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        char how[64];
        snprintf(how, sizeof how, "exit:%s", cases[i]);
        char* args[] = {argv[0], argv[1], argv[2], how, NULL};
        pid_t child = 0;
        int status = 0;
        EXPECT(posix_spawn(&child, argv[0], NULL, NULL, args, environ) == 0);
        EXPECT(waitpid(child, &status, 0) == child);
        if (!(WIFEXITED(status) && WEXITSTATUS(status) == 7)) {
            fprintf(stderr, "exit() %s: the process ended with %s %d, not exit code 7\n", cases[i],
                    WIFSIGNALED(status) ? "signal" : "exit code", WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status));
            ++failures;
        }
    }
    alarm(0);
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s CONTENT_DIR GEN_DIR\n", argv[0]);
        return 2;
    }
    char db[1024], audio[1024], generated[1024], shot[1100];
    snprintf(db, sizeof db, "%s/ww2_data.db", argv[2]);
    snprintf(audio, sizeof audio, "file://%s/files/", argv[2]);
    snprintf(generated, sizeof generated, "%s/resources", argv[2]);
    char dir[] = "/tmp/gv_capi_XXXXXX";
    if (!mkdtemp(dir)) return 2;
    snprintf(shot, sizeof shot, "%s/shot.png", dir);

    if (argc < 4) {
        signal(SIGALRM, onHang);
        badHandlesAndArguments();
        exitWhileAViewIsOpen(argv);
    }

    const gv_setting settings[] = {
        {"content.dir", argv[1]},   {"content.generated", generated}, {"images.database", db},
        {"audio.folder", audio},    {"host.receiverClass", "test.Receiver"}, {"view.scene", "1"},
        {"view.width", "640"},      {"view.height", "360"},
    };
    if (argc >= 4 && strncmp(argv[3], "exit:", 5) == 0)
        return exitWithTheViewOpen(argv[3] + 5, settings, sizeof settings / sizeof settings[0]);
    gv_callbacks cb = {onMessage, onLog, onBegin, onEnd, NULL};
    gv_view v = 0;
    EXPECT(gv_create(settings, sizeof settings / sizeof settings[0], &cb, &v) == GV_OK);
    EXPECT(v != 0);
    if (!v) return 1;
    /* The battle stage has no server link. */
    int link = -1;
    double retry = -1;
    EXPECT(gv_link_state(v, &link, &retry) == GV_OK && link == GV_LINK_NONE && retry == 0);
    EXPECT(gv_link_state(v, NULL, NULL) == GV_ERR_ARGUMENT);
    EXPECT(begun == 1 && ended == 0);
    gv_view second = 0;
    EXPECT(gv_create(settings, 1, NULL, &second) == GV_ERR_STATE && second == 0);

    /* A shot from c0 at e0: numbers come back in their own format (05 -> 5, 0.50 -> 0.5). */
    EXPECT(gv_post(v, "initEnvironment", "steppe_0") == GV_OK);
    EXPECT(gv_post(v, "deployUnit", "500_210_0|0,sherman,0,36_61,95_121,0") == GV_OK);
    EXPECT(gv_post(v, "deployUnit", "200_210_0|0,pz4,1,24_61,89_121,0") == GV_OK);
    EXPECT(gv_post(v, "startShoot", "c0_e0_W7_05_0_12.7_0.50|mg01.wav") == GV_OK);
    const int hit = stepUntil(v, "ProjectileHit:", 300);
    EXPECT(hit >= 0);
    if (hit >= 0) {
        EXPECT(strcmp(messages[hit], "ProjectileHit:c0_e0_W7_0_5_0.5") == 0);
        EXPECT(strcmp(receivers[hit], "test.Receiver") == 0);
    }
    /* The receiver class is read at every message; a setting change lands between commands. */
    EXPECT(gv_set_setting(v, "host.receiverClass", "test.Other") == GV_OK);
    EXPECT(gv_post(v, "startRocketLaunch", "c0_e0") == GV_OK);
    const int rocket = stepUntil(v, "RocketHit:", 300);
    EXPECT(rocket >= 0 && strcmp(messages[rocket], "RocketHit:c0_e0") == 0 && strcmp(receivers[rocket], "test.Other") == 0);
    EXPECT(frameThreadSeen && !otherThreadSeen);
    logLevels(v);
    callsFromInsideTheView(v, settings, sizeof settings / sizeof settings[0], dir);
    EXPECT(gv_set_setting(v, "no.such.key", "1") == GV_ERR_SETTING);
    EXPECT(gv_step(v, 0) == GV_ERR_ARGUMENT);
    EXPECT(gv_post(v, NULL, "x") == GV_ERR_ARGUMENT);

    /* Pictures: a PNG file, and the RGBA pixels after asking for the size. */
    EXPECT(gv_screenshot(v, shot) == GV_OK);
    EXPECT(access(shot, R_OK) == 0);
    int w = 0, h = 0;
    unsigned char small[16];
    EXPECT(gv_pixels(v, NULL, 0, &w, &h) == GV_OK && w == 640 && h == 360);
    EXPECT(gv_pixels(v, small, sizeof small, &w, &h) == GV_ERR_ARGUMENT);
    unsigned char* px = malloc((size_t)w * (size_t)h * 4);
    EXPECT(px && gv_pixels(v, px, (size_t)w * (size_t)h * 4, &w, &h) == GV_OK);
    int lit = 0;
    for (size_t i = 0; px && i < (size_t)w * (size_t)h * 4; i += 4) lit |= px[i] | px[i + 1] | px[i + 2];
    EXPECT(lit);
    free(px);

    /* Own frames: no stepping meanwhile; stop returns when they have stopped. */
    EXPECT(gv_start(v) == GV_OK);
    EXPECT(gv_step(v, 0.02) == GV_ERR_STATE);
    EXPECT(gv_post(v, "testLog", "while running") == GV_OK);
    EXPECT(gv_stop(v) == GV_OK);
    EXPECT(gv_step(v, 0.02) == GV_OK);

    /* onClose unloads the view: later commands are a clear error, destroying still works. */
    EXPECT(gv_post(v, "onClose", "") == GV_OK);
    EXPECT(gv_step(v, 0.02) == GV_OK);
    EXPECT(gv_post(v, "testLog", "after onClose") == GV_ERR_STATE);
    EXPECT(strstr(gv_last_error(), "onClose") != NULL);

    EXPECT(gv_destroy(v) == GV_OK);
    EXPECT(ended == 1);
    EXPECT(gv_post(v, "testLog", "after destroy") == GV_ERR_HANDLE);
    EXPECT(gv_destroy(v) == GV_ERR_HANDLE);

    /* A new view after the old one; its handle is new. */
    gv_view again = 0;
    EXPECT(gv_create(settings, sizeof settings / sizeof settings[0], NULL, &again) == GV_OK && again != v);
    EXPECT(gv_destroy(again) == GV_OK);

    unlink(shot);
    rmdir(dir);
    if (failures) fprintf(stderr, "%d failures\n", failures);
    else printf("C API: all checks passed\n");
    return failures ? 1 : 0;
}
