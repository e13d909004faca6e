package org.orvo.shell;

import java.awt.AlphaComposite;
import java.awt.BasicStroke;
import java.awt.Color;
import java.awt.Font;
import java.awt.FontMetrics;
import java.awt.Graphics2D;
import java.awt.RenderingHints;
import java.awt.Shape;
import java.awt.font.TextLayout;
import java.awt.geom.AffineTransform;
import java.awt.image.BufferedImage;
import java.awt.image.DataBufferInt;
import java.io.File;
import java.util.ArrayDeque;
import org.orvo.standins.StandIns;

/**
 * Stand-in for the application's text bitmaps. createTextBitmapShadowStroke
 * draws the text with Java2D (headless) in DejaVu Sans, loaded from its file,
 * and hands the bitmap to nativeInitBitmapDC before it returns.
 *
 * Pixels sent to the native: 4 bytes a pixel in the order A, R, G, B (the
 * premultiplied int ARGB word, most significant byte first), rows top to
 * bottom. Width 0 (height 0) sizes the bitmap to the text. Alignment: the low
 * nibble is horizontal (1 left, 2 right, 3 centre), the high nibble vertical
 * (1 top, 2 bottom, 3 centre); 51 centres both ways.
 *
 * Scripted mode: while bitmaps are queued by script(...), scriptNothing() or
 * scriptThrow(), each call takes the next one (the last one repeats) and sends
 * its sizes and bytes as given, sends nothing at all, or sends and throws. StandIns.reset() does not clear
 * them; clearScript() does.
 */
public final class ShellBitmap {
    private static final String C = "ShellBitmap";
    private static final String FONT_FILE = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

    private static final class Scripted {
        final boolean send;
        final boolean fail;
        final int width;
        final int height;
        final byte[] pixels;

        Scripted(boolean send, boolean fail, int width, int height, byte[] pixels) {
            this.send = send;
            this.fail = fail;
            this.width = width;
            this.height = height;
            this.pixels = pixels;
        }
    }

    private static final ArrayDeque<Scripted> sScript = new ArrayDeque<>();
    private static Font sBaseFont;

    private ShellBitmap() {}

    public static void createTextBitmapShadowStroke(String text, String fontName, int fontSize, float red,
            float green, float blue, int alignment, int width, int height, boolean shadow, float shadowX,
            float shadowY, float shadowBlur, boolean stroke, float strokeRed, float strokeGreen, float strokeBlue,
            float strokeSize) {
        StandIns.record(C, "createTextBitmapShadowStroke", text, fontName, fontSize, red, green, blue, alignment,
                width, height, shadow, shadowX, shadowY, shadowBlur, stroke, strokeRed, strokeGreen, strokeBlue,
                strokeSize);
        Scripted s = nextScripted();
        if (s != null) {
            if (s.send) nativeInitBitmapDC(s.width, s.height, s.pixels);
            if (s.fail) throw new IllegalStateException("scripted failure after sending the bitmap");
            return;
        }
        BufferedImage image = draw(text == null ? "" : text, fontSize, red, green, blue, alignment, width, height,
                shadow, shadowX, shadowY, stroke, strokeRed, strokeGreen, strokeBlue, strokeSize);
        if (image == null) return;
        nativeInitBitmapDC(image.getWidth(), image.getHeight(), toBytes(image));
    }

    public static int getFontSizeAccordingHeight(int height) {
        StandIns.record(C, "getFontSizeAccordingHeight", height);
        return StandIns.nextInt(C + ".getFontSizeAccordingHeight", height);
    }

    public static String getStringWithEllipsis(String text, float width, float fontSize) {
        StandIns.record(C, "getStringWithEllipsis", text, width, fontSize);
        return StandIns.nextString(C + ".getStringWithEllipsis", text);
    }

    public static native void nativeInitBitmapDC(int width, int height, byte[] pixels);

    // ---- scripting (tests) ----

    /** Queues a bitmap to send as given (any sizes, any array, also null). */
    public static synchronized void script(int width, int height, byte[] pixels) {
        sScript.add(new Scripted(true, false, width, height, pixels));
    }

    /** Queues a call that sends a 2 x 2 white bitmap and then throws. */
    public static synchronized void scriptThrow() {
        byte[] white = new byte[16];
        java.util.Arrays.fill(white, (byte) 0xff);
        sScript.add(new Scripted(true, true, 2, 2, white));
    }

    /** Queues a call that sends no bitmap at all. */
    public static synchronized void scriptNothing() {
        sScript.add(new Scripted(false, false, 0, 0, null));
    }

    /** Back to drawing with Java2D. */
    public static synchronized void clearScript() {
        sScript.clear();
    }

    /** One pixel's 4 bytes A, R, G, B as the native receives them (for tests). */
    public static byte[] pixelBytes(int argb) {
        return new byte[] {(byte) (argb >>> 24), (byte) (argb >>> 16), (byte) (argb >>> 8), (byte) argb};
    }

    private static synchronized Scripted nextScripted() {
        if (sScript.isEmpty()) return null;
        return sScript.size() > 1 ? sScript.poll() : sScript.peek();
    }

    // ---- drawing ----

    private static synchronized Font font(int size) {
        if (sBaseFont == null) {
            try {
                sBaseFont = Font.createFont(Font.TRUETYPE_FONT, new File(FONT_FILE));
            } catch (Exception e) {
                System.err.println("ShellBitmap: cannot load " + FONT_FILE + ": " + e);
                sBaseFont = new Font(Font.SANS_SERIF, Font.PLAIN, 12);
            }
        }
        return sBaseFont.deriveFont(Font.PLAIN, (float) Math.max(1, size));
    }

    private static Color color(float r, float g, float b) {
        return new Color(clamp(r), clamp(g), clamp(b));
    }

    private static float clamp(float v) {
        return v < 0 ? 0 : (v > 1 ? 1 : v);
    }

    private static BufferedImage draw(String text, int fontSize, float red, float green, float blue, int alignment,
            int width, int height, boolean shadow, float shadowX, float shadowY, boolean stroke, float strokeRed,
            float strokeGreen, float strokeBlue, float strokeSize) {
        if (text.isEmpty()) return null;
        Font f = font(fontSize);
        BufferedImage probe = new BufferedImage(1, 1, BufferedImage.TYPE_INT_ARGB_PRE);
        Graphics2D pg = probe.createGraphics();
        pg.setFont(f);
        FontMetrics fm = pg.getFontMetrics();
        String[] lines = text.split("\n", -1);
        int textWidth = 0;
        for (String line : lines) textWidth = Math.max(textWidth, fm.stringWidth(line));
        int lineHeight = fm.getAscent() + fm.getDescent();
        int textHeight = lineHeight * lines.length;
        pg.dispose();
        int pad = (int) Math.ceil((stroke ? strokeSize : 0) + (shadow ? Math.max(Math.abs(shadowX), Math.abs(shadowY)) : 0));
        int w = width > 0 ? width : textWidth + 2 * pad;
        int h = height > 0 ? height : textHeight + 2 * pad;
        if (w <= 0 || h <= 0) return null;

        BufferedImage image = new BufferedImage(w, h, BufferedImage.TYPE_INT_ARGB_PRE);
        Graphics2D g = image.createGraphics();
        g.setRenderingHint(RenderingHints.KEY_TEXT_ANTIALIASING, RenderingHints.VALUE_TEXT_ANTIALIAS_ON);
        g.setRenderingHint(RenderingHints.KEY_ANTIALIASING, RenderingHints.VALUE_ANTIALIAS_ON);
        g.setFont(f);
        int horizontal = alignment & 0x0f;
        int vertical = (alignment >> 4) & 0x0f;
        int top;
        if (vertical == 1) {
            top = pad;
        } else if (vertical == 2) {
            top = h - pad - textHeight;
        } else {
            top = (h - textHeight) / 2;
        }
        for (int i = 0; i < lines.length; ++i) {
            String line = lines[i];
            if (line.isEmpty()) continue;
            int lw = fm.stringWidth(line);
            int x;
            if (horizontal == 1) {
                x = pad;
            } else if (horizontal == 2) {
                x = w - pad - lw;
            } else {
                x = (w - lw) / 2;
            }
            int baseline = top + i * lineHeight + fm.getAscent();
            TextLayout layout = new TextLayout(line, f, g.getFontRenderContext());
            Shape outline = layout.getOutline(AffineTransform.getTranslateInstance(x, baseline));
            if (shadow) {
                // The offset comes in the bitmap's own axes (y down).
                g.setComposite(AlphaComposite.getInstance(AlphaComposite.SRC_OVER, 0.5f));
                g.setColor(Color.BLACK);
                g.fill(AffineTransform.getTranslateInstance(shadowX, shadowY).createTransformedShape(outline));
                g.setComposite(AlphaComposite.SrcOver);
            }
            if (stroke && strokeSize > 0) {
                g.setColor(color(strokeRed, strokeGreen, strokeBlue));
                g.setStroke(new BasicStroke(strokeSize * 2, BasicStroke.CAP_ROUND, BasicStroke.JOIN_ROUND));
                g.draw(outline);
            }
            g.setColor(color(red, green, blue));
            g.drawString(line, x, baseline);
        }
        g.dispose();
        return image;
    }

    private static byte[] toBytes(BufferedImage image) {
        int[] words = ((DataBufferInt) image.getRaster().getDataBuffer()).getData();
        byte[] out = new byte[words.length * 4];
        for (int i = 0; i < words.length; ++i) {
            int p = words[i];
            out[4 * i] = (byte) (p >>> 24);
            out[4 * i + 1] = (byte) (p >>> 16);
            out[4 * i + 2] = (byte) (p >>> 8);
            out[4 * i + 3] = (byte) p;
        }
        return out;
    }
}
