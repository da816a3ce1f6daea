/* The game view's C API: the one seam through which a host (the JNI binding, a C or C++ program,
 * another language's bindings) embeds the game view.
 *
 * A view runs on a frame thread of its own, made by gv_create and ended by gv_destroy: the game
 * view's scenes, its drawing, every host command and every host message live on that thread.
 * Every function may be called from any thread. Host commands posted with gv_post run on the frame
 * thread one at a time in the order they arrived, exactly as a script's command lines do. Frames run
 * either one at a time with a given duration (gv_step, for deterministic hosts and tests) or on
 * the frame thread by themselves, paced by the wall clock (gv_start .. gv_stop).
 *
 * Every function returns GV_OK (0) or an error code; gv_last_error() then gives a readable text
 * for the last failed call on the calling thread. No C++ exception leaves this API. A null, closed
 * or made-up handle gives GV_ERR_HANDLE, never a crash. Strings are UTF-8 and NUL-terminated.
 *
 * One view may be open in a process at a time (the game view's engine is process-wide).
 *
 * Calls from inside the view: the message callback, and the log callback when it is called on the
 * frame thread, run in the middle of a frame. Every function may be called there and none waits
 * for the frame thread: gv_screenshot, gv_pixels, gv_count_objects, gv_stop (the frames stop after
 * the frame under way) and gv_start do their work at once, the queueing functions queue; gv_step
 * and gv_destroy are refused with GV_ERR_STATE, and so is gv_create (a view is open). A log
 * callback on another thread (the world map's receive thread, a sound loader) may be one the frame
 * thread waits for: there every function that waits for the frame thread (gv_step, gv_stop,
 * gv_screenshot, gv_pixels, gv_count_objects, gv_destroy) is refused with GV_ERR_STATE. A
 * screenshot or pixels asked for from a log line written while the frame is being drawn are refused
 * the same way. A line that a log callback writes with gv_log goes to standard error only, never
 * back to the callbacks.
 */
#ifndef GAMEVIEW_GAMEVIEW_H
#define GAMEVIEW_GAMEVIEW_H

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define GV_API __attribute__((visibility("default")))
#else
#define GV_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* 2: four log levels (GV_LOG_*) where 1 had information (0) and error (1).
 * 3: the host's lifecycle (gv_pause, gv_resume, gv_resize, gv_surface_lost, gv_surface_restored). */
#define GV_API_VERSION 3

/* Result codes. */
enum {
    GV_OK = 0,
    GV_ERR_ARGUMENT = 1, /* a null pointer or a value out of range where one is needed */
    GV_ERR_HANDLE = 2,   /* the handle is 0, unknown, or its view was destroyed */
    GV_ERR_SETTING = 3,  /* an unknown setting key or a setting value that does not parse */
    GV_ERR_STATE = 4,    /* not now: e.g. gv_step while the view runs its own frames, a command after
                            the host command onClose unloaded the view, a second open view */
    GV_ERR_STARTUP = 5,  /* the view could not start: content, scene list, first scene */
    GV_ERR_FAILED = 6,   /* the operation itself failed (a frame, a screenshot, a file) */
    GV_ERR_FULL = 7      /* the host command queue is full (host.maxQueuedCommands commands or
                            host.maxQueuedBytes bytes wait): let frames run, then queue again */
};

/* A view handle; 0 is never a view. Handles are never reused within a process. */
typedef uint64_t gv_view;

/* One setting: the same keys as the desktop host's --set KEY=VALUE (see docs/embedding.md). */
typedef struct gv_setting {
    const char* key;
    const char* value;
} gv_setting;

/* Receives one host message: the static method `method` of the class `receiver_class` (the
 * setting host.receiverClass, read at every message) is to be called with `value`. Called on the
 * frame thread; the strings are valid during the call only. It may call any function (see "Calls
 * from inside the view" above: gv_step and gv_destroy give GV_ERR_STATE there). */
typedef void (*gv_message_fn)(void* user, const char* receiver_class, const char* method, const char* value);

/* Log levels, in rising order: per-frame traces, plain information, something odd that the view
 * survives, a failure that stopped an operation. The setting log.level (default info) is the
 * lowest level that reaches the log callback and standard error. */
enum { GV_LOG_DEBUG = 0, GV_LOG_INFO = 1, GV_LOG_WARNING = 2, GV_LOG_ERROR = 3 };

/* Receives one log line of `level` (GV_LOG_*) from log.level up. Called on whichever thread logs
 * (the frame thread, the world map's receive thread, a sound loader): it must be thread-safe. A
 * line repeated many times is coalesced as on every sink: the first few of a second, then one line
 * "TEXT ... and N more like this". */
typedef void (*gv_log_fn)(void* user, int level, const char* text);

/* Called on the frame thread when it starts (before anything else runs on it) and just before it
 * ends (after the view is torn down): a JNI host attaches the thread to its VM there. */
typedef void (*gv_thread_fn)(void* user);

typedef struct gv_callbacks {
    gv_message_fn message;    /* NULL: host messages are written to standard output, one a line */
    gv_log_fn log;            /* NULL: the log goes to standard error only (the setting log.stderr
                                 decides whether it goes there too when a callback is given) */
    gv_thread_fn thread_begin; /* may be NULL */
    gv_thread_fn thread_end;   /* may be NULL */
    void* user;               /* passed to every callback */
} gv_callbacks;

/* The text of the last failed call on this thread ("" when none failed yet). Valid until the next
 * call of this API on the same thread. */
GV_API const char* gv_last_error(void);

/* Writes one line of `level` (GV_LOG_*; a number out of range is taken as the nearest) to the game
 * view's log, where the view's own lines go: a binding reports what went wrong on its side of a
 * host message this way. */
GV_API void gv_log(int level, const char* text);

/* Creates a view from `count` settings (may be 0; `settings` may then be NULL) and starts its frame
 * thread, which loads the scene list and the first scene (setting view.scene, default 0). `callbacks`
 * may be NULL; it is copied. On success *out is the new handle; on failure it is 0. */
GV_API int gv_create(const gv_setting* settings, size_t count, const gv_callbacks* callbacks, gv_view* out);

/* Replaces the message sink (NULL: standard output). It is in effect for the next message sent. */
GV_API int gv_set_message_sink(gv_view view, gv_message_fn fn, void* user);

/* Queues a host command: `name` is the command's exact name, `payload` its one string (NULL is "").
 * It runs after every command queued before it, in the next frame unless that frame's share
 * (host.maxCommandsPerFrame commands, host.frameBudget seconds) is taken by those. Refused, with
 * nothing queued, with GV_ERR_ARGUMENT for a name longer than host.maxNameBytes or a payload longer
 * than host.maxPayloadBytes, and with GV_ERR_FULL while the queue is full; so are the other
 * queueing functions (gv_set_setting, gv_echo, gv_pointer, gv_key) while it is full. gv_destroy
 * drops what is queued without running it. */
GV_API int gv_post(gv_view view, const char* name, const char* payload);

/* Queues a change of one setting; it takes effect on the frame thread between the commands queued
 * before and after it (e.g. host.receiverClass for the next message). */
GV_API int gv_set_setting(gv_view view, const char* key, const char* value);

/* Sends `value` back to the host as a host message: from the frame thread, in order with the
 * commands, through the same path as the game view's own messages (receiver class, sink). A host
 * checks its receiver with it, e.g. how it handles text. */
GV_API int gv_echo(gv_view view, const char* value);

/* Pointer actions for gv_pointer. */
enum { GV_POINTER_DOWN = 0, GV_POINTER_MOVE = 1, GV_POINTER_UP = 2 };

/* Queues a touch or mouse action of pointer `id` (0 is the primary pointer) at view pixel (x, y),
 * measured from the view's bottom-left corner; in order with the commands, as a phone's touches. */
GV_API int gv_pointer(gv_view view, int id, int action, double x, double y);

/* Queues a key going down (`down` 1) or up (0); `name` is the key's name ("space", "a", "escape"). */
GV_API int gv_key(gv_view view, const char* name, int down);

/* Runs one frame of `seconds` game time (> 0) on the frame thread and returns when it is over. Not
 * while the view runs its own frames. */
GV_API int gv_step(gv_view view, double seconds);

/* Lets the frame thread run frames by itself, each taking its real time, paced to the setting
 * frame.seconds (default 1/60), until gv_stop or gv_destroy. */
GV_API int gv_start(gv_view view);
/* Stops the frames that gv_start began, after the frame under way; returns when they have stopped. */
GV_API int gv_stop(gv_view view);

/* Writes what the view shows now as a PNG file. */
GV_API int gv_screenshot(gv_view view, const char* path);

/* Copies what the view shows now as rows of RGBA bytes, top row first, into `rgba` (`capacity`
 * bytes). `width` and `height` receive the size. With `rgba` NULL or `capacity` too small, only the
 * size is given and the call returns GV_ERR_ARGUMENT (NULL: GV_OK), so a host can ask first. */
GV_API int gv_pixels(gv_view view, unsigned char* rgba, size_t capacity, int* width, int* height);

/* Counts the active scene objects of the current scene whose tag is `tag` ("unit", "enemy", "Fire"):
 * a host or a test sees whether units are on the stage or the map. */
GV_API int gv_count_objects(gv_view view, const char* tag, int* count);

/* ---- The host's lifecycle ----
 * A phone host pauses and resumes, rotates, and loses its drawing surface when it goes to the
 * background. Each of these is done on the frame thread and returns when it has been done; from
 * inside the view (the receiver, a log line on the frame thread) it is done at once, and from a
 * log callback on another thread it is refused with GV_ERR_STATE, as the other calls that wait. */

/* Pauses the view: no frame runs after the one under way, neither its own (gv_start) nor a
 * step (gv_step gives GV_ERR_STATE); sounds stop where they are. Game time and everything timed
 * on it (waits, repeating calls, captures, the world map's tick) stop with the frames. The
 * server link stays up and goes on receiving. A paused view answers every call: commands,
 * settings, echoes, pointers and keys are queued and run in the first frame after gv_resume;
 * gv_screenshot and gv_pixels give the last frame; gv_count_objects counts; gv_start and gv_stop
 * set whether frames run once resumed; gv_resize, gv_surface_lost and gv_surface_restored act at
 * once; gv_destroy destroys. Pausing a paused view does nothing. */
GV_API int gv_pause(gv_view view);
/* Lets frames run again. Game time goes on from where it stopped: the first frame after it takes
 * one nominal frame (1/60 s with gv_start, the step's duration with gv_step), not the wall time
 * of the pause, so no long frame and no burst of due calls follows. Sounds go on. Resuming a view
 * that is not paused does nothing. */
GV_API int gv_resume(gv_view view);

/* Gives the view a new size in pixels (1 to 16384 a side), e.g. a rotation from 1280x720 to
 * 720x1280: the drawing target takes the size, the camera keeps its centre and its height in
 * world units, the UI lays itself out again, touches (gv_pointer) are view pixels of the new size,
 * and the scene is drawn again at once (gv_pixels gives the new size, also while paused). */
GV_API int gv_resize(gv_view view, int width, int height);

/* The drawing surface is gone (the app went to the background): the view lets go of every GPU
 * object (textures, atlas pages, text, buffers, targets, its GL context). Until
 * gv_surface_restored nothing is drawn; frames and commands still run if the host lets them;
 * gv_screenshot and gv_pixels with a buffer give GV_ERR_STATE (gv_pixels still gives the size);
 * gv_resize takes the size for the restore. Losing a lost surface does nothing. */
GV_API int gv_surface_lost(gv_view view);
/* A drawing surface is there again: the view makes its GL objects again, every picture from the
 * pixels it keeps and every text from its string, and draws the scene as it is, so gv_pixels at
 * once gives what it gave before the loss. GV_ERR_FAILED when nothing can draw (the surface stays
 * lost). Restoring a surface that is not lost does nothing. */
GV_API int gv_surface_restored(gv_view view);

/* States of the world map's link to the game server, for gv_link_state. */
enum {
    GV_LINK_NONE = 0,       /* the current scene has no server link (the battle stage, a scene change) */
    GV_LINK_CONNECTING = 1, /* a connect is under way */
    GV_LINK_CONNECTED = 2,
    GV_LINK_OFFLINE = 3,    /* lost or not reached; it connects again by itself in *retry_seconds */
    GV_LINK_FAILED = 4      /* not connected, and it does not connect again by itself (server.reconnect
                               false, or no server.host): a tap on the map's link state retries */
};

/* The state of the current scene's link to the game server, and (when offline) the seconds until
 * it connects again by itself, else 0; `retry_seconds` may be NULL. Answers at once on any thread,
 * inside the receiver and the log callbacks too: it never waits for the frame thread. */
GV_API int gv_link_state(gv_view view, int* state, double* retry_seconds);

/* Stops the frames, tears the view down on its frame thread, ends that thread and frees the handle.
 * Commands still queued are dropped (the log says how many). */
GV_API int gv_destroy(gv_view view);

#ifdef __cplusplus
}
#endif

#endif /* GAMEVIEW_GAMEVIEW_H */
