package org.orvo.host;

import java.io.DataInputStream;
import java.io.IOException;
import java.io.InputStream;
import java.nio.file.Files;
import java.nio.file.Path;

/**
 * X screenshots: runs "xwd -root -silent" into a file and reads such a file
 * back (the header's fields are 32-bit big-endian words; 24- and 32-bit
 * pixels as 32-bit words in the file's byte order).
 */
final class Xwd {
    private Xwd() {}

    /** Captures the whole X screen into file; false when xwd is missing or fails. */
    static boolean capture(Path file) {
        try {
            Process p = new ProcessBuilder("xwd", "-root", "-silent", "-out", file.toString())
                    .redirectErrorStream(true)
                    .redirectOutput(ProcessBuilder.Redirect.INHERIT)
                    .start();
            return p.waitFor() == 0 && Files.size(file) > 100;
        } catch (IOException e) {
            System.err.println("xwd: " + e.getMessage());
            return false;
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            return false;
        }
    }

    /** The screen as ARGB ints, top row first, with its size: {width, height, pixels...}. */
    static final class Image {
        final int width;
        final int height;
        final int[] argb;

        Image(int width, int height, int[] argb) {
            this.width = width;
            this.height = height;
            this.argb = argb;
        }
    }

    static Image read(Path file) throws IOException {
        try (InputStream raw = Files.newInputStream(file);
                DataInputStream in = new DataInputStream(new java.io.BufferedInputStream(raw))) {
            int[] h = new int[25];
            for (int i = 0; i < h.length; ++i) h[i] = in.readInt();
            int headerSize = h[0];
            int format = h[2];
            int depth = h[3];
            int width = h[4];
            int height = h[5];
            int byteOrder = h[7]; // 0 LSBFirst, 1 MSBFirst
            int bitsPerPixel = h[11];
            int bytesPerLine = h[12];
            int colourCount = h[19];
            if (format != 2 || bitsPerPixel != 32 || depth < 24 || width <= 0 || height <= 0
                    || width > 16384 || height > 16384 || bytesPerLine < width * 4 || headerSize < 100) {
                throw new IOException("unsupported xwd file (format " + format + ", depth " + depth + ", "
                        + bitsPerPixel + " bits per pixel)");
            }
            in.skipNBytes(headerSize - 100L);      // the window name
            in.skipNBytes(12L * colourCount);      // the colour map
            int redMask = h[14], greenMask = h[15], blueMask = h[16];
            int[] argb = new int[width * height];
            byte[] line = new byte[bytesPerLine];
            for (int y = 0; y < height; ++y) {
                in.readFully(line);
                for (int x = 0; x < width; ++x) {
                    int o = x * 4;
                    int b0 = line[o] & 0xFF, b1 = line[o + 1] & 0xFF, b2 = line[o + 2] & 0xFF, b3 = line[o + 3] & 0xFF;
                    int word = byteOrder == 0 ? (b3 << 24) | (b2 << 16) | (b1 << 8) | b0
                                              : (b0 << 24) | (b1 << 16) | (b2 << 8) | b3;
                    argb[y * width + x] = 0xFF000000 | (channel(word, redMask) << 16) | (channel(word, greenMask) << 8)
                            | channel(word, blueMask);
                }
            }
            return new Image(width, height, argb);
        }
    }

    private static int channel(int word, int mask) {
        if (mask == 0) return 0;
        int shift = Integer.numberOfTrailingZeros(mask);
        return ((word & mask) >>> shift) & 0xFF;
    }
}
