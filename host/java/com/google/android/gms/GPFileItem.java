package com.google.android.gms;

import org.orvo.standins.StandIns;

/** Stand-in for a downloaded file: name, bytes and image size as the host sets them. */
public final class GPFileItem {
    private final String mName;
    private final byte[] mData;
    private final int mWidth;
    private final int mHeight;

    public GPFileItem(String name, byte[] data, int width, int height) {
        mName = name;
        mData = data;
        mWidth = width;
        mHeight = height;
    }

    public String getFileName() {
        StandIns.record("GPFileItem", "getFileName");
        return mName;
    }

    public byte[] getData() {
        StandIns.record("GPFileItem", "getData");
        return mData;
    }

    public int getWidth() {
        StandIns.record("GPFileItem", "getWidth");
        return mWidth;
    }

    public int getHeight() {
        StandIns.record("GPFileItem", "getHeight");
        return mHeight;
    }
}
