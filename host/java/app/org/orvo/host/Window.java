package org.orvo.host;

import java.awt.Dimension;
import java.awt.AWTException;
import java.awt.Color;
import java.awt.Font;
import java.awt.FontMetrics;
import java.awt.Graphics;
import java.awt.Graphics2D;
import java.awt.RenderingHints;
import java.awt.GraphicsEnvironment;
import java.awt.Robot;
import java.awt.Toolkit;
import java.awt.event.InputEvent;
import java.awt.event.KeyAdapter;
import java.awt.event.KeyEvent;
import java.awt.event.MouseAdapter;
import java.awt.event.MouseEvent;
import java.awt.event.WindowAdapter;
import java.awt.event.WindowEvent;
import java.awt.image.BufferedImage;
import java.lang.reflect.InvocationTargetException;
import java.util.concurrent.ConcurrentLinkedQueue;
import java.util.function.Supplier;
import javax.swing.JComponent;
import javax.swing.JFrame;
import javax.swing.SwingUtilities;

/**
 * The host's window: shows every frame at the surface's size, at the
 * screen's top left, and turns the mouse into touches (pointer 0), Esc into
 * the back key, and the arrows, Enter and Backspace into a game controller
 * (stick axes 0 and 1, buttons 1 and 2). Minimising the window pauses the
 * library, restoring it resumes. Input is queued here and handed to the
 * library by the render thread between frames.
 */
final class Window {
    enum Kind { TOUCH_DOWN, TOUCH_MOVE, TOUCH_UP, KEY_DOWN, KEY_UP, PAD_DOWN, PAD_UP, PAD_AXIS, PAUSE, RESUME }

    static final class Input {
        final Kind kind;
        final int a;
        final float x;
        final float y;

        Input(Kind kind, int a, float x, float y) {
            this.kind = kind;
            this.a = a;
            this.x = x;
            this.y = y;
        }
    }

    private static final int ANDROID_KEY_BACK = 4;

    private final int mWidth;
    private final int mHeight;
    private final ConcurrentLinkedQueue<Input> mInput = new ConcurrentLinkedQueue<>();
    private final BufferedImage mImage;
    private final Object mImageLock = new Object();
    private volatile boolean mClosed;
    private final Supplier<String> mLoadingText;
    private JFrame mFrame;
    private JComponent mView;

    private Window(int width, int height, Supplier<String> loadingText) {
        mWidth = width;
        mHeight = height;
        mLoadingText = loadingText;
        mImage = new BufferedImage(width, height, BufferedImage.TYPE_INT_RGB);
    }

    /**
     * Opens the window; null without a display. While loadingText gives a
     * text, the application's loading window shows over the frame with it.
     */
    static Window open(int width, int height, Supplier<String> loadingText) {
        if (GraphicsEnvironment.isHeadless()) return null;
        Window w = new Window(width, height, loadingText);
        try {
            SwingUtilities.invokeAndWait(w::build);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            return null;
        } catch (InvocationTargetException | RuntimeException e) {
            System.err.println("window: " + e);
            return null;
        }
        return w;
    }

    private void build() {
        mFrame = new JFrame("Orvo");
        mFrame.setUndecorated(true); // the frame's pixels start at the screen's top left
        mFrame.setDefaultCloseOperation(JFrame.DISPOSE_ON_CLOSE);
        mView = new JComponent() {
            private static final long serialVersionUID = 1L;

            @Override
            protected void paintComponent(Graphics g) {
                synchronized (mImageLock) {
                    g.drawImage(mImage, 0, 0, null);
                }
                String loading = mLoadingText.get();
                if (loading != null) paintLoadingWindow((Graphics2D) g, loading);
            }
        };
        mView.setPreferredSize(new Dimension(mWidth, mHeight));
        mView.setFocusable(true);
        MouseAdapter mouse = new MouseAdapter() {
            @Override
            public void mousePressed(MouseEvent e) {
                mInput.add(new Input(Kind.TOUCH_DOWN, 0, e.getX(), e.getY()));
            }

            @Override
            public void mouseDragged(MouseEvent e) {
                mInput.add(new Input(Kind.TOUCH_MOVE, 0, e.getX(), e.getY()));
            }

            @Override
            public void mouseReleased(MouseEvent e) {
                mInput.add(new Input(Kind.TOUCH_UP, 0, e.getX(), e.getY()));
            }
        };
        mView.addMouseListener(mouse);
        mView.addMouseMotionListener(mouse);
        mView.addKeyListener(new KeyAdapter() {
            @Override
            public void keyPressed(KeyEvent e) {
                key(e.getKeyCode(), true);
            }

            @Override
            public void keyReleased(KeyEvent e) {
                key(e.getKeyCode(), false);
            }
        });
        mFrame.addWindowListener(new WindowAdapter() {
            @Override
            public void windowClosed(WindowEvent e) {
                mClosed = true;
            }

            @Override
            public void windowClosing(WindowEvent e) {
                mClosed = true;
            }

            @Override
            public void windowIconified(WindowEvent e) {
                mInput.add(new Input(Kind.PAUSE, 0, 0, 0));
            }

            @Override
            public void windowDeiconified(WindowEvent e) {
                mInput.add(new Input(Kind.RESUME, 0, 0, 0));
            }
        });
        mFrame.getContentPane().add(mView);
        mFrame.pack();
        mFrame.setLocation(0, 0);
        mFrame.setVisible(true);
        mView.requestFocusInWindow();
    }

    /** The application's loading window: a dark veil with its title in the middle. */
    private void paintLoadingWindow(Graphics2D g, String title) {
        g.setColor(new Color(0, 0, 0, 200));
        g.fillRect(0, 0, mWidth, mHeight);
        g.setRenderingHint(RenderingHints.KEY_TEXT_ANTIALIASING, RenderingHints.VALUE_TEXT_ANTIALIAS_ON);
        g.setFont(new Font(Font.SANS_SERIF, Font.BOLD, Math.max(12, mHeight / 12)));
        String text = title.isEmpty() ? "Loading..." : title + " - loading...";
        FontMetrics m = g.getFontMetrics();
        g.setColor(Color.WHITE);
        g.drawString(text, (mWidth - m.stringWidth(text)) / 2, (mHeight + m.getAscent()) / 2);
    }

    private void key(int code, boolean down) {
        switch (code) {
            case KeyEvent.VK_ESCAPE:
                mInput.add(new Input(down ? Kind.KEY_DOWN : Kind.KEY_UP, ANDROID_KEY_BACK, 0, 0));
                break;
            case KeyEvent.VK_ENTER: mInput.add(new Input(down ? Kind.PAD_DOWN : Kind.PAD_UP, 1, 0, 0)); break;
            case KeyEvent.VK_BACK_SPACE: mInput.add(new Input(down ? Kind.PAD_DOWN : Kind.PAD_UP, 2, 0, 0)); break;
            case KeyEvent.VK_LEFT: mInput.add(new Input(Kind.PAD_AXIS, 0, down ? -1.0f : 0.0f, 0)); break;
            case KeyEvent.VK_RIGHT: mInput.add(new Input(Kind.PAD_AXIS, 0, down ? 1.0f : 0.0f, 0)); break;
            case KeyEvent.VK_UP: mInput.add(new Input(Kind.PAD_AXIS, 1, down ? -1.0f : 0.0f, 0)); break;
            case KeyEvent.VK_DOWN: mInput.add(new Input(Kind.PAD_AXIS, 1, down ? 1.0f : 0.0f, 0)); break;
            default: break;
        }
    }

    private Robot mRobot;
    private java.awt.Point mPointer;

    private Robot robot() {
        if (mRobot == null) {
            try {
                mRobot = new Robot();
            } catch (AWTException e) {
                throw new IllegalStateException("no robot: " + e.getMessage());
            }
        }
        return mRobot;
    }

    /**
     * Presses, drags or releases the real mouse's left button at (x, y) of the
     * view and waits until the window has queued what it made of it.
     */
    void robotMouse(String action, int x, int y) {
        Robot r = robot();
        java.awt.Point origin = mView.getLocationOnScreen();
        java.awt.Point target = new java.awt.Point(origin.x + x, origin.y + y);
        // A move to where the pointer already is would still make a motion event.
        if (!target.equals(mPointer)) r.mouseMove(target.x, target.y);
        mPointer = target;
        if (action.equals("press")) r.mousePress(InputEvent.BUTTON1_DOWN_MASK);
        if (action.equals("release")) r.mouseRelease(InputEvent.BUTTON1_DOWN_MASK);
        r.waitForIdle();
    }

    /** Presses and releases a key of the real keyboard and waits until the window has queued it. */
    void robotKey(String name) {
        int code;
        switch (name) {
            case "esc": code = KeyEvent.VK_ESCAPE; break;
            case "enter": code = KeyEvent.VK_ENTER; break;
            case "backspace": code = KeyEvent.VK_BACK_SPACE; break;
            case "left": code = KeyEvent.VK_LEFT; break;
            case "right": code = KeyEvent.VK_RIGHT; break;
            case "up": code = KeyEvent.VK_UP; break;
            case "down": code = KeyEvent.VK_DOWN; break;
            default: throw new IllegalArgumentException("unknown key " + name);
        }
        Robot r = robot();
        r.keyPress(code);
        r.keyRelease(code);
        r.waitForIdle();
    }

    /** The next queued input, or null. */
    Input poll() {
        return mInput.poll();
    }

    boolean closed() {
        return mClosed;
    }

    /** Shows a frame (ARGB, top row first); painted later by Swing. */
    void show(int[] argb) {
        synchronized (mImageLock) {
            mImage.setRGB(0, 0, mWidth, mHeight, argb, 0, mWidth);
        }
        mView.repaint();
    }

    /** Shows a frame and returns once it is on the screen. */
    void showNow(int[] argb) {
        synchronized (mImageLock) {
            mImage.setRGB(0, 0, mWidth, mHeight, argb, 0, mWidth);
        }
        try {
            SwingUtilities.invokeAndWait(() -> {
                mView.paintImmediately(0, 0, mWidth, mHeight);
                Toolkit.getDefaultToolkit().sync();
            });
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        } catch (InvocationTargetException e) {
            System.err.println("window: " + e.getCause());
        }
    }

    void close() {
        try {
            SwingUtilities.invokeAndWait(() -> mFrame.dispose());
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        } catch (InvocationTargetException e) {
            System.err.println("window: " + e.getCause());
        }
        mClosed = true;
    }
}
