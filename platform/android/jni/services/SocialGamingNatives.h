// The natives that cSocialGaming registers on the Java service class, as the
// VM calls them (the activity's life-cycle on the Java UI thread).
#pragma once

#include <jni.h>

namespace SocialGamingNatives {

void JNICALL nativeOnActivityCreated(JNIEnv*, jobject, jobject activity, jobject bundle);
void JNICALL nativeOnActivityDestroyed(JNIEnv*, jobject, jobject activity);
void JNICALL nativeOnActivityPaused(JNIEnv*, jobject, jobject activity);
void JNICALL nativeOnActivityResumed(JNIEnv*, jobject, jobject activity);
void JNICALL nativeOnActivitySaveInstanceState(JNIEnv*, jobject, jobject activity, jobject bundle);
void JNICALL nativeOnActivityStarted(JNIEnv*, jobject, jobject activity);
void JNICALL nativeOnActivityStopped(JNIEnv*, jobject, jobject activity);
void JNICALL nativeOnActivityResult(JNIEnv*, jobject, jobject activity, jint requestCode, jint resultCode,
                                    jobject intent);
void JNICALL nativeShowPlayerSelectUI(JNIEnv*, jobject, jint minimum, jint maximum, jboolean automatch);
void JNICALL nativeShowTurnedBaseMatchUI(JNIEnv*, jobject);
void JNICALL onFileDownloadFinished(JNIEnv* env, jobject, jobject item, jint index);

}  // namespace SocialGamingNatives
