// The shell's small JNI wrappers over the static methods of its Java classes.
// Each looks its method up on every call; a failed lookup (logged by
// JniBridge) makes the call do nothing and return the neutral value.
#pragma once

#include <string>

// The class paths of the shell's own Java classes.
extern const char* const kShellActivityClass;
extern const char* const kShellRendererClass;
extern const char* const kShellHelperClass;
extern const char* const kShellSurfaceViewClass;
extern const char* const kShellBitmapClass;
extern const char* const kInputDeviceStateClass;

void showLoadingWindowJNI(const char* text);
void hideLoadingWindowJNI();
// Asked while the cached copy is empty, then cached.
std::string getAppVersionJNI();
float getDisplayDensityJNI();
std::string getApkExpansionFilenameJNI();
// Dots per inch; -1 when the method is missing.
int getDPIJNI();
void terminateProcessJNI();
std::string getCurrentLanguageJNI();
void enableAccelerometerJNI();
void disableAccelerometerJNI();
void setAccelerometerIntervalJNI(float seconds);
void setAnimationIntervalJNI(double seconds);
void showDialogJNI(const char* title, const char* message);

typedef void (*EditTextCallback)(const char* text, void* context);
void showEditTextDialogJNI(const char* title, const char* message, int inputMode, int inputFlag, int returnType,
                           int maxLength, EditTextCallback callback, void* context);
// The Java dialog's answer: calls the stored callback with the text.
void setEditTextDialogResult(const char* text);

std::string getPackageNameJNI();
std::string getFileDirectoryJNI();
bool getBoolForKeyJNI(const char* key, bool defaultValue);
int getIntegerForKeyJNI(const char* key, int defaultValue);
float getFloatForKeyJNI(const char* key, float defaultValue);
double getDoubleForKeyJNI(const char* key, double defaultValue);
std::string getStringForKeyJNI(const char* key, const char* defaultValue);
void setBoolForKeyJNI(const char* key, bool value);
void setIntegerForKeyJNI(const char* key, int value);
void setFloatForKeyJNI(const char* key, float value);
void setDoubleForKeyJNI(const char* key, double value);
void setStringForKeyJNI(const char* key, const char* value);
void openKeyboardJNI();
void closeKeyboardJNI();
void setKeyboardStateJNI(bool open);
bool xperiaIsKeypadOpenJNI();
bool xperiaIsXOkeysSwappedJNI();
int getFontSizeAccordingHeightJni(int height);
std::string getStringWithEllipsisJni(const char* text, float width, float fontSize);

void setApkPath(const std::string& path);
std::string getApkPath();

// The shell's own log and message-box helpers.
void shellDebugLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void shellMessageBox(const char* message, const char* title);
void shellScriptLog(const char* text);

// Forgets the cached answers (version, density, expansion name, dots per inch), for tests.
void resetShellJniCaches();

class AppDevice {
public:
    // The dots per inch, asked again while the answer is -1.
    static int getDPI();
};
