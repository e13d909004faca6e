// The native of the shell's Java bitmap class: the rendered text's pixels,
// handed to the text bitmap buffer of the GUI's system label.
#include "gui/widgets/TextImage.h"

#include <jni.h>

extern "C" {

JNIEXPORT void JNICALL Java_org_orvo_shell_ShellBitmap_nativeInitBitmapDC(JNIEnv* env, jclass cls, jint width,
                                                                         jint height, jbyteArray pixels) {
    Orvo::TextBitmapBuffer_nativeInitBitmapDC(env, cls, width, height, pixels);
}

}  // extern "C"
