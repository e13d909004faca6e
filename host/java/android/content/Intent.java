package android.content;

/** Empty stand-in: the games service's activity-result native takes one. */
public class Intent {}
