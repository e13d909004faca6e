// Every data file of the game is read whole through the file manager: the
// data packages first, in the order they were added, then loose files (the
// application package's assets, then the file system). It also keeps the
// small persistent blobs that the Java side stores. Main thread only.
#pragma once

#include "Core/FastDelegate.h"
#include "Core/Singleton.h"
#include "Core/SmartPtr.h"
#include "Core/files/File.h"
#include "Core/files/Package.h"

#include <string>
#include <vector>

struct AAssetManager;

namespace Orvo {

class cFileManager : public cSingleton<cFileManager> {
public:
    typedef fastdelegate::FastDelegate2<cFile*, cSmartPtrBase*, void> PersistentLoadedDelegate;

    cFileManager();
    virtual ~cFileManager();

    // The whole file; never null (status 0 and no data when missing or unreadable).
    shared_ptr<cFile> load(const char* name);
    // Every load() (found or not) is counted and reported to the observer, when
    // one is set: tools and tests see which files a stretch of the game reads.
    typedef void (*tLoadObserver)(void* user, const char* name);
    void setLoadObserver(tLoadObserver observer, void* user) {
        mLoadObserver = observer;
        mLoadObserverUser = user;
    }
    unsigned long long getLoadCount() const { return mLoadCount; }

    void loadPackage(const char* name, ePackageMode::Enum mode);
    bool isPackageLoaded(const char* name) const;
    bool isAllPackageLoaded() const;

    static std::string cleanPath(std::string path);
    // dir is the text before the last '/', name the text up to the first '.'
    // after it, ext the rest; without a dot ext is left unchanged. Any output may be null.
    static void splitPath(const std::string& path, std::string* dir, std::string* name, std::string* ext);
    static void splitPath(const std::string& path, std::string* dir, std::string* file);

    // Reads the blob stored under name and calls onLoaded(file, param) before
    // it returns (status 2 with the bytes, or 0 when nothing is stored).
    void loadPersistentDataAsync(const char* name, PersistentLoadedDelegate onLoaded, cSmartPtrBase* param);
    // The same, synchronously; the manager keeps the last file until the next call.
    shared_ptr<cFile> loadPersistentData(const char* name);
    // Stores the bytes under name; false when the Java side could not be reached.
    bool savePersistentData(const char* name, const void* data, unsigned size);

    void platformInit();
    void platformDeinit();

    // The application package's assets (null without a Java side).
    static AAssetManager* getAssetManager();
    // True when the Java file helper was found at start.
    static bool hasPersistentStorage();

private:
    std::vector<cPackage*> mPackages;  // owned, in the order added
    unsigned long long mLoadCount = 0;
    tLoadObserver mLoadObserver = nullptr;
    void* mLoadObserverUser = nullptr;
};

}  // namespace Orvo
