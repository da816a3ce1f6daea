package gameview.sample;

import gameview.GameView;
import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;

/**
 * A sample Java host of the game view. It plays one of the desktop demo scripts (demo/*.gvs) from
 * Java: command lines become {@link GameView#post}, the directives @frames, @wait, @await,
 * @pointer and @screenshot become frames, waits for host messages, touches and screenshots. It
 * prints every host message it receives and writes a screenshot at the end.
 *
 * <pre>
 *   SampleHost battle   SOURCE_DIR BUILD_DIR OUT_DIR
 *   SampleHost worldmap SOURCE_DIR BUILD_DIR OUT_DIR   (starts the reference server on loopback)
 * </pre>
 *
 * On the world map the host answers the hand-shake itself: "getPlayerID" is answered with
 * setPlayerID 7 from the host's own thread, as a phone host answers from its UI thread.
 */
public final class SampleHost {
    private static final double DT = 1.0 / 60.0;
    private static final List<String> messages = new ArrayList<>();
    private static final ExecutorService uiThread = Executors.newSingleThreadExecutor(r -> {
        Thread t = new Thread(r, "host-ui");
        t.setDaemon(true);
        return t;
    });
    private static volatile GameView view;
    private static boolean realtime;

    private SampleHost() {}

    /** The receiver class: the game view calls this for every host message, on its frame thread. */
    public static void receiveMessage(String message) {
        System.out.println("host message: " + message);
        synchronized (messages) {
            messages.add(message);
        }
        if (message.equals("getPlayerID")) uiThread.execute(() -> view.post("setPlayerID", "7"));
    }

    public static void main(String[] args) throws Exception {
        if (args.length != 4 || !(args[0].equals("battle") || args[0].equals("worldmap"))) {
            System.err.println("usage: SampleHost battle|worldmap SOURCE_DIR BUILD_DIR OUT_DIR");
            System.exit(2);
        }
        boolean worldMap = args[0].equals("worldmap");
        Path source = Paths.get(args[1]).toAbsolutePath(), build = Paths.get(args[2]).toAbsolutePath();
        Path out = Paths.get(args[3]).toAbsolutePath();
        Files.createDirectories(out);

        Map<String, String> settings = new LinkedHashMap<>();
        settings.put("content.dir", source.resolve("content").toString());
        settings.put("content.generated", build.resolve("gen/resources").toString());
        settings.put("images.database", build.resolve("gen/ww2_data.db").toString());
        settings.put("audio.folder", "file://" + build.resolve("gen/files") + "/");
        settings.put("host.receiverClass", SampleHost.class.getName());
        settings.put("view.width", "1280");
        settings.put("view.height", "720");

        Process server = null;
        if (worldMap) {
            server = new ProcessBuilder(build.resolve("wwserver").toString(), "--address", "127.0.0.1", "--port", "0",
                    "--quiet", "--map", build.resolve("gen/resources/DUVO/test4.tmx").toString())
                    .redirectErrorStream(true).start();
            BufferedReader serverOut =
                    new BufferedReader(new InputStreamReader(server.getInputStream(), StandardCharsets.UTF_8));
            String first = serverOut.readLine(); // "listening on PORT"
            if (first == null) throw new IOException("the reference server did not start");
            String[] words = first.trim().split("\\s+");
            settings.put("server.host", "127.0.0.1");
            settings.put("server.port", words[words.length - 1]);
            settings.put("view.scene", "2");
            realtime = true; // the server lives in real time
        }

        List<String> script = Files.readAllLines(source.resolve(worldMap ? "demo/worldmap.gvs" : "demo/battle.gvs"));
        try (GameView v = GameView.create(settings)) {
            view = v;
            int failures = 0;
            for (String raw : script) {
                String line = raw.trim();
                if (line.isEmpty() || line.startsWith("#")) continue;
                if (!line.startsWith("@")) {
                    int space = line.indexOf(' ');
                    String name = space < 0 ? line : line.substring(0, space);
                    // The host answers the hand-shake itself (receiveMessage).
                    if (!name.equals("setPlayerID")) v.post(name, space < 0 ? "" : line.substring(space + 1));
                    continue;
                }
                if (!directive(v, line, out)) ++failures;
            }
            frames(v, 30);
            Path shot = out.resolve(worldMap ? "java_worldmap.png" : "java_battle.png");
            v.screenshot(shot.toString());
            System.out.println("screenshot: " + shot);
            System.out.println(messages.size() + " host messages" + (failures > 0 ? ", " + failures + " awaits timed out" : ""));
            if (failures > 0) System.exit(1);
        } finally {
            if (server != null) server.destroy();
        }
    }

    private static void frames(GameView v, long n) throws InterruptedException {
        for (long i = 0; i < n; ++i) {
            v.step(DT);
            if (realtime) Thread.sleep((long) (DT * 1000));
        }
    }

    /** Runs one directive; false when an @await saw no message in time. */
    private static boolean directive(GameView v, String line, Path out) throws InterruptedException {
        String[] w = line.split("\\s+");
        switch (w[0]) {
            case "@frames":
                frames(v, Long.parseLong(w[1]));
                return true;
            case "@wait":
                frames(v, Math.round(Double.parseDouble(w[1]) / DT));
                return true;
            case "@await": {
                String prefix = w[1];
                long limit = Math.round((w.length > 2 ? Double.parseDouble(w[2]) : 30) / DT);
                for (long i = 0; i <= limit; ++i) {
                    synchronized (messages) {
                        for (int k = 0; k < messages.size(); ++k)
                            if (messages.get(k).startsWith(prefix)) {
                                messages.set(k, "(seen) " + messages.get(k));
                                return true;
                            }
                    }
                    frames(v, 1);
                }
                System.err.println("no host message " + prefix + " in time");
                return false;
            }
            case "@pointer": {
                int action = w[2].equals("down") ? GameView.POINTER_DOWN
                        : w[2].equals("move") ? GameView.POINTER_MOVE : GameView.POINTER_UP;
                v.pointer(Integer.parseInt(w[1]), action, Double.parseDouble(w[3]), Double.parseDouble(w[4]));
                frames(v, 1);
                return true;
            }
            case "@screenshot": {
                frames(v, 1); // the commands before it have had their frame
                Path shot = out.resolve(Paths.get(w[1]).getFileName().toString());
                v.screenshot(shot.toString());
                return true;
            }
            default:
                return true; // @dump, @key: desktop-only
        }
    }
}
