// Host stand-in for the NDK asset manager: assets are the regular files below
// a root directory, which the Java stand-in android.content.res.AssetManager
// holds in its field mAssetRoot.
#include <android/asset_manager.h>
#include <android/asset_manager_host.h>
#include <android/asset_manager_jni.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

struct AAssetManager {
    std::string root;
    jobject javaObject = nullptr;  // global reference: the Java object must outlive us
};

// The read position is kept here and not in the descriptor, since reads use pread. It stays
// between 0 and length, and length is fixed when the asset is opened.
struct AAsset {
    int fd = -1;
    off_t length = 0;
    off_t position = 0;
};

namespace {

const size_t kDefaultReadChunk = 4000;
// Upper limit for a single read, shared by all assets and atomic so it can change while other
// threads read. It is never 0, because a zero-byte read would look like the end of the asset.
std::atomic<size_t> gReadChunk{kDefaultReadChunk};

struct Registry {
    std::mutex mutex;
    std::vector<AAssetManager*> managers;  // never freed: they live as long as their Java objects
};

Registry& registry() {
    // Allocated once and never destroyed, so it remains usable while static objects are torn down
    // at exit.
    static Registry* r = new Registry();
    return *r;
}

// Relative, no empty or ".." component: an asset cannot leave its root.
bool isAssetName(const char* name) {
    if (!name || !*name || name[0] == '/') return false;
    std::string n(name);
    size_t start = 0;
    // The <= lets the loop see an empty last component: for "a/" the second pass starts at 2,
    // equal to the size, finds an empty part and refuses the name. "a/b" ends with start at 4 and
    // passes.
    while (start <= n.size()) {
        size_t end = n.find('/', start);
        if (end == std::string::npos) end = n.size();
        std::string part = n.substr(start, end - start);
        if (part.empty() || part == "..") return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

// Gives one native manager per Java object, so repeated calls return the same pointer. The lock is
// held from lookup to insertion; otherwise two threads could each create a manager for the same
// object.
extern "C" AAssetManager* AAssetManager_fromJava(JNIEnv* env, jobject assetManager) {
    if (!env || !assetManager) return nullptr;
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (AAssetManager* m : r.managers) {
        // Different JNI references can name the same object, so comparing the handles directly
        // would miss matches.
        if (env->IsSameObject(m->javaObject, assetManager)) return m;
    }
    jclass cls = env->FindClass("android/content/res/AssetManager");
    // A failed lookup leaves an exception pending, which has to be cleared before further JNI
    // calls; the null class is then reported as a null manager.
    if (env->ExceptionCheck()) env->ExceptionClear();
    if (!cls) return nullptr;
    AAssetManager* result = nullptr;
    if (env->IsInstanceOf(assetManager, cls)) {
        jfieldID field = env->GetFieldID(cls, "mAssetRoot", "Ljava/lang/String;");
        if (env->ExceptionCheck()) env->ExceptionClear();
        jstring root = field ? static_cast<jstring>(env->GetObjectField(assetManager, field)) : nullptr;
        if (root) {
            const char* chars = env->GetStringUTFChars(root, nullptr);
            if (chars) {
                result = new AAssetManager();
                result->root = chars;
                result->javaObject = env->NewGlobalRef(assetManager);
                env->ReleaseStringUTFChars(root, chars);
                r.managers.push_back(result);
            }
            env->DeleteLocalRef(root);
        }
        if (env->ExceptionCheck()) env->ExceptionClear();
    }
    env->DeleteLocalRef(cls);
    return result;
}

extern "C" AAsset* AAssetManager_open(AAssetManager* mgr, const char* filename, int mode) {
    (void)mode;  // every mode reads the same here
    if (!mgr || !isAssetName(filename)) return nullptr;
    // With an empty root the name is used relative to the working directory; joining it with a
    // slash would make it an absolute path.
    std::string path = mgr->root.empty() ? std::string(filename) : mgr->root + "/" + filename;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    // Opening a directory read-only succeeds on Linux, so the file type has to be checked
    // separately.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    AAsset* a = new AAsset();
    a->fd = fd;
    a->length = st.st_size;
    return a;
}

// May return fewer bytes than asked, so callers must loop until 0. With the default chunk, a
// 10000-byte asset read with a count of 10000 yields 4000, 4000, 2000 and then 0. Errors give -1
// and leave the position alone.
extern "C" int AAsset_read(AAsset* asset, void* buf, size_t count) {
    if (!asset || (!buf && count)) return -1;
    off_t left = asset->length - asset->position;
    if (left <= 0 || count == 0) return 0;
    size_t n = count;
    const size_t chunk = gReadChunk.load();
    if (n > chunk) n = chunk;
    if (static_cast<off_t>(n) > left) n = static_cast<size_t>(left);
    // The count is returned as an int, so it must not exceed the largest int.
    if (n > 0x7fffffff) n = 0x7fffffff;
    ssize_t r;
    do {
        // A signal can interrupt the read before any data arrives; that is retried and not
        // reported as an error.
        r = ::pread(asset->fd, buf, n, asset->position);
    } while (r < 0 && errno == EINTR);
    if (r < 0) return -1;
    asset->position += r;
    return static_cast<int>(r);
}

extern "C" off_t AAsset_seek(AAsset* asset, off_t offset, int whence) {
    if (!asset) return -1;
    off_t base;
    switch (whence) {
        case SEEK_SET:
            base = 0;
            break;
        case SEEK_CUR:
            base = asset->position;
            break;
        case SEEK_END:
            base = asset->length;
            break;
        default:
            return -1;
    }
    off_t target = base + offset;
    // Seeking exactly to the end is allowed, and the next read returns 0. A target outside the
    // asset fails without moving the position.
    if (target < 0 || target > asset->length) return -1;
    asset->position = target;
    return target;
}

extern "C" off_t AAsset_getLength(AAsset* asset) { return asset ? asset->length : 0; }

extern "C" off_t AAsset_getRemainingLength(AAsset* asset) { return asset ? asset->length - asset->position : 0; }

extern "C" void AAsset_close(AAsset* asset) {
    if (!asset) return;
    if (asset->fd >= 0) ::close(asset->fd);
    delete asset;
}

// Passing 0 restores the default of 4000 bytes; the new value applies from the next read, also for
// assets already open.
extern "C" void AAssetHost_setReadChunk(size_t bytes) { gReadChunk.store(bytes ? bytes : kDefaultReadChunk); }
