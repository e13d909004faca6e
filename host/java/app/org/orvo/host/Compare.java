package org.orvo.host;

import java.awt.image.BufferedImage;
import java.io.IOException;
import java.nio.file.Path;
import java.nio.file.Paths;
import javax.imageio.ImageIO;

/**
 * Compares an X screenshot (xwd) with a PNG frame of the headless host: the
 * frame must appear at the screen's top left within a channel tolerance.
 *
 *   java ... org.orvo.host.Compare SCREEN.xwd FRAME.png [TOLERANCE]
 * Exit status 0 when they match, 1 when not, 2 on bad input.
 */
public final class Compare {
    private Compare() {}

    public static void main(String[] args) {
        if (args.length < 2) {
            System.err.println("usage: Compare SCREEN.xwd FRAME.png [TOLERANCE]");
            System.exit(2);
        }
        int tolerance = args.length > 2 ? Main.number(args[2], 0, 255) : 2;
        Xwd.Image screen;
        BufferedImage frame;
        try {
            screen = Xwd.read(Paths.get(args[0]));
            frame = ImageIO.read(Path.of(args[1]).toFile());
        } catch (IOException e) {
            System.err.println("compare: " + e.getMessage());
            System.exit(2);
            return;
        }
        if (frame == null) {
            System.err.println("compare: " + args[1] + " is no image");
            System.exit(2);
            return;
        }
        int w = frame.getWidth(), h = frame.getHeight();
        if (screen.width < w || screen.height < h) {
            System.err.println("compare: the screen (" + screen.width + "x" + screen.height + ") is smaller than the frame");
            System.exit(1);
        }
        int worst = 0, wrong = 0, firstX = -1, firstY = -1;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                int d = Driver.channelDifference(screen.argb[y * screen.width + x], frame.getRGB(x, y));
                worst = Math.max(worst, d);
                if (d > tolerance) {
                    if (wrong++ == 0) {
                        firstX = x;
                        firstY = y;
                    }
                }
            }
        }
        if (wrong > 0) {
            System.err.printf("compare: %d of %d pixels differ by more than %d (worst %d, first at %d, %d)%n", wrong,
                    w * h, tolerance, worst, firstX, firstY);
            System.exit(1);
        }
        System.out.printf("compare: the screen shows the frame (%dx%d, worst difference %d)%n", w, h, worst);
    }
}
