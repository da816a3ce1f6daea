package gameview;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.File;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.concurrent.TimeUnit;
import org.junit.jupiter.api.Test;

/** A VM that ends with a view open ends cleanly, with the host's exit code (ExitHost). */
class ExitTest {
    @Test
    void theVmEndsWithTheHostsCodeWhateverTheViewIsDoing() throws Exception {
        String[][] cases = {{"running", "7"}, {"stepping", "7"}, {"receiver", "7"}, {"return", "0"}};
        for (String[] c : cases) {
            Path log = Files.createTempFile("gv-exit-" + c[0], ".txt");
            Process p = new ProcessBuilder(List.of(
                    Path.of(System.getProperty("java.home"), "bin", "java").toString(), "-Xcheck:jni",
                    "-Dgameview.library=" + System.getProperty("gameview.library"),
                    "-Dgameview.content=" + Fixture.CONTENT, "-Dgameview.gen=" + Fixture.GEN,
                    "-cp", System.getProperty("java.class.path"), "gameview.ExitHost", c[0]))
                    .redirectErrorStream(true).redirectOutput(log.toFile()).start();
            boolean ended = p.waitFor(120, TimeUnit.SECONDS);
            if (!ended) p.destroyForcibly().waitFor();
            String out = Files.readString(log, StandardCharsets.UTF_8);
            Files.delete(log);
            assertTrue(ended, c[0] + ": the VM did not end\n" + out);
            assertEquals(Integer.parseInt(c[1]), p.exitValue(), c[0] + ": exit code\n" + out);
            assertFalse(out.contains("terminate called"), c[0] + "\n" + out);
            assertFalse(out.contains("WARNING in native method") || out.contains("JNI local refs"), c[0] + "\n" + out);
        }
    }
}
