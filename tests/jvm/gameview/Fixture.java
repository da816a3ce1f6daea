package gameview;

import java.util.ArrayList;
import java.util.Collections;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.concurrent.ConcurrentHashMap;
import java.util.function.BooleanSupplier;

/** Settings of a test view (the build's content) and the receivers that record what arrives. */
final class Fixture {
    static final String CONTENT = System.getProperty("gameview.content");
    static final String GEN = System.getProperty("gameview.gen");
    static final double DT = 0.02;

    private Fixture() {}

    static Map<String, String> settings(int scene, String receiverClass) {
        Map<String, String> s = new LinkedHashMap<>();
        s.put("content.dir", CONTENT);
        s.put("content.generated", GEN + "/resources");
        s.put("images.database", GEN + "/ww2_data.db");
        s.put("audio.folder", "file://" + GEN + "/files/");
        s.put("host.receiverClass", receiverClass);
        s.put("view.scene", Integer.toString(scene));
        s.put("view.width", "640");
        s.put("view.height", "360");
        s.put("splash.seconds", "0");
        return s;
    }

    /** Steps frames of DT until {@code done} holds; false when {@code maxFrames} were not enough. */
    static boolean stepUntil(GameView view, int maxFrames, BooleanSupplier done) {
        for (int i = 0; i < maxFrames; ++i) {
            if (done.getAsBoolean()) return true;
            view.step(DT);
        }
        return done.getAsBoolean();
    }

    /** Waits (the view runs its own frames) until {@code done} holds, at most {@code millis}. */
    static boolean waitUntil(long millis, BooleanSupplier done) throws InterruptedException {
        long end = System.nanoTime() + millis * 1_000_000L;
        while (!done.getAsBoolean()) {
            if (System.nanoTime() > end) return false;
            Thread.sleep(10);
        }
        return true;
    }

    /** Live threads whose name starts with {@code prefix}. */
    static long threadsNamed(String prefix) {
        return Thread.getAllStackTraces().keySet().stream().filter(t -> t.getName().startsWith(prefix)).count();
    }
}

/** Records every message and the thread it came on. */
final class Recorder {
    static final List<String> messages = Collections.synchronizedList(new ArrayList<>());
    static final Set<Thread> threads = ConcurrentHashMap.newKeySet();

    private Recorder() {}

    static void reset() {
        messages.clear();
        threads.clear();
    }

    static void receiveMessage(String message) {
        threads.add(Thread.currentThread());
        messages.add(message);
    }

    static List<String> starting(String prefix) {
        List<String> out = new ArrayList<>();
        synchronized (messages) {
            for (String m : messages) if (m.startsWith(prefix)) out.add(m);
        }
        return out;
    }

    static int count(String prefix) {
        return starting(prefix).size();
    }
}

/** A receiver under another name, for switching the receiver class between two messages. */
final class OtherRecorder {
    private OtherRecorder() {}

    static void receiveMessage(String message) {
        Recorder.receiveMessage("other:" + message);
    }
}

/** Records a message, then throws. */
final class ThrowingReceiver {
    private ThrowingReceiver() {}

    static void receiveMessage(String message) {
        Recorder.receiveMessage(message);
        throw new IllegalStateException("receiver failed on " + message);
    }
}

/** A class without the receiver method. */
final class NoMethodReceiver {
    private NoMethodReceiver() {}

    static void receive(String message) {}
}
