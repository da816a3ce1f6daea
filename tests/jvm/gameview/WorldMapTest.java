package gameview;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.BufferedReader;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;
import java.util.List;
import java.util.Map;
import java.util.concurrent.CopyOnWriteArrayList;
import java.util.concurrent.TimeUnit;
import org.junit.jupiter.api.Test;

/** The world map through JNI against the reference server on a loopback port. */
class WorldMapTest {
    static volatile GameView view;

    // Read by streams while the reader thread appends: a synchronized list's stream holds no lock
    // and fails on a concurrent append, a copy-on-write list's iterates a snapshot.
    static final List<String> serverLog = new CopyOnWriteArrayList<>();
    static volatile GameView.LinkState linkInReceiver;

    /**
     * The host's receiver: answers the hand-shake at once from a thread of its own, as a phone
     * host does from its UI thread, whether the map's link is up yet or not (a request made before
     * it is up waits for it).
     */
    static final class Host {
        private Host() {}

        static void receiveMessage(String message) {
            Recorder.receiveMessage(message);
            if (message.equals("getPlayerID")) {
                // The link's state is there to be asked at once, inside the receiver too.
                linkInReceiver = view.linkState();
                Thread answer = new Thread(() -> view.post("setPlayerID", "7"), "host-ui");
                answer.setDaemon(true);
                answer.start();
            }
        }
    }

    private static void tap(double x, double y) throws InterruptedException {
        view.pointer(0, GameView.POINTER_DOWN, x, y);
        Thread.sleep(100);
        view.pointer(0, GameView.POINTER_UP, x, y);
        Thread.sleep(600);
    }

    @Test
    void handShakeUnitsAndATapAgainstTheReferenceServer() throws Exception {
        Recorder.reset();
        Process server = new ProcessBuilder(System.getProperty("gameview.wwserver"), "--address", "127.0.0.1",
                "--port", "0", "--tick", "0.2", "--seconds", "40", "--map",
                Fixture.GEN + "/resources/DUVO/test4.tmx").redirectErrorStream(true).start();
        serverLog.clear();
        BufferedReader out = new BufferedReader(new InputStreamReader(server.getInputStream(), StandardCharsets.UTF_8));
        try {
            // Its first line says where it listens: "... ... PORT".
            String first = out.readLine();
            assertTrue(first != null, "the server started");
            String[] words = first.trim().split("\\s+");
            String port = words[2];
            Thread reader = new Thread(() -> {
                try {
                    for (String line; (line = out.readLine()) != null;) serverLog.add(line);
                } catch (Exception ignored) {
                    // the server ended
                }
            });
            reader.setDaemon(true);
            reader.start();

            Map<String, String> settings = Fixture.settings(2, "gameview.WorldMapTest$Host");
            settings.put("view.width", "1280");
            settings.put("view.height", "720");
            settings.put("server.host", "127.0.0.1");
            settings.put("server.port", port);
            view = GameView.create(settings);
            try {
                view.start(); // real-time frames: the server answers in real time
                assertTrue(Fixture.waitUntil(10_000, () -> serverLog.stream().anyMatch(l -> l.endsWith(": getDataFromServer<7>"))),
                        "the hand-shake answered in Java reached the server: " + serverLog + Recorder.messages + view.takeLog());
                // The server's units are placed on the map.
                assertTrue(Fixture.waitUntil(10_000, () -> view.countObjects("unit") > 0), "units on the map");
                assertEquals(GameView.LinkState.State.CONNECTED, view.linkState().state);
                assertEquals(0.0, view.linkState().retrySeconds);
                assertTrue(linkInReceiver != null && linkInReceiver.state != GameView.LinkState.State.NONE,
                        "asked inside the receiver: " + linkInReceiver);
                // Choose the Axis (the side panel's left button), then tap the Axis HQ at (13, 2):
                // its cell is picked and reported (taps as the world-map demo's, at the start camera).
                tap(500, 280);
                assertTrue(Fixture.waitUntil(10_000, () -> serverLog.stream().anyMatch(l -> l.endsWith(": selectAxis<>"))),
                        "the side choice: " + serverLog);
                // The side panel covers the map until the server's confirmation has closed it, so
                // the tap is repeated (a bounded number of times) until it reaches the map.
                boolean picked = false;
                for (int i = 0; i < 20 && !picked; ++i) {
                    tap(1027, 495);
                    picked = Fixture.waitUntil(500, () -> Recorder.messages.contains("CurrentPickingLocation:(-2, -13, 0)"));
                }
                assertTrue(picked, Recorder.messages.toString());
                assertEquals("getPlayerID", Recorder.messages.get(0));
                assertEquals(1, Recorder.threads.size(), "messages on one thread");
            } finally {
                view.close();
            }
        } finally {
            server.destroy();
            server.waitFor(10, TimeUnit.SECONDS);
        }
    }
}
