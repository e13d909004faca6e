package com.utils;

import java.util.ArrayList;
import java.util.HashMap;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.concurrent.LinkedBlockingQueue;

/**
 * Stand-in for the application's download helper: it never touches the
 * network. Each download is answered from a script on a thread of its own,
 * through the native onFileDownloadFinished with the slot number it was given
 * and the scripted bytes, or null (a failure) for a URL without a script.
 *
 * Scriptable by tests: the answer per URL, holding answers back until they are
 * released, a getInstance that answers null; every call is recorded as
 * "getInstance" or "download:slot:url".
 *
 * Fetch mode (setFetchLoopback): a URL without a scripted answer is fetched
 * with a plain GET when its host is 127.0.0.1 (a server the test runs), and
 * fails for any other host, so the stand-in still never leaves the machine.
 * A reply other than 200 is a failure, as for the application's helper.
 */
public final class HttpGet {
    private static final class Job {
        final int slot;
        final String url;

        Job(int slot, String url) {
            this.slot = slot;
            this.url = url;
        }
    }

    private static HttpGet sInstance;
    private static boolean sInstanceIsNull;
    private static boolean sHold;
    private static boolean sFetchLoopback;
    private static final Map<String, byte[]> sAnswers = new HashMap<>();
    private static final Map<Integer, Job> sHeld = new LinkedHashMap<>();
    private static final List<String> sCalls = new ArrayList<>();
    private static final LinkedBlockingQueue<Job> sQueue = new LinkedBlockingQueue<>();
    private static Thread sAnswerer;

    private HttpGet() {}

    public static synchronized HttpGet getInstance() {
        sCalls.add("getInstance");
        if (sInstanceIsNull) return null;
        if (sInstance == null) sInstance = new HttpGet();
        return sInstance;
    }

    /** Starts the download of url; its result comes later, on another thread. */
    public void download(int slot, String url) {
        Job job = new Job(slot, url);
        synchronized (HttpGet.class) {
            sCalls.add("download:" + slot + ":" + url);
            if (sHold) {
                sHeld.put(slot, job);
                return;
            }
            startAnswerer();
        }
        sQueue.add(job);
    }

    /** Registered by the native library on its first download. */
    private static native void onFileDownloadFinished(int slot, byte[] data);

    // ---- scripting (tests) ----

    /** Forgets every script, held download and recorded call (the instance stays). */
    public static synchronized void configure() {
        sInstanceIsNull = false;
        sHold = false;
        sFetchLoopback = false;
        sAnswers.clear();
        sHeld.clear();
        sCalls.clear();
    }

    /** The body answered for url from now on; null scripts a failure. */
    public static synchronized void answer(String url, byte[] body) {
        sAnswers.put(url, body);
    }

    public static synchronized void setInstanceIsNull(boolean isNull) {
        sInstanceIsNull = isNull;
    }

    /** While on, unscripted URLs on 127.0.0.1 are fetched for real; others fail. */
    public static synchronized void setFetchLoopback(boolean on) {
        sFetchLoopback = on;
    }

    /** While holding, downloads wait until they are released. */
    public static synchronized void setHold(boolean hold) {
        sHold = hold;
    }

    /** Answers the held download of that slot; false when none is held. */
    public static boolean release(int slot) {
        Job job;
        synchronized (HttpGet.class) {
            job = sHeld.remove(slot);
            if (job == null) return false;
            startAnswerer();
        }
        sQueue.add(job);
        return true;
    }

    /** Answers every held download, in the order they came. */
    public static void releaseAll() {
        List<Job> jobs;
        synchronized (HttpGet.class) {
            jobs = new ArrayList<>(sHeld.values());
            sHeld.clear();
            startAnswerer();
        }
        sQueue.addAll(jobs);
    }

    public static synchronized int heldCount() {
        return sHeld.size();
    }

    /** The calls recorded since the last configure, one per line. */
    public static synchronized String calls() {
        return String.join("\n", sCalls);
    }

    // ---- the answering thread ----

    private static byte[] answerFor(String url) {
        boolean fetch;
        synchronized (HttpGet.class) {
            if (sAnswers.containsKey(url)) {
                byte[] body = sAnswers.get(url);
                return body == null ? null : body.clone();
            }
            fetch = sFetchLoopback;
        }
        return fetch ? fetchLoopback(url) : null;
    }

    /** A GET of url when its host is 127.0.0.1; null for any other host or a failure. */
    private static byte[] fetchLoopback(String url) {
        java.net.HttpURLConnection connection = null;
        try {
            java.net.URI uri = new java.net.URI(url);
            if (!"http".equals(uri.getScheme()) || !"127.0.0.1".equals(uri.getHost())) {
                System.err.println("HttpGet: not a loopback URL, refused: " + url);
                return null;
            }
            connection = (java.net.HttpURLConnection) uri.toURL().openConnection(java.net.Proxy.NO_PROXY);
            connection.setInstanceFollowRedirects(false);
            connection.setConnectTimeout(5000);
            connection.setReadTimeout(5000);
            if (connection.getResponseCode() != 200) return null;
            try (java.io.InputStream in = connection.getInputStream()) {
                return in.readAllBytes();
            }
        } catch (Exception e) {
            return null;
        } finally {
            if (connection != null) connection.disconnect();
        }
    }

    private static void startAnswerer() {
        if (sAnswerer != null) return;
        sAnswerer = new Thread(HttpGet::answerLoop, "HttpGet");
        sAnswerer.setDaemon(true);
        sAnswerer.start();
    }

    private static void answerLoop() {
        while (true) {
            Job job;
            try {
                job = sQueue.take();
            } catch (InterruptedException e) {
                return;
            }
            try {
                onFileDownloadFinished(job.slot, answerFor(job.url));
            } catch (Throwable t) {
                // A stand-in must not die of one bad answer.
                System.err.println("HttpGet: " + t);
            }
        }
    }
}
