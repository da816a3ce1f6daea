package gameview;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;

/** A phone host's lifecycle from Java: pause and resume, a rotation, the surface lost and restored. */
class HostLifecycleTest {
    private GameView view;

    @BeforeEach
    void reset() {
        Recorder.reset();
    }

    @AfterEach
    void close() {
        if (view != null) view.close();
    }

    /** The battle stage with one unit a side, the player's in the middle, after a few frames. */
    private GameView battle() {
        view = GameView.create(Fixture.settings(1, "gameview.Recorder"));
        view.post("initEnvironment", "winter_5");
        view.post("deployUnit", "320_150_0|0,sherman,0,36_61,95_121,0");
        view.post("deployUnit", "120_150_0|0,pz4,1,24_61,89_121,0");
        for (int i = 0; i < 30; ++i) view.step(Fixture.DT);
        return view;
    }

    private static int stateOf(Runnable call) {
        return assertThrows(GameViewException.class, call::run).code();
    }

    @Test
    void aPausedViewRunsNoFrameAnswersEveryCallAndGoesOnWhenResumed() throws Exception {
        GameView v = battle();
        GameView.Pixels before = v.pixels();
        v.pause();
        v.pause();
        assertEquals(GameViewException.STATE, stateOf(() -> v.step(Fixture.DT)));
        v.echo("queued while paused");
        v.pointer(0, GameView.POINTER_MOVE, 5, 5);
        assertEquals(1, v.countObjects("unit"));
        assertArrayEquals(before.rgba, v.pixels().rgba, "a paused view shows its last frame");
        // Own frames asked for while paused begin with the resume.
        v.start();
        v.resume();
        assertTrue(Fixture.waitUntil(10_000, () -> Recorder.messages.contains("queued while paused")),
                "what was queued while paused runs once resumed");
        v.pause();
        v.echo("queued during a second pause");
        v.stop();
        v.resume();
        v.step(Fixture.DT);
        assertTrue(Recorder.messages.contains("queued during a second pause"));
    }

    @Test
    void aRotationLaysTheViewOutAgainAndTouchesMapToTheNewSize() {
        GameView v = battle();
        GameView.Pixels landscape = v.pixels();
        v.resize(360, 640);
        GameView.Pixels portrait = v.pixels();
        assertEquals(360, portrait.width);
        assertEquals(640, portrait.height);
        // The middle of the view stays the middle: the unit deployed 30 pixels under it is there,
        // 30 * 640 / 360 pixels under the middle of the taller view.
        double y = 320 - 30 * 640.0 / 360;
        v.pointer(0, GameView.POINTER_DOWN, 180, y);
        v.step(Fixture.DT);
        v.pointer(0, GameView.POINTER_UP, 180, y);
        v.step(Fixture.DT);
        assertTrue(Recorder.messages.contains("pick:c0"), "the tap on the rotated view picks the unit: " + Recorder.messages);
        assertEquals(GameViewException.ARGUMENT, stateOf(() -> v.resize(0, 640)));
        v.resize(640, 360);
        assertEquals(640, v.pixels().width);
        assertFalse(java.util.Arrays.equals(landscape.rgba, portrait.rgba));
    }

    @Test
    void theSurfaceLostAndRestoredShowsTheSamePicture() {
        for (int scene : new int[] {1, 2}) {
            view = scene == 1 ? battle() : GameView.create(Fixture.settings(2, "gameview.Recorder"));
            for (int i = 0; i < 30; ++i) view.step(Fixture.DT);
            GameView.Pixels before = view.pixels();
            view.surfaceLost();
            assertEquals(GameViewException.STATE, stateOf(view::pixels));
            view.surfaceRestored();
            assertArrayEquals(before.rgba, view.pixels().rgba, "scene " + scene + ": the picture after the restore");
            view.close();
            view = null;
        }
    }
}
