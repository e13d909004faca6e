/*
 * Reads whole files from packages or loose storage, and passes persistent blobs to and from a Java
 * helper object through JNI. The Java handles are globals that the constructor fills through
 * platformInit and the destructor clears through platformDeinit; the persistent calls check them
 * first and report failure when they are absent. A loose file that cannot be read still gives a
 * file object, with the Missing status and no data. The synchronous persistent read is the
 * callback form with a local receiver, which works because the callback runs before the call
 * returns.
 */
#include "Core/files/FileManager.h"

#include "Core/diagnostics/Logger.h"
#include "Core/files/LowFile.h"
#include "platform/android/JniBridge.h"

#include <android/asset_manager_jni.h>
#include <jni.h>

#include <climits>
#include <cstdlib>
#include <cstring>

namespace Orvo {

namespace {

const char* const kFileHelperClass = "com/utils/FileHelper";

// The Java side, found once at start (main thread only).
jclass gFileHelperClass = nullptr;  // global reference
// Set together with both method ids or not at all, so a non-null helper means that both
// persistent-data calls can be made.
jobject gFileHelper = nullptr;      // global reference to the helper's singleton
jmethodID gReadPersistentData = nullptr;
jmethodID gWritePersistentData = nullptr;
jobject gJavaAssets = nullptr;  // global reference: the NDK asset manager lives as long as it
AAssetManager* gAssetManager = nullptr;

shared_ptr<cFile>& lastPersistentFile() {
    static shared_ptr<cFile> file;
    return file;
}

// Turns the callback form into a return value. Storing the raw pointer in the static takes the
// reference that keeps the file alive once loadPersistentDataAsync drops its own.
class cPersistentFileKeeper {
public:
    void onLoaded(cFile* file, cSmartPtrBase*) { lastPersistentFile() = file; }
};

// Nulls every handle after deleting the references, so a second call does nothing and
// hasPersistentStorage and getAssetManager report absence at once.
void releaseJavaSide(JNIEnv* env) {
    if (env) {
        if (gFileHelper) env->DeleteGlobalRef(gFileHelper);
        if (gFileHelperClass) env->DeleteGlobalRef(gFileHelperClass);
        if (gJavaAssets) env->DeleteGlobalRef(gJavaAssets);
    }
    gFileHelper = nullptr;
    gFileHelperClass = nullptr;
    gJavaAssets = nullptr;
    gReadPersistentData = nullptr;
    gWritePersistentData = nullptr;
    gAssetManager = nullptr;
}

}  // namespace

cFileManager::cFileManager() : cSingleton<cFileManager>(this) {
    platformInit();
}

cFileManager::~cFileManager() {
    for (cPackage* p : mPackages) delete p;
    mPackages.clear();
    platformDeinit();
}

AAssetManager* cFileManager::getAssetManager() { return gAssetManager; }

bool cFileManager::hasPersistentStorage() { return gFileHelper && gReadPersistentData && gWritePersistentData; }

shared_ptr<cFile> cFileManager::load(const char* name) {
    // Counted and reported before the lookup, so that missing files show up too, and a null name
    // as an empty string.
    ++mLoadCount;
    if (mLoadObserver) mLoadObserver(mLoadObserverUser, name ? name : "");
    shared_ptr<cFile> file = new cFile();
    if (!name) {
        file->setStatus(eFileStatus::Missing);
        return file;
    }
    // The first package that knows the name answers, whatever its outcome.
    for (cPackage* p : mPackages) {
        if (p->loadFile(file.get(), name)) return file;
    }
    cLowFile low(name);
    // Set up front so that each early return below reports Missing; Loaded is set only once the
    // bytes are in.
    file->setStatus(eFileStatus::Missing);
    if (!low.IsValid()) return file;
    const int size = low.GetSize();
    if (size < 0) return file;
    // Widened before the addition so that the largest int cannot overflow. The extra byte holds
    // the terminator, so even an empty file asks for a block.
    unsigned char* data = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(size) + 1));
    if (!data) return file;
    data[size] = 0;
    if (!low.Seek(0) || !low.Read(data, size)) {
        std::free(data);
        cLogger::logInternal(eLogSeverity::AssetError, "cFileManager: cannot read %s", name);
        return file;
    }
    file->setData(data, static_cast<unsigned>(size));
    file->setStatus(eFileStatus::Loaded);
    return file;
}

void cFileManager::loadPackage(const char* name, ePackageMode::Enum mode) {
    mPackages.push_back(new cPackage(name, mode));
}

// Only the first package with the name counts; an unknown or null name gives false.
bool cFileManager::isPackageLoaded(const char* name) const {
    for (const cPackage* p : mPackages) {
        if (name && p->getName() == name) return p->isLoaded();
    }
    return false;
}

// True when no package was added at all.
bool cFileManager::isAllPackageLoaded() const {
    for (const cPackage* p : mPackages) {
        if (!p->isLoaded()) return false;
    }
    return true;
}

// Trims leading spaces and trailing slashes, backslashes and spaces, then turns the remaining
// backslashes into slashes: " data\gfx/ " becomes "data/gfx". A path of nothing but separators
// becomes empty.
std::string cFileManager::cleanPath(std::string path) {
    size_t first = 0;
    while (first < path.size() && path[first] == ' ') ++first;
    path.erase(0, first);
    size_t last = path.size();
    while (last > 0 && (path[last - 1] == '/' || path[last - 1] == '\\' || path[last - 1] == ' ')) --last;
    path.erase(last);
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    return path;
}

void cFileManager::splitPath(const std::string& path, std::string* dir, std::string* name, std::string* ext) {
    const size_t slash = path.rfind('/');
    size_t nameStart = 0;
    if (slash == std::string::npos) {
        if (dir) dir->clear();
    } else {
        if (dir) *dir = path.substr(0, slash);
        nameStart = slash + 1;
    }
    // The search starts at the last slash, so dots in directory names do not count: "a.b/c.tar.gz"
    // gives dir "a.b", name "c" and ext "tar.gz".
    const size_t dot = path.find('.', slash == std::string::npos ? 0 : slash);
    if (dot == std::string::npos) {
        if (name) *name = path.substr(nameStart);
        return;
    }
    if (name) *name = path.substr(nameStart, dot - nameStart);
    if (ext) *ext = path.substr(dot + 1);
}

void cFileManager::splitPath(const std::string& path, std::string* dir, std::string* file) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        if (dir) dir->clear();
        if (file) *file = path;
        return;
    }
    if (dir) *dir = path.substr(0, slash);
    if (file) *file = path.substr(slash + 1);
}

void cFileManager::loadPersistentDataAsync(const char* name, PersistentLoadedDelegate onLoaded, cSmartPtrBase* param) {
    shared_ptr<cFile> file = new cFile();
    file->setStatus(eFileStatus::Missing);
    JNIEnv* env = hasPersistentStorage() ? JniBridge::getJNIEnv() : nullptr;
    if (!env) {
        cLogger::logInternal(eLogSeverity::CodeError, "cFileManager: no Java file helper to read %s", name ? name : "");
    } else {
        jstring jname = env->NewStringUTF(name ? name : "");
        // Ordinary JNI calls are not allowed while a Java exception is pending, so each step
        // clears it and drops its result before the next one.
        if (JniBridge::clearException(env, "NewStringUTF")) jname = nullptr;
        jbyteArray bytes = nullptr;
        if (jname) {
            bytes = static_cast<jbyteArray>(env->CallObjectMethod(gFileHelper, gReadPersistentData, jname));
            if (JniBridge::clearException(env, "readPersistentData") && bytes) {
                env->DeleteLocalRef(bytes);
                bytes = nullptr;
            }
        }
        if (bytes) {
            const jsize length = env->GetArrayLength(bytes);
            // An empty array leaves the file Missing, so a blob stored with size 0 reads back as
            // if nothing were stored.
            if (length > 0) {
                unsigned char* data = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(length) + 1));
                if (data) {
                    data[length] = 0;
                    env->GetByteArrayRegion(bytes, 0, length, reinterpret_cast<jbyte*>(data));
                    if (JniBridge::clearException(env, "GetByteArrayRegion")) {
                        std::free(data);
                    } else {
                        file->setData(data, static_cast<unsigned>(length));
                        file->setStatus(eFileStatus::Loaded);
                    }
                }
            }
            // Local references otherwise last until control returns to Java, and could pile up
            // over many loads.
            env->DeleteLocalRef(bytes);
        }
        if (jname) env->DeleteLocalRef(jname);
    }
    // Reached on success and failure alike. The pointer is only lent: a receiver that keeps the
    // file must take its own reference.
    if (!onLoaded.empty()) onLoaded(file.get(), param);
}

shared_ptr<cFile> cFileManager::loadPersistentData(const char* name) {
    cPersistentFileKeeper keeper;
    lastPersistentFile() = nullptr;
    loadPersistentDataAsync(name, fastdelegate::MakeDelegate(&keeper, &cPersistentFileKeeper::onLoaded), nullptr);
    return lastPersistentFile();
}

bool cFileManager::savePersistentData(const char* name, const void* data, unsigned size) {
    JNIEnv* env = hasPersistentStorage() ? JniBridge::getJNIEnv() : nullptr;
    // Java array lengths are signed 32-bit, hence the upper limit. Null data is accepted only with
    // size 0, which stores an empty array.
    if (!env || size > static_cast<unsigned>(INT_MAX) || (!data && size)) {
        cLogger::logInternal(eLogSeverity::CodeError, "cFileManager: cannot store %s", name ? name : "");
        return false;
    }
    bool ok = false;
    jstring jname = env->NewStringUTF(name ? name : "");
    if (JniBridge::clearException(env, "NewStringUTF")) jname = nullptr;
    jbyteArray bytes = jname ? env->NewByteArray(static_cast<jsize>(size)) : nullptr;
    if (JniBridge::clearException(env, "NewByteArray")) bytes = nullptr;
    if (bytes) {
        if (size) env->SetByteArrayRegion(bytes, 0, static_cast<jsize>(size), static_cast<const jbyte*>(data));
        if (!JniBridge::clearException(env, "SetByteArrayRegion")) {
            env->CallVoidMethod(gFileHelper, gWritePersistentData, jname, bytes);
            // True means that the Java method returned without throwing; nothing is read back to
            // confirm it.
            ok = !JniBridge::clearException(env, "writePersistentData");
        }
        env->DeleteLocalRef(bytes);
    }
    if (jname) env->DeleteLocalRef(jname);
    if (!ok) cLogger::logInternal(eLogSeverity::CodeError, "cFileManager: cannot store %s", name ? name : "");
    return ok;
}

void cFileManager::platformInit() {
    JNIEnv* env = JniBridge::getJNIEnv();
    // Drops the handles of an earlier call first, so that running this again does not leak global
    // references.
    releaseJavaSide(env);
    if (!env) {
        cLogger::logInternal(eLogSeverity::CodeError,
                             "cFileManager: no JNI environment: no assets and no persistent data");
        return;
    }
    JniMethodRef getInstance;
    if (!JniBridge::getStaticMethodInfo(getInstance, kFileHelperClass, "getInstance", "()Lcom/utils/FileHelper;")) {
        cLogger::logInternal(eLogSeverity::CodeError, "cFileManager: %s not found: no assets and no persistent data",
                             kFileHelperClass);
        return;
    }
    // A local reference that each path below must delete; the globals take their own references.
    jclass cls = getInstance.classID;
    jobject instance = env->CallStaticObjectMethod(cls, getInstance.methodID);
    if (JniBridge::clearException(env, "FileHelper.getInstance") && instance) {
        env->DeleteLocalRef(instance);
        instance = nullptr;
    }
    if (!instance) {
        cLogger::logInternal(eLogSeverity::CodeError,
                             "cFileManager: FileHelper.getInstance gave no instance: no assets and no persistent data");
        env->DeleteLocalRef(cls);
        return;
    }
    jmethodID read = env->GetMethodID(cls, "readPersistentData", "(Ljava/lang/String;)[B");
    JniBridge::clearException(env, "GetMethodID readPersistentData");
    jmethodID write = env->GetMethodID(cls, "writePersistentData", "(Ljava/lang/String;[B)V");
    JniBridge::clearException(env, "GetMethodID writePersistentData");
    jmethodID getAssets = env->GetMethodID(cls, "getAssets", "()Landroid/content/res/AssetManager;");
    JniBridge::clearException(env, "GetMethodID getAssets");

    // Both methods or neither: with only one found, the helper stays null and persistent storage
    // counts as absent.
    if (read && write) {
        gFileHelperClass = static_cast<jclass>(env->NewGlobalRef(cls));
        gFileHelper = env->NewGlobalRef(instance);
        gReadPersistentData = read;
        gWritePersistentData = write;
    } else {
        cLogger::logInternal(eLogSeverity::CodeError, "cFileManager: FileHelper lacks its persistent-data methods");
    }
    // Independent of the methods above, so assets can still be available when persistent storage
    // is not.
    if (getAssets) {
        jobject assets = env->CallObjectMethod(instance, getAssets);
        if (JniBridge::clearException(env, "FileHelper.getAssets") && assets) {
            env->DeleteLocalRef(assets);
            assets = nullptr;
        }
        if (assets) {
            gJavaAssets = env->NewGlobalRef(assets);
            gAssetManager = AAssetManager_fromJava(env, gJavaAssets);
            env->DeleteLocalRef(assets);
        }
    }
    if (!gAssetManager) cLogger::logInternal(eLogSeverity::CodeError, "cFileManager: no asset manager");
    env->DeleteLocalRef(instance);
    env->DeleteLocalRef(cls);
}

void cFileManager::platformDeinit() {
    // Released here (not at process end) so that a later file manager starts afresh.
    JNIEnv* env = (gFileHelper || gFileHelperClass || gJavaAssets) ? JniBridge::getJNIEnv() : nullptr;
    releaseJavaSide(env);
}

}  // namespace Orvo
