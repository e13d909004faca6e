package android.content.res;

/**
 * Stand-in for Android's asset manager: it only holds the directory that plays
 * the application package's assets. The native asset layer (host/android)
 * reads the field by name.
 */
public final class AssetManager {
    private final String mAssetRoot;

    public AssetManager(String assetRoot) {
        mAssetRoot = assetRoot;
    }
}
