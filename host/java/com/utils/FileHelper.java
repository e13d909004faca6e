package com.utils;

import android.content.res.AssetManager;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.List;

/**
 * Stand-in for the application's persistent-file helper: the bytes of each
 * name are one file in a directory. Scriptable by tests: the directories,
 * a getInstance that answers null, and reads or writes that throw; every call
 * is recorded as "method:name".
 *
 * Defaults come from the system properties orvo.filehelper.dir and
 * orvo.assets.root.
 */
public final class FileHelper {
    private static FileHelper sInstance;
    private static String sDataDir = System.getProperty("orvo.filehelper.dir", "filehelper-data");
    private static String sAssetRoot = System.getProperty("orvo.assets.root", "assets");
    private static boolean sInstanceIsNull;
    private static boolean sThrowOnRead;
    private static boolean sThrowOnWrite;
    private static final List<String> sCalls = new ArrayList<>();

    private final Path mDir;
    private final AssetManager mAssets;

    private FileHelper(String dataDir, String assetRoot) {
        mDir = Paths.get(dataDir);
        mAssets = new AssetManager(assetRoot);
    }

    public static synchronized FileHelper getInstance() {
        sCalls.add("getInstance");
        if (sInstanceIsNull) return null;
        if (sInstance == null) sInstance = new FileHelper(sDataDir, sAssetRoot);
        return sInstance;
    }

    /** The bytes last written under name, or null when there are none. */
    public byte[] readPersistentData(String name) {
        record("readPersistentData:" + name);
        if (scriptedThrow(true)) throw new IllegalStateException("scripted read failure");
        Path p = pathOf(name);
        if (p == null || !Files.isRegularFile(p)) return null;
        try {
            return Files.readAllBytes(p);
        } catch (IOException e) {
            return null;
        }
    }

    public void writePersistentData(String name, byte[] data) {
        record("writePersistentData:" + name);
        if (scriptedThrow(false)) throw new IllegalStateException("scripted write failure");
        Path p = pathOf(name);
        if (p == null) return;
        try {
            Files.createDirectories(mDir);
            Files.write(p, data == null ? new byte[0] : data);
        } catch (IOException e) {
            // The Java side's own affair: the bytes are simply not kept.
        }
    }

    public AssetManager getAssets() {
        record("getAssets");
        return mAssets;
    }

    // ---- scripting (tests) ----

    /** New directories; forgets the instance, the recorded calls and every scripted behaviour. */
    public static synchronized void configure(String dataDir, String assetRoot) {
        sDataDir = dataDir;
        sAssetRoot = assetRoot;
        sInstance = null;
        sInstanceIsNull = false;
        sThrowOnRead = false;
        sThrowOnWrite = false;
        sCalls.clear();
    }

    public static synchronized void setInstanceIsNull(boolean isNull) {
        sInstanceIsNull = isNull;
    }

    public static synchronized void setThrowOnRead(boolean doThrow) {
        sThrowOnRead = doThrow;
    }

    public static synchronized void setThrowOnWrite(boolean doThrow) {
        sThrowOnWrite = doThrow;
    }

    /** The calls recorded since the last configure, one per line. */
    public static synchronized String calls() {
        return String.join("\n", sCalls);
    }

    private static synchronized void record(String call) {
        sCalls.add(call);
    }

    private static synchronized boolean scriptedThrow(boolean read) {
        return read ? sThrowOnRead : sThrowOnWrite;
    }

    private Path pathOf(String name) {
        if (name == null || name.isEmpty() || name.contains("/") || name.equals("..") || name.equals(".")) return null;
        return mDir.resolve(name);
    }
}
