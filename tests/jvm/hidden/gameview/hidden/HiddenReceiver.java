package gameview.hidden;

/** Lives in a jar of its own, only reachable through a class loader that the test makes. */
public final class HiddenReceiver {
    private HiddenReceiver() {}

    public static void receiveMessage(String message) throws Exception {
        // Recorder is package-private in the test jar; the parent loader gives the same class.
        java.lang.reflect.Method record =
                Class.forName("gameview.Recorder").getDeclaredMethod("receiveMessage", String.class);
        record.setAccessible(true);
        record.invoke(null, "hidden:" + message);
    }
}
