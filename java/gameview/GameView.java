package gameview;

import java.util.Arrays;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.concurrent.ConcurrentHashMap;
import java.util.concurrent.atomic.AtomicLong;

/**
 * The game view, embedded in this Java host.
 *
 * <p>A view runs on a frame thread of its own (named "gameview-frame", attached to this VM as a
 * daemon thread while the view is open: it keeps no VM alive; a view still open when the VM shuts
 * down is closed by a shutdown hook). Host commands posted from any thread run there one at a time in the order
 * they arrived. Host messages are delivered on that thread to the static method
 * {@code receiveMessage(String)} of the class named by the setting {@code host.receiverClass},
 * looked up at every message through the class loader given at creation (by default the creating
 * thread's context class loader). A receiver that throws, or a class or method that does not
 * exist, is logged and the view goes on.
 *
 * <p>Frames run either one at a time, {@link #step(double)}, or by themselves between
 * {@link #start()} and {@link #stop()}. Every failure is a {@link GameViewException}.
 *
 * <p>The native library is {@code libgameview_jni.so} (next to {@code libgameview.so}); it is
 * loaded from the system property {@code gameview.library} (a full path) when set, otherwise from
 * {@code java.library.path}.
 */
public final class GameView implements AutoCloseable {
    static {
        String path = System.getProperty("gameview.library");
        if (path != null && !path.isEmpty()) System.load(path);
        else System.loadLibrary("gameview_jni");
        // A host that ends the VM (System.exit, or its last thread ends) with a view open: the view
        // is closed while Java still runs, so its frame thread leaves the VM in order.
        Runtime.getRuntime().addShutdownHook(new Thread(GameView::closeAtExit, "gameview-exit"));
    }

    private static final Set<GameView> openViews = ConcurrentHashMap.newKeySet();

    private final AtomicLong handle;

    private GameView(long handle) {
        this.handle = new AtomicLong(handle);
        openViews.add(this);
    }

    private static void closeAtExit() {
        for (GameView view : openViews) {
            long h = view.handle.get();
            try {
                // False: the frame thread is inside the receiver (which may be what called exit);
                // the library ends it with the process.
                if (h != 0 && nativeCloseAtExit(h)) view.handle.compareAndSet(h, 0);
            } catch (GameViewException e) {
                System.err.println("[error] GameView: closing the view at exit: " + e.getMessage());
            }
        }
    }

    /** Creates a view from settings (the desktop host's keys, see docs/embedding.md). */
    public static GameView create(Map<String, String> settings) {
        ClassLoader loader = Thread.currentThread().getContextClassLoader();
        return create(settings, loader != null ? loader : GameView.class.getClassLoader());
    }

    /** Creates a view whose receiver classes are found through {@code loader}. */
    public static GameView create(Map<String, String> settings, ClassLoader loader) {
        if (settings == null) throw new GameViewException(GameViewException.ARGUMENT, "the settings are null");
        String[] keys = new String[settings.size()];
        String[] values = new String[settings.size()];
        int i = 0;
        for (Map.Entry<String, String> e : settings.entrySet()) {
            keys[i] = e.getKey();
            values[i] = e.getValue();
            ++i;
        }
        return new GameView(nativeCreate(keys, values, loader));
    }

    /** Queues the host command {@code name} with its one string {@code payload} (null is ""). */
    public void post(String name, String payload) {
        nativePost(open("post " + name), name, payload == null ? "" : payload);
    }

    /** Queues a setting change; it takes effect between the commands posted before and after it. */
    public void setSetting(String key, String value) {
        nativeSetSetting(open("setSetting " + key), key, value);
    }

    /**
     * Sends {@code value} back as a host message, from the frame thread in order with the
     * commands, through the same path as the game view's own messages: checks the receiver.
     */
    public void echo(String value) {
        nativeEcho(open("echo"), value);
    }

    /** Pointer actions for {@link #pointer}. */
    public static final int POINTER_DOWN = 0, POINTER_MOVE = 1, POINTER_UP = 2;

    /**
     * Queues a touch or mouse action of pointer {@code id} (0 is the primary pointer) at view pixel
     * (x, y) from the bottom-left corner, in order with the commands.
     */
    public void pointer(int id, int action, double x, double y) {
        nativePointer(open("pointer"), id, action, x, y);
    }

    /** Queues a key going down or up ("space", "a", "escape"). */
    public void key(String name, boolean down) {
        nativeKey(open("key " + name), name, down);
    }

    /** Runs one frame of {@code seconds} game time and returns when it is over. */
    public void step(double seconds) {
        nativeStep(open("step"), seconds);
    }

    /** Lets the view run its own frames (in real time) until {@link #stop()} or {@link #close()}. */
    public void start() {
        nativeStart(open("start"));
    }

    /** Stops the frames that {@link #start()} began; returns when they have stopped. */
    public void stop() {
        nativeStop(open("stop"));
    }

    /**
     * Pauses the view (the activity pauses): no frame runs after the one under way, neither its
     * own nor a {@link #step(double)} (refused with {@link GameViewException#STATE}); sounds stop.
     * Game time and everything timed on it stop with the frames; the server link stays. Every
     * other call answers: what is posted runs after {@link #resume()}, pictures give the last
     * frame. Pausing a paused view does nothing.
     */
    public void pause() {
        nativePause(open("pause"));
    }

    /**
     * Lets frames run again; game time goes on from where it stopped (the first frame takes one
     * nominal frame, not the time of the pause), sounds go on.
     */
    public void resume() {
        nativeResume(open("resume"));
    }

    /**
     * Gives the view a new size in pixels, 1 to 16384 a side (a rotation): the camera keeps its
     * centre, the UI lays itself out again, pointers are pixels of the new size, and the scene is
     * drawn again at once.
     */
    public void resize(int width, int height) {
        nativeResize(open("resize"), width, height);
    }

    /**
     * The drawing surface is gone (surfaceDestroyed): the view lets go of every GPU object. Until
     * {@link #surfaceRestored()} nothing is drawn, and {@link #screenshot} and {@link #pixels}
     * are refused with {@link GameViewException#STATE}.
     */
    public void surfaceLost() {
        nativeSurfaceLost(open("surfaceLost"));
    }

    /**
     * A drawing surface is there again (surfaceCreated): the view makes its GPU objects again and
     * draws the scene as it is, the picture it showed before the loss.
     */
    public void surfaceRestored() {
        nativeSurfaceRestored(open("surfaceRestored"));
    }

    /** Writes what the view shows now as a PNG file. */
    public void screenshot(String path) {
        nativeScreenshot(open("screenshot"), path);
    }

    /** What the view shows now: {@code width * height * 4} RGBA bytes, top row first. */
    public Pixels pixels() {
        int[] size = new int[2];
        byte[] rgba = nativePixels(open("pixels"), size);
        return new Pixels(size[0], size[1], rgba);
    }

    /** How many active scene objects of the current scene have the tag ("unit", "enemy", "Fire"). */
    public int countObjects(String tag) {
        return nativeCountObjects(open("countObjects"), tag);
    }

    /**
     * The state of the world map's link to the game server, and the seconds until it connects
     * again by itself when it is offline. Answers at once on any thread, inside the receiver too.
     */
    public LinkState linkState() {
        double[] retry = new double[1];
        int state = nativeLinkState(open("linkState"), retry);
        LinkState.State[] all = LinkState.State.values();
        return new LinkState(state >= 0 && state < all.length ? all[state] : LinkState.State.NONE, retry[0]);
    }

    /**
     * The log lines written since the last call, oldest first, from the level of the setting
     * {@code log.level} up (default info), each labelled as standard error shows it:
     * {@code "[debug] "}, {@code "[info] "}, {@code "[warning] "} or {@code "[error] "}. The view
     * keeps the last 10,000. The same lines go to standard error as the desktop host writes them
     * (the setting {@code log.stderr=false} turns that off).
     */
    public List<String> takeLog() {
        return Arrays.asList(nativeTakeLog(open("takeLog")));
    }

    /** Whether {@link #close()} has not been called yet. */
    public boolean isOpen() {
        return handle.get() != 0;
    }

    /**
     * Stops the frames, tears the view down and ends its frame thread. Commands still queued are
     * dropped; calls after this one fail with {@link GameViewException#HANDLE}. Calling it again
     * does nothing. From inside the receiver (on the frame thread) it is refused with
     * {@link GameViewException#STATE} and the view stays open as it was.
     */
    @Override
    public void close() {
        long h = handle.get();
        if (h == 0) return;
        nativeClose(h); // throws when refused: the handle stays
        handle.compareAndSet(h, 0);
        openViews.remove(this);
    }

    /** One picture of the view. */
    public static final class Pixels {
        public final int width;
        public final int height;
        public final byte[] rgba;

        Pixels(int width, int height, byte[] rgba) {
            this.width = width;
            this.height = height;
            this.rgba = rgba;
        }
    }

    /** The world map's link to the game server at one moment. */
    public static final class LinkState {
        /** The same states as the C API's GV_LINK_* values, in their order. */
        public enum State {
            /** The current scene has no server link. */
            NONE,
            /** A connect is under way. */
            CONNECTING,
            CONNECTED,
            /** Lost or not reached; it connects again by itself after {@link #retrySeconds}. */
            OFFLINE,
            /** Not connected, and it does not connect again by itself until the player retries. */
            FAILED
        }

        public final State state;
        /** Seconds until the next connect while {@link State#OFFLINE}, else 0. */
        public final double retrySeconds;

        LinkState(State state, double retrySeconds) {
            this.state = state;
            this.retrySeconds = retrySeconds;
        }

        @Override
        public String toString() {
            return state == State.OFFLINE ? "OFFLINE (retrying in " + retrySeconds + " s)" : state.name();
        }
    }

    private long open(String what) {
        long h = handle.get();
        if (h == 0) throw new GameViewException(GameViewException.HANDLE, "the view is closed: " + what + " not done");
        return h;
    }

    private static native long nativeCreate(String[] keys, String[] values, ClassLoader loader);
    private static native void nativePost(long handle, String name, String payload);
    private static native void nativeSetSetting(long handle, String key, String value);
    private static native void nativeEcho(long handle, String value);
    private static native void nativePointer(long handle, int id, int action, double x, double y);
    private static native void nativeKey(long handle, String name, boolean down);
    private static native void nativeStep(long handle, double seconds);
    private static native void nativeStart(long handle);
    private static native void nativeStop(long handle);
    private static native void nativePause(long handle);
    private static native void nativeResume(long handle);
    private static native void nativeResize(long handle, int width, int height);
    private static native void nativeSurfaceLost(long handle);
    private static native void nativeSurfaceRestored(long handle);
    private static native void nativeScreenshot(long handle, String path);
    private static native byte[] nativePixels(long handle, int[] size);
    private static native int nativeCountObjects(long handle, String tag);
    private static native int nativeLinkState(long handle, double[] retry);
    private static native String[] nativeTakeLog(long handle);
    private static native void nativeClose(long handle);
    private static native boolean nativeCloseAtExit(long handle);
}
