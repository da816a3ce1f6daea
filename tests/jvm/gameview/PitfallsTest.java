package gameview;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTimeoutPreemptively;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.net.URL;
import java.net.URLClassLoader;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.time.Duration;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;

/** What native code calling Java gets wrong easily; -Xcheck:jni watches every test here. */
class PitfallsTest {
    private GameView view;

    @BeforeEach
    void open() {
        open(Fixture.settings(1, "gameview.Recorder"));
    }

    private void open(Map<String, String> settings) {
        view = GameView.create(settings);
        view.step(Fixture.DT);
        view.takeLog();
        Recorder.reset();
    }

    @AfterEach
    void close() {
        if (view != null) view.close();
    }

    private List<String> errors() {
        List<String> out = new ArrayList<>();
        for (String line : view.takeLog()) if (line.startsWith("[error]")) out.add(line);
        return out;
    }

    @Test
    void aHundredThousandMessagesInOneFrameDoNotOverflowTheLocalReferences() throws Exception {
        // Room for all of them in the queue and in one frame.
        view.close();
        Map<String, String> settings = Fixture.settings(1, "gameview.Recorder");
        settings.put("host.maxQueuedCommands", "200000");
        settings.put("host.maxCommandsPerFrame", "200000");
        open(settings);
        // First a thousand, each held by the receiver only weakly: a local reference that the
        // binding keeps after its message holds the string, so it is never collected. Checked
        // first because a binding that leaks them makes the hundred thousand below crawl (the
        // VM's checks walk the growing table at every call and warn every few dozen references):
        // the suite would end only by its time-out.
        view.setSetting("host.receiverClass", "gameview.WeakRecorder");
        for (int i = 0; i < 1000; ++i) view.echo("weak " + i);
        view.step(Fixture.DT);
        assertEquals(1000, WeakRecorder.refs.size());
        for (int i = 0; i < 50 && WeakRecorder.refs.stream().anyMatch(r -> r.get() != null); ++i) System.gc();
        assertEquals(0, WeakRecorder.refs.stream().filter(r -> r.get() != null).count(),
                "strings handed to the receiver are still referenced after their messages: the binding keeps "
                        + "local references");
        view.setSetting("host.receiverClass", "gameview.Recorder");
        final int n = 100_000;
        for (int i = 0; i < n; ++i) view.echo("m" + i);
        view.step(Fixture.DT);
        assertEquals(n, Recorder.messages.size());
        assertEquals("m0", Recorder.messages.get(0));
        assertEquals("m" + (n - 1), Recorder.messages.get(n - 1));
    }

    @Test
    void everyCallFromInsideTheReceiverIsDoneOrRefusedAtOnce() throws Exception {
        Path shot = Files.createTempFile("gv-inside", ".png");
        Files.delete(shot);
        InsideReceiver.view = view;
        InsideReceiver.shot = shot.toString();
        view.setSetting("host.receiverClass", "gameview.InsideReceiver");
        view.echo("run the table");
        // A call that waits for the frame thread from inside it would hang the step for ever.
        assertTimeoutPreemptively(Duration.ofSeconds(60), () -> view.step(Fixture.DT),
                "a call from inside the receiver waits for itself");
        Map<String, String> expected = new LinkedHashMap<>();
        String refused = "refused " + GameViewException.STATE;
        for (String call : new String[] {"create", "step", "close"}) expected.put(call, refused);
        for (String call : new String[] {"post", "setSetting", "echo", "pointer", "key", "start", "stop",
                 "screenshot", "pixels", "countObjects", "pause", "resume", "resize", "surfaceLost",
                 "surfaceRestored", "linkState", "takeLog"})
            expected.put(call, "ok");
        expected.put("isOpen after the refused close", "true");
        assertEquals(new java.util.TreeMap<>(expected), new java.util.TreeMap<>(InsideReceiver.outcomes));
        assertTrue(Files.size(shot) > 0, "the screenshot taken inside was written");
        Files.delete(shot);
        assertEquals("640x360", InsideReceiver.pixelSize);
        // What was queued from inside runs in the next frame; the view still closes from outside.
        view.step(Fixture.DT);
        assertEquals(List.of("echoed from inside"), Recorder.messages);
        assertTrue(view.isOpen());
        view.close();
        assertFalse(view.isOpen());
        view = null;
    }

    @Test
    void theLogIsFilteredByLogLevelAndLabelledAsStandardErrorShowsIt() {
        view.post("deployUnit", "1000_560_0|3,p51,0,81_81,147_161,1");
        view.post("deployUnit", "350_330_0|1,grenadier,1,150_34,90_172,0");
        view.post("testLog", "plain information");
        view.post("noSuchCommand", "x");
        view.post("startDiveBombingMotion", "c3_e1_1");
        assertTrue(Fixture.stepUntil(view, 1500, () -> Recorder.count("DiveBombHit") == 1), Recorder.messages.toString());
        List<String> atInfo = view.takeLog();
        assertTrue(atInfo.contains("[info] plain information"), atInfo.toString());
        assertTrue(atInfo.stream().anyMatch(l -> l.startsWith("[error] ") && l.contains("noSuchCommand")), atInfo.toString());
        assertTrue(atInfo.stream().noneMatch(l -> l.contains("-->c3:")), "the flight's traces are below info: " + atInfo);
        view.setSetting("log.level", "debug");
        view.post("startDiveBombingMotion", "c3_e1_1");
        assertTrue(Fixture.stepUntil(view, 1500, () -> Recorder.count("DiveBombHit") == 2), Recorder.messages.toString());
        List<String> atDebug = view.takeLog();
        assertTrue(atDebug.stream().anyMatch(l -> l.startsWith("[debug] ") && l.contains("-->c3:")), atDebug.toString());
    }

    @Test
    void aThrowingReceiverIsLoggedWithItsMessageAndTheViewGoesOn() {
        view.setSetting("host.receiverClass", "gameview.ThrowingReceiver");
        view.echo("first");
        view.echo("second");
        view.step(Fixture.DT);
        assertEquals(List.of("first", "second"), Recorder.messages, "both messages were delivered");
        List<String> errors = errors();
        assertEquals(2, errors.size(), errors.toString());
        assertTrue(errors.get(0).contains("receiver failed on first") && errors.get(0).contains("message: first"),
                errors.get(0));
        assertTrue(errors.get(1).contains("receiver failed on second"), errors.get(1));
        view.setSetting("host.receiverClass", "gameview.Recorder");
        view.echo("after");
        view.step(Fixture.DT);
        assertEquals("after", Recorder.messages.get(2));
    }

    @Test
    void aMissingReceiverClassOrMethodIsLoggedForEachMessage() {
        String[][] cases = {{"gameview.NoSuchReceiver", "no receiver class gameview.NoSuchReceiver"},
            {"gameview.NoMethodReceiver", "gameview.NoMethodReceiver has no static void receiveMessage(String)"},
            {"", "host.receiverClass is empty"}};
        for (String[] c : cases) {
            view.setSetting("host.receiverClass", c[0]);
            view.echo("one");
            view.echo("two");
            view.step(Fixture.DT);
            List<String> errors = errors();
            assertEquals(2, errors.size(), c[0] + ": " + errors);
            assertTrue(errors.get(0).contains(c[1]) && errors.get(0).endsWith("message: one"), errors.get(0));
            assertTrue(errors.get(1).endsWith("message: two"), errors.get(1));
        }
        assertTrue(Recorder.messages.isEmpty());
        view.setSetting("host.receiverClass", "gameview.Recorder");
        view.echo("back");
        view.step(Fixture.DT);
        assertEquals(List.of("back"), Recorder.messages);
    }

    @Test
    void theReceiverClassChangedBetweenTwoMessagesTakesTheNextOne() {
        view.echo("a");
        view.setSetting("host.receiverClass", "gameview.OtherRecorder");
        view.echo("b");
        view.setSetting("host.receiverClass", "gameview.Recorder");
        view.echo("c");
        view.step(Fixture.DT);
        assertEquals(List.of("a", "other:b", "c"), Recorder.messages);
    }

    @Test
    void theReceiverIsFoundThroughTheHostsClassLoader() throws Exception {
        view.close();
        view = null;
        URL jar = Paths.get(System.getProperty("gameview.hidden")).toUri().toURL();
        try (URLClassLoader loader = new URLClassLoader(new URL[] {jar}, getClass().getClassLoader())) {
            assertThrows(ClassNotFoundException.class, () -> Class.forName("gameview.hidden.HiddenReceiver"),
                    "the receiver is not on the class path");
            ClassLoader before = Thread.currentThread().getContextClassLoader();
            Thread.currentThread().setContextClassLoader(loader);
            try {
                view = GameView.create(Fixture.settings(1, "gameview.hidden.HiddenReceiver"));
            } finally {
                Thread.currentThread().setContextClassLoader(before);
            }
            view.echo("found");
            view.step(Fixture.DT);
            assertEquals(List.of("hidden:found"), Recorder.messages, view.takeLog().toString());
            view.close();
            view = null;
        }
    }

    @Test
    void textCrossesAsRealUtf8BothWays() throws Exception {
        // Outside the basic plane (surrogate pairs in Java), where modified UTF-8 differs from UTF-8.
        String text = "Grüße 😀 𝄞 中文 \u00e9";
        view.echo(text);
        // A surrogate without its pair is no character: it arrives as U+FFFD.
        view.echo("lone \uD800 high, lone \uDC00 low");
        view.step(Fixture.DT);
        assertEquals(List.of(text, "lone \uFFFD high, lone \uFFFD low"), Recorder.messages);
        // The native side sees real UTF-8: a file it writes under that name is the file Java names so.
        Path dir = Files.createTempDirectory("gv-utf8");
        Path shot = dir.resolve("shot 😀.png");
        view.screenshot(shot.toString());
        assertTrue(Files.exists(shot), "the screenshot is named as Java says: " + Files.list(dir).toList());
        Files.delete(shot);
        Files.delete(dir);
        // And a name the stage does not know is logged with its text intact.
        view.post("deployUnit😀", "");
        view.step(Fixture.DT);
        assertTrue(errors().stream().anyMatch(l -> l.contains("deployUnit😀")));
    }

    @Test
    void badCallsAreClearErrors() {
        GameViewException e = assertThrows(GameViewException.class, () -> view.setSetting("no.such", "1"));
        assertEquals(GameViewException.SETTING, e.code());
        assertEquals(GameViewException.ARGUMENT, assertThrows(GameViewException.class, () -> view.step(-1)).code());
        assertEquals(GameViewException.ARGUMENT,
                assertThrows(GameViewException.class, () -> view.post(null, "x")).code());
        // A NUL would end the C string and lose the rest: refused, not cut short.
        GameViewException nul = assertThrows(GameViewException.class, () -> view.post("testLog", "before\0after"));
        assertEquals(GameViewException.ARGUMENT, nul.code());
        assertTrue(nul.getMessage().contains("NUL"), nul.getMessage());
        assertEquals(GameViewException.ARGUMENT,
                assertThrows(GameViewException.class, () -> view.setSetting("host.receiverClass", "a\0b")).code());
        GameViewException unknown = assertThrows(GameViewException.class,
                () -> GameView.create(java.util.Map.of("content.dri", "x")));
        assertEquals(GameViewException.SETTING, unknown.code());
        assertTrue(unknown.getMessage().contains("content.dri"), unknown.getMessage());
        view.close();
        GameViewException closed = assertThrows(GameViewException.class, () -> view.post("testLog", "late"));
        assertEquals(GameViewException.HANDLE, closed.code());
        assertTrue(closed.getMessage().contains("closed"), closed.getMessage());
        view.close(); // again: nothing happens
        assertFalse(view.isOpen());
    }
}

/** Calls every method of the view once from inside the receiver and keeps what each did. */
final class InsideReceiver {
    static volatile GameView view;
    static volatile String shot;
    static volatile String pixelSize = "";
    static final Map<String, String> outcomes = new java.util.concurrent.ConcurrentHashMap<>();

    private InsideReceiver() {}

    static void receiveMessage(String message) {
        if (!message.equals("run the table")) {
            Recorder.receiveMessage(message);
            return;
        }
        GameView v = view;
        run("create", () -> GameView.create(Fixture.settings(1, "gameview.Recorder")).close());
        run("post", () -> v.post("testLog", "posted from inside"));
        run("setSetting", () -> v.setSetting("host.receiverClass", "gameview.InsideReceiver"));
        run("echo", () -> v.echo("echoed from inside"));
        run("pointer", () -> v.pointer(0, GameView.POINTER_MOVE, 10, 10));
        run("key", () -> v.key("a", false));
        run("step", () -> v.step(Fixture.DT));
        run("start", v::start);
        run("stop", v::stop);
        run("screenshot", () -> v.screenshot(shot));
        run("pixels", () -> {
            GameView.Pixels p = v.pixels();
            pixelSize = p.width + "x" + p.height;
        });
        run("countObjects", () -> v.countObjects("unit"));
        run("pause", v::pause);
        run("resume", v::resume);
        run("resize", () -> v.resize(640, 360)); // the size it has
        run("surfaceLost", v::surfaceLost);
        run("surfaceRestored", v::surfaceRestored);
        run("linkState", v::linkState);
        run("takeLog", v::takeLog);
        run("close", v::close);
        outcomes.put("isOpen after the refused close", Boolean.toString(v.isOpen()));
    }

    private static void run(String name, Runnable call) {
        try {
            call.run();
            outcomes.put(name, "ok");
        } catch (GameViewException e) {
            outcomes.put(name, "refused " + e.code());
        }
    }
}

/** Keeps each message it receives through a weak reference only. */
final class WeakRecorder {
    static final List<java.lang.ref.WeakReference<String>> refs =
            java.util.Collections.synchronizedList(new ArrayList<>());

    private WeakRecorder() {}

    static void receiveMessage(String message) {
        refs.add(new java.lang.ref.WeakReference<>(message));
    }
}
