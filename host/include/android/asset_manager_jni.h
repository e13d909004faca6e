// The native asset manager behind a Java android.content.res.AssetManager.
// On Linux the Java object is our stand-in (host/java), which holds the path
// of the directory that plays the assets; the native manager lives as long
// as the process and keeps a global reference to the Java object.
#pragma once

#include <android/asset_manager.h>
#include <jni.h>

#ifdef __cplusplus
extern "C" {
#endif

// Null when assetManager is null or is not an asset manager.
AAssetManager* AAssetManager_fromJava(JNIEnv* env, jobject assetManager);

#ifdef __cplusplus
}
#endif
