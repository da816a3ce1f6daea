package gameview;

import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;

/**
 * A host that ends its VM with a view open, run in a VM of its own by ExitTest:
 * {@code ExitHost running|stepping|receiver|return}.
 */
final class ExitHost {
    static final CountDownLatch arrived = new CountDownLatch(3);

    private ExitHost() {}

    public static void receiveMessage(String message) {
        if (message.equals("exit")) System.exit(7);
        arrived.countDown();
    }

    public static void main(String[] args) throws Exception {
        GameView view = GameView.create(Fixture.settings(1, "gameview.ExitHost"));
        switch (args[0]) {
            case "running": // System.exit while the view's own frames run
                view.start();
                for (int i = 0; i < 3; ++i) view.echo("frame");
                await();
                System.exit(7);
                break;
            case "stepping": // System.exit while another thread steps
                Thread stepper = new Thread(() -> {
                    try {
                        for (;;) {
                            view.echo("frame");
                            view.step(Fixture.DT);
                        }
                    } catch (GameViewException closed) {
                        // the view closed under it at exit
                    }
                }, "stepper");
                stepper.start();
                await();
                System.exit(7);
                break;
            case "receiver": // System.exit from inside the receiver, on the frame thread
                view.echo("exit");
                view.step(Fixture.DT);
                throw new IllegalStateException("the receiver did not end the VM");
            case "return": // main returns without close(): the VM must end all the same
                view.start();
                for (int i = 0; i < 3; ++i) view.echo("frame");
                await();
                return;
            default:
                throw new IllegalArgumentException(args[0]);
        }
    }

    private static void await() throws InterruptedException {
        if (!arrived.await(60, TimeUnit.SECONDS)) throw new IllegalStateException("no frames");
    }
}
