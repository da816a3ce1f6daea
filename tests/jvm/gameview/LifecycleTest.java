package gameview;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.File;
import java.util.List;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;

/** Opening, running and closing views: threads, file descriptors, own frames. */
class LifecycleTest {
    @BeforeEach
    void reset() {
        Recorder.reset();
    }

    private static int count(String dir) {
        String[] entries = new File(dir).list();
        return entries == null ? -1 : entries.length;
    }

    @Test
    void closeWhileTheViewsOwnFramesRun() throws Exception {
        GameView view = GameView.create(Fixture.settings(1, "gameview.Recorder"));
        view.start();
        assertEquals(GameViewException.STATE, assertThrows(GameViewException.class, () -> view.step(0.02)).code());
        view.echo("running");
        assertTrue(Fixture.waitUntil(10_000, () -> Recorder.messages.contains("running")), "own frames deliver");
        assertEquals("gameview-frame", Recorder.threads.iterator().next().getName());
        // Commands keep coming from another thread while the view closes.
        Thread poster = new Thread(() -> {
            try {
                for (int i = 0; i < 100_000; ++i) view.post("testLog", "busy " + i);
            } catch (GameViewException closed) {
                // the view closed under it: expected
            }
        });
        poster.start();
        Thread.sleep(100);
        view.close();
        poster.join(10_000);
        assertEquals(0, Fixture.threadsNamed("gameview-frame"), "the frame thread is detached and gone");
        assertEquals(GameViewException.HANDLE,
                assertThrows(GameViewException.class, () -> view.post("testLog", "late")).code());
    }

    @Test
    void fiftyCreatesAndClosesLeakNoThreadsAndNoFileDescriptors() {
        // The first view starts what stays for the process (the drawing driver's threads, say).
        GameView.create(Fixture.settings(1, "gameview.Recorder")).close();
        final int threads = count("/proc/self/task"), fds = count("/proc/self/fd");
        for (int i = 0; i < 50; ++i) {
            try (GameView view = GameView.create(Fixture.settings(i % 2 == 0 ? 1 : 0, "gameview.Recorder"))) {
                assertEquals(1, Fixture.threadsNamed("gameview-frame"));
                view.echo("view " + i);
                view.step(Fixture.DT);
            }
        }
        assertEquals(50, Recorder.count("view "));
        assertEquals(0, Fixture.threadsNamed("gameview-frame"));
        // A leak shows as one or more per view; the VM may start a thread of its own meanwhile.
        int threadsAfter = count("/proc/self/task"), fdsAfter = count("/proc/self/fd");
        assertTrue(threadsAfter <= threads + 2, "threads " + threads + " -> " + threadsAfter);
        assertTrue(fdsAfter <= fds + 2, "file descriptors " + fds + " -> " + fdsAfter);
    }

    @Test
    void oneViewAtATimeAndStopReturnsToStepping() {
        try (GameView view = GameView.create(Fixture.settings(1, "gameview.Recorder"))) {
            GameViewException second = assertThrows(GameViewException.class,
                    () -> GameView.create(Fixture.settings(1, "gameview.Recorder")));
            assertEquals(GameViewException.STATE, second.code());
            view.start();
            view.stop();
            view.echo("stepped");
            view.step(0.02);
            assertEquals(List.of("stepped"), Recorder.messages);
            GameView.Pixels px = view.pixels();
            assertEquals(640 * 360 * 4, px.rgba.length);
            assertEquals(640, px.width);
        }
    }
}
