#!/usr/bin/env bash
# The game's shared library exports JNI_OnLoad, the Shell natives, the five
# controller natives and the JniBridge_ pair, and nothing else (plus, for the
# test build, the test hooks); of EGL it needs only eglGetProcAddress.
#   check_exports.sh <library> [extra allowed pattern]
set -euo pipefail
lib=$1
extra=${2:-}
fail=0
defined=$(nm -D --defined-only "$lib" | awk '{print $3}' | sort)
allowed='^(JNI_OnLoad|Java_org_orvo_shell_(ShellRenderer|ShellAccelerometer|ShellHelper|ShellBitmap)_[A-Za-z]+|Java_com_utils_GameControllerInput_nativeGamepad(ButtonDown|ButtonUp|AxisValueChanged|Connected|Disconnected)|JniBridge_getJNIEnv|JniBridge_getJavaVM)$'
while read -r sym; do
  [ -z "$sym" ] && continue
  if [[ "$sym" =~ $allowed ]]; then continue; fi
  if [ -n "$extra" ] && [[ "$sym" =~ $extra ]]; then continue; fi
  echo "unexpected export: $sym"; fail=1
done <<< "$defined"
for need in JNI_OnLoad JniBridge_getJNIEnv JniBridge_getJavaVM \
    Java_org_orvo_shell_ShellRenderer_nativeInit Java_org_orvo_shell_ShellRenderer_nativeRender \
    Java_org_orvo_shell_ShellRenderer_nativeOnPause Java_org_orvo_shell_ShellRenderer_nativeOnResume \
    Java_org_orvo_shell_ShellRenderer_nativeTouchesBegin Java_org_orvo_shell_ShellRenderer_nativeTouchesEnd \
    Java_org_orvo_shell_ShellRenderer_nativeTouchesMove Java_org_orvo_shell_ShellRenderer_nativeTouchesCancel \
    Java_org_orvo_shell_ShellRenderer_nativeKeyDown Java_org_orvo_shell_ShellRenderer_nativeKeyUp \
    Java_org_orvo_shell_ShellRenderer_nativeInsertText Java_org_orvo_shell_ShellRenderer_nativeDeleteBackward \
    Java_org_orvo_shell_ShellRenderer_nativeGetContentText Java_org_orvo_shell_ShellAccelerometer_onSensorChanged \
    Java_org_orvo_shell_ShellHelper_nativeSetApkPath Java_org_orvo_shell_ShellHelper_nativeSetEditTextDialogResult \
    Java_org_orvo_shell_ShellBitmap_nativeInitBitmapDC \
    Java_com_utils_GameControllerInput_nativeGamepadButtonDown Java_com_utils_GameControllerInput_nativeGamepadButtonUp \
    Java_com_utils_GameControllerInput_nativeGamepadAxisValueChanged \
    Java_com_utils_GameControllerInput_nativeGamepadConnected Java_com_utils_GameControllerInput_nativeGamepadDisconnected; do
  grep -qx "$need" <<< "$defined" || { echo "missing export: $need"; fail=1; }
done
egl=$(nm -D --undefined-only "$lib" | awk '{print $2}' | sed 's/@.*//' | grep '^egl' || true)
if [ "$egl" != "eglGetProcAddress" ]; then
  echo "EGL functions used: $(echo $egl)"; fail=1
fi
count=$(wc -l <<< "$defined")
[ $fail = 0 ] && echo "exports ok: $count symbols"
exit $fail
