package gameview;

/** A game view call that failed: {@link #code()} is the C API's result code, the message its text. */
public class GameViewException extends RuntimeException {
    /** A null argument or a value out of range. */
    public static final int ARGUMENT = 1;
    /** The view is closed (or was never open). */
    public static final int HANDLE = 2;
    /** An unknown setting key or a setting value that does not parse. */
    public static final int SETTING = 3;
    /** Not now: e.g. step() while the view runs its own frames, a command after onClose. */
    public static final int STATE = 4;
    /** The view could not start: content, scene list, first scene. */
    public static final int STARTUP = 5;
    /** The operation itself failed (a frame, a screenshot, a file). */
    public static final int FAILED = 6;
    /** The host command queue is full: let frames run, then queue again. */
    public static final int FULL = 7;

    private static final long serialVersionUID = 1L;
    private final int code;

    public GameViewException(int code, String message) {
        super(message);
        this.code = code;
    }

    public int code() {
        return code;
    }
}
