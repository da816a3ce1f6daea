package gameview;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.CountDownLatch;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;

/** A battle driven from several Java threads at once, with the demo's commands and messages. */
class BattleThreadsTest {
    private GameView view;

    // Four units a side, as the battle demo deploys them.
    private static final String[][] DEPLOY = {
        {"760_210_0|0,sherman,0,36_61,95_121,0"}, {"930_330_0|1,rifleman,0,150_34,90_172,0"},
        {"1110_210_0|2,howitzer,0,25_42,84_40,0"}, {"1000_560_0|3,p51,0,81_81,147_161,1"},
        {"520_210_0|0,pz4,1,24_61,89_121,0"}, {"350_330_0|1,grenadier,1,150_34,90_172,0"},
        {"170_210_0|2,flak88,1,19_46,76_21,0"}, {"280_560_0|3,stuka,1,80_166,147_81,01"},
    };

    @BeforeEach
    void open() {
        Recorder.reset();
        // The demo's screen points are pixels of a 1280x720 view.
        java.util.Map<String, String> settings = Fixture.settings(1, "gameview.Recorder");
        settings.put("view.width", "1280");
        settings.put("view.height", "720");
        view = GameView.create(settings);
        view.post("initEnvironment", "steppe_0");
        for (String[] d : DEPLOY) view.post("deployUnit", d[0]);
        view.post("showAllEnemy", "");
        for (int i = 0; i < 5; ++i) view.step(Fixture.DT);
    }

    @AfterEach
    void close() {
        view.close();
    }

    @Test
    void commandsFromFourThreadsRunInEachThreadsOrderAndTheirMessagesArriveOnOneThread() throws Exception {
        final int threads = 4, shots = 6;
        CountDownLatch go = new CountDownLatch(1);
        List<Thread> posters = new ArrayList<>();
        for (int k = 0; k < threads; ++k) {
            final int unit = k;
            Thread t = new Thread(() -> {
                try {
                    go.await();
                } catch (InterruptedException e) {
                    return;
                }
                for (int i = 1; i <= shots; ++i) {
                    view.post("testLog", "poster " + unit + " shot " + i);
                    // numHit carries the shot's number back in the message.
                    view.post("startShoot", "c" + unit + "_e" + unit + "_W7_" + i + "_0_12.7_0.5|mg01.wav");
                    Thread.yield();
                }
            }, "poster-" + k);
            posters.add(t);
            t.start();
        }
        go.countDown();
        // Frames run meanwhile, so commands land in many different frames.
        boolean posted = false;
        for (int frame = 0; frame < 2000 && Recorder.count("ProjectileHit:") < threads * shots; ++frame) {
            view.step(Fixture.DT);
            if (!posted) posted = posters.stream().noneMatch(Thread::isAlive);
        }
        for (Thread t : posters) t.join(10_000);
        List<String> log = view.takeLog();

        for (int k = 0; k < threads; ++k) {
            List<String> expected = new ArrayList<>();
            for (int i = 1; i <= shots; ++i) expected.add("ProjectileHit:c" + k + "_e" + k + "_W7_0_" + i + "_0.5");
            assertEquals(expected, Recorder.starting("ProjectileHit:c" + k + "_"), "shots of poster " + k);
            List<Integer> logged = new ArrayList<>();
            java.util.regex.Pattern p = java.util.regex.Pattern.compile("poster " + k + " shot (\\d+)");
            for (String line : log) {
                java.util.regex.Matcher m = p.matcher(line);
                if (m.find()) logged.add(Integer.parseInt(m.group(1)));
            }
            List<Integer> expectedLog = new ArrayList<>();
            for (int i = 1; i <= shots; ++i) expectedLog.add(i);
            assertEquals(expectedLog, logged, "commands of poster " + k + " in its order");
        }
        assertEquals(1, Recorder.threads.size(), "every message on one thread");
        Thread frame = Recorder.threads.iterator().next();
        assertEquals("gameview-frame", frame.getName());
    }

    /** The demo's attacks, each with the messages it must bring, in order. */
    @Test
    void theDemosAttacksBringTheirMessages() {
        String[][] table = {
            {"startRocketLaunch", "c1_e2", "RocketHit:c1_e2"},
            {"startThrowGrenade", "c1_e1_pineapple", "ThrowGrenadeHit:c1_e1"},
            {"startMortarHit", "c1_e1_M81", "MortarHit:c1_e1_M81"},
            {"startUnitArtilleryShoot", "c2_all_W3_1_0_1.5|cannon01.wav", "ProjectileHit:c2_all_W3_0_1_1.5"},
            {"startDiveBombingMotion", "c3_e1_1", "DiveBombHit:c3_e1_1"},
            {"startBombingMotion", "c3_e2_2_3", "DropBombHit:c3_e2_2"},
            {"startCallArtilleryShoot", "c2_W9", "CallArtilleryHit:W9_c2 x10"},
            {"startAntiAirShoot", "aa1", "AntiAirHit:aa1 x10"},
            {"startBigExplosion", "cs006_x", "CSBigExplosionHit:cs006"},
        };
        for (String[] row : table) {
            Recorder.reset();
            String[] want = row[2].split(" x");
            int times = want.length > 1 ? Integer.parseInt(want[1]) : 1;
            view.post(row[0], row[1]);
            boolean arrived = Fixture.stepUntil(view, 1500, () -> Recorder.messages.size() >= times);
            for (int i = 0; i < 25; ++i) view.step(Fixture.DT); // nothing more may come
            List<String> expected = new ArrayList<>();
            for (int i = 0; i < times; ++i) expected.add(want[0]);
            assertTrue(arrived, row[0] + " brought " + Recorder.messages);
            assertEquals(expected, new ArrayList<>(Recorder.messages), row[0]);
        }
    }
}
