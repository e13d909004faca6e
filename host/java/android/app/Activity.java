package android.app;

/** Empty stand-in: the games service's life-cycle natives take one. */
public class Activity {}
