package gameview.window;

import gameview.GameView;
import java.awt.BorderLayout;
import java.awt.Dimension;
import java.awt.Graphics;
import java.awt.GridLayout;
import java.awt.Point;
import java.awt.Rectangle;
import java.awt.Robot;
import java.awt.event.MouseAdapter;
import java.awt.event.MouseEvent;
import java.awt.event.MouseWheelEvent;
import java.awt.image.BufferedImage;
import java.io.File;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Collections;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import javax.imageio.ImageIO;
import javax.swing.BorderFactory;
import javax.swing.DefaultListModel;
import javax.swing.JButton;
import javax.swing.JFrame;
import javax.swing.JList;
import javax.swing.JPanel;
import javax.swing.JScrollPane;
import javax.swing.SwingUtilities;
import javax.swing.Timer;

/**
 * A sample desktop host that shows the game view inside a window of its own making (Swing), beside
 * its own controls: buttons that post deploy and attack commands, and the list of host messages.
 * Each frame is stepped, read with {@link GameView#pixels()} and drawn into the window; mouse
 * presses, drags and the wheel are forwarded as pointers (the wheel as a two-finger pinch, as a
 * phone's zoom).
 *
 * <pre>
 *   WindowHost SOURCE_DIR BUILD_DIR                 shows the window until it is closed
 *   WindowHost SOURCE_DIR BUILD_DIR --check OUT.png  deploys, attacks, then checks that the window
 *                                                   on the screen shows the stage; exit code 0 if so
 * </pre>
 */
public final class WindowHost {
    private static final double DT = 1.0 / 60.0;
    // (Not WIDTH and HEIGHT: a Swing component inherits those names from ImageObserver.)
    private static final int VIEW_WIDTH = 640, VIEW_HEIGHT = 360;
    private static final DefaultListModel<String> shown = new DefaultListModel<>();
    private static final List<String> received = Collections.synchronizedList(new ArrayList<>());

    private WindowHost() {}

    /** The receiver class: called on the view's frame thread; the list is changed on Swing's. */
    public static void receiveMessage(String message) {
        received.add(message);
        SwingUtilities.invokeLater(() -> shown.addElement(message));
    }

    /** The view's pictures, drawn to the panel's size; mouse actions go back to the view as pointers. */
    static final class ViewPanel extends JPanel {
        private final GameView view;
        private BufferedImage picture = new BufferedImage(VIEW_WIDTH, VIEW_HEIGHT, BufferedImage.TYPE_INT_RGB);

        ViewPanel(GameView view) {
            this.view = view;
            setPreferredSize(new Dimension(VIEW_WIDTH, VIEW_HEIGHT));
            MouseAdapter mouse = new MouseAdapter() {
                @Override
                public void mousePressed(MouseEvent e) {
                    pointer(0, GameView.POINTER_DOWN, e.getPoint());
                }

                @Override
                public void mouseDragged(MouseEvent e) {
                    pointer(0, GameView.POINTER_MOVE, e.getPoint());
                }

                @Override
                public void mouseReleased(MouseEvent e) {
                    pointer(0, GameView.POINTER_UP, e.getPoint());
                }

                @Override
                public void mouseWheelMoved(MouseWheelEvent e) {
                    // Two fingers around the mouse, apart for a wheel turned towards the user
                    // (zoom in), together for one turned away.
                    Point p = e.getPoint();
                    double from = 60, to = from * (1 - 0.15 * e.getPreciseWheelRotation());
                    for (int id = 1; id <= 2; ++id)
                        pointer(id, GameView.POINTER_DOWN, new Point(p.x + (id == 1 ? -1 : 1) * (int) from, p.y));
                    for (int id = 1; id <= 2; ++id)
                        pointer(id, GameView.POINTER_MOVE, new Point(p.x + (id == 1 ? -1 : 1) * (int) to, p.y));
                    for (int id = 1; id <= 2; ++id)
                        pointer(id, GameView.POINTER_UP, new Point(p.x + (id == 1 ? -1 : 1) * (int) to, p.y));
                }
            };
            addMouseListener(mouse);
            addMouseMotionListener(mouse);
            addMouseWheelListener(mouse);
        }

        /** Panel pixels (from the top-left) to view pixels (from the bottom-left). */
        private void pointer(int id, int action, Point p) {
            double x = p.x * (double) picture.getWidth() / Math.max(1, getWidth());
            double y = picture.getHeight() - p.y * (double) picture.getHeight() / Math.max(1, getHeight());
            view.pointer(id, action, x, y);
        }

        /** Reads the view's last frame into the picture and has it drawn. */
        void update() {
            GameView.Pixels px = view.pixels();
            if (picture.getWidth() != px.width || picture.getHeight() != px.height)
                picture = new BufferedImage(px.width, px.height, BufferedImage.TYPE_INT_RGB);
            int[] row = new int[px.width];
            for (int y = 0; y < px.height; ++y) {
                for (int x = 0, i = y * px.width * 4; x < px.width; ++x, i += 4)
                    row[x] = (px.rgba[i] & 0xff) << 16 | (px.rgba[i + 1] & 0xff) << 8 | (px.rgba[i + 2] & 0xff);
                picture.setRGB(0, y, px.width, 1, row, 0, px.width);
            }
            repaint();
        }

        BufferedImage picture() {
            return picture;
        }

        @Override
        protected void paintComponent(Graphics g) {
            g.drawImage(picture, 0, 0, getWidth(), getHeight(), null);
        }
    }

    private static JFrame frame;
    private static ViewPanel panel;
    private static JButton deploy, attack;

    private static void buildWindow(GameView view) {
        frame = new JFrame("Game view in a host window");
        frame.setDefaultCloseOperation(JFrame.DISPOSE_ON_CLOSE);
        panel = new ViewPanel(view);
        deploy = new JButton("Deploy");
        deploy.addActionListener(e -> {
            view.post("initEnvironment", "steppe_0");
            view.post("deployUnit", "460_120_0|0,sherman,0,36_61,95_121,0");
            view.post("deployUnit", "180_120_0|0,pz4,1,24_61,89_121,0");
        });
        attack = new JButton("Attack");
        attack.addActionListener(e -> view.post("startShoot", "c0_e0_W7_3_0_12.7_0.5|mg01.wav"));
        JButton rocket = new JButton("Rocket");
        rocket.addActionListener(e -> view.post("startRocketLaunch", "c0_e0"));
        JPanel buttons = new JPanel(new GridLayout(0, 1, 4, 4));
        buttons.add(deploy);
        buttons.add(attack);
        buttons.add(rocket);
        JList<String> list = new JList<>(shown);
        JScrollPane messages = new JScrollPane(list);
        messages.setPreferredSize(new Dimension(260, VIEW_HEIGHT - 120));
        messages.setBorder(BorderFactory.createTitledBorder("Host messages"));
        JPanel side = new JPanel(new BorderLayout(4, 4));
        side.add(buttons, BorderLayout.NORTH);
        side.add(messages, BorderLayout.CENTER);
        frame.getContentPane().add(panel, BorderLayout.CENTER);
        frame.getContentPane().add(side, BorderLayout.EAST);
        frame.pack();
        frame.setLocation(20, 20);
        frame.setVisible(true);
    }

    public static void main(String[] args) throws Exception {
        if (!(args.length == 2 || (args.length == 4 && args[2].equals("--check")))) {
            System.err.println("usage: WindowHost SOURCE_DIR BUILD_DIR [--check OUT.png]");
            System.exit(2);
        }
        Path source = Paths.get(args[0]).toAbsolutePath(), build = Paths.get(args[1]).toAbsolutePath();
        Map<String, String> settings = new LinkedHashMap<>();
        settings.put("content.dir", source.resolve("content").toString());
        settings.put("content.generated", build.resolve("gen/resources").toString());
        settings.put("images.database", build.resolve("gen/ww2_data.db").toString());
        settings.put("audio.folder", "file://" + build.resolve("gen/files") + "/");
        settings.put("host.receiverClass", WindowHost.class.getName());
        settings.put("view.scene", "1");
        settings.put("view.width", Integer.toString(VIEW_WIDTH));
        settings.put("view.height", Integer.toString(VIEW_HEIGHT));
        GameView view = GameView.create(settings);
        SwingUtilities.invokeAndWait(() -> buildWindow(view));
        if (args.length == 4) {
            System.exit(check(view, new File(args[3])) ? 0 : 1);
        }
        // Frames on Swing's thread, one per tick; the view closes with the window.
        Timer ticks = new Timer((int) Math.round(DT * 1000), e -> {
            view.step(DT);
            panel.update();
        });
        frame.addWindowListener(new java.awt.event.WindowAdapter() {
            @Override
            public void windowClosed(java.awt.event.WindowEvent e) {
                ticks.stop();
                view.close();
            }
        });
        ticks.start();
    }

    /**
     * Presses Deploy and Attack, steps until the shot hits, then compares the window as the screen
     * shows it with the view's own last frame.
     */
    private static boolean check(GameView view, File out) throws Exception {
        SwingUtilities.invokeAndWait(() -> deploy.doClick());
        step(view, 30);
        SwingUtilities.invokeAndWait(() -> attack.doClick());
        for (int i = 0; i < 600 && !hit(); ++i) step(view, 1);
        if (!hit()) {
            System.err.println("no ProjectileHit; host messages: " + received);
            return false;
        }
        Robot robot = new Robot();
        robot.waitForIdle();
        java.awt.Toolkit.getDefaultToolkit().sync();
        final Rectangle[] where = new Rectangle[2]; // the window and the view's panel on the screen
        final BufferedImage[] expected = new BufferedImage[1];
        final int[] listed = new int[1];
        SwingUtilities.invokeAndWait(() -> {
            Point f = frame.getLocationOnScreen(), p = panel.getLocationOnScreen();
            where[0] = new Rectangle(f.x, f.y, frame.getWidth(), frame.getHeight());
            where[1] = new Rectangle(p.x - f.x, p.y - f.y, panel.getWidth(), panel.getHeight());
            expected[0] = panel.picture();
            listed[0] = shown.size();
        });
        BufferedImage window = robot.createScreenCapture(where[0]);
        ImageIO.write(window, "png", out);
        BufferedImage screen = window.getSubimage(where[1].x, where[1].y, where[1].width, where[1].height);
        // The screen shows the view's frame where the panel is, and the frame is not one colour.
        int same = 0, total = 0, first = expected[0].getRGB(0, 0), varied = 0;
        for (int y = 0; y < Math.min(screen.getHeight(), expected[0].getHeight()); ++y)
            for (int x = 0; x < Math.min(screen.getWidth(), expected[0].getWidth()); ++x) {
                int a = screen.getRGB(x, y), b = expected[0].getRGB(x, y);
                if (close(a, b)) ++same;
                if (!close(b, first)) ++varied;
                ++total;
            }
        double match = same / (double) total, detail = varied / (double) total;
        System.out.printf("window check: the view's %dx%d at %s in the window, %.3f of its pixels as the view drew "
                + "them, %.3f unlike the corner, %d host messages listed%n", screen.getWidth(), screen.getHeight(),
                where[1].getLocation(),
                match, detail, listed[0]);
        view.close();
        SwingUtilities.invokeAndWait(frame::dispose);
        return screen.getWidth() == VIEW_WIDTH && screen.getHeight() == VIEW_HEIGHT && match > 0.99 && detail > 0.01
                && listed[0] >= 1;
    }

    private static boolean hit() {
        synchronized (received) {
            return received.stream().anyMatch(m -> m.startsWith("ProjectileHit:"));
        }
    }

    private static void step(GameView view, int frames) throws Exception {
        for (int i = 0; i < frames; ++i) {
            view.step(DT);
            SwingUtilities.invokeAndWait(panel::update);
        }
    }

    private static boolean close(int a, int b) {
        for (int shift = 0; shift <= 16; shift += 8)
            if (Math.abs(((a >> shift) & 0xff) - ((b >> shift) & 0xff)) > 8) return false;
        return true;
    }
}
