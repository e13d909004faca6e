// The news poll of cApplication: at most once a day the news service is
// asked for the number of its latest item; the main menu shows how many the
// player has not opened yet, and the news page opens through the device.
#include "game/shell/app/Application.h"

#include "Core/diagnostics/Logger.h"
#include "Core/files/Config.h"
#include "Core/network/HttpGet.h"
#include "game/shell/app/NewsReply.h"
#include "platform/android/jni/services/DeviceServices.h"

#include <cstdint>

using namespace Orvo;

std::string cApplication::msNewsEndpoint = "http://news.orvo-games.com/";
std::string cApplication::msNewsPageHost = "http://news.orvo-games.com/";

namespace {

const int64_t kNewsInterval = 86400;

std::string withSlash(const std::string& base) {
    if (base.empty() || base.back() == '/') return base;
    return base + "/";
}

int64_t lastNewsRequest(cConfig* config) {
    void* data = nullptr;
    unsigned size = 0;
    if (!config->getBlob("NewsLastUpdateTime", &data, &size) || !data) return 0;
    const unsigned char* b = static_cast<const unsigned char*>(data);
    uint32_t t = 0;
    for (unsigned i = 0; i < 4 && i < size; ++i) t |= static_cast<uint32_t>(b[i]) << (8 * i);
    return static_cast<int32_t>(t);
}

}  // namespace

// The news request's answer, on the main thread; (null, 0) when it failed.
void receiveNewsCallback(const void* data, unsigned size) {
    int id = 0;
    const eNewsReply::Enum result = readNewsReply(data, size, &id);
    if (result != eNewsReply::Ok) {
        // The last number the service gave stays: a bad reply is no news.
        cLogger::logInternal(result == eNewsReply::Failed ? eLogSeverity::CodeInfo : eLogSeverity::AssetError,
                             "News: %s (%u bytes): NewsID kept", newsReplyText(result), size);
        return;
    }
    cConfig* config = cConfig::getSingleton();
    if (!config) return;
    config->setInt("NewsID", id);
    cApplication::saveConfig();
}

void cApplication::updateNews() {
    cConfig* config = cConfig::getSingleton();
    if (!config) return;
    const int64_t now = msNow();
    if (now - lastNewsRequest(config) < kNewsInterval) return;
    // Stored before the request: a failed one is not retried for a day.
    const int32_t t = static_cast<int32_t>(now);
    const unsigned char bytes[4] = {static_cast<unsigned char>(t), static_cast<unsigned char>(t >> 8),
                                    static_cast<unsigned char>(t >> 16), static_cast<unsigned char>(t >> 24)};
    config->setBlob("NewsLastUpdateTime", bytes, 4);
    saveConfig();
    const std::string url = withSlash(msNewsEndpoint) + "main.php?platform=googleplay";
    if (!httpGet(url.c_str(), HttpBodyDelegate(&receiveNewsCallback), nullptr)) {
        cLogger::logInternal(eLogSeverity::CodeError, "News: the request could not be started");
    }
}

int cApplication::getNewsBadge() {
    cConfig* config = cConfig::getSingleton();
    if (!config) return 0;
    const int64_t unseen =
        static_cast<int64_t>(config->getInt("NewsID", 0)) - static_cast<int64_t>(config->getInt("NewsID_LastSeen", 0));
    if (unseen < 0) return 0;
    return unseen > 3 ? 3 : static_cast<int>(unseen);
}

bool cApplication::showNews() {
    cDeviceAndSystem* device = cDeviceAndSystem::getSingleton();
    const std::string url = withSlash(msNewsPageHost) + "news_android.html";
    if (!device || !device->openURL(url.c_str(), false)) return false;
    if (cConfig* config = cConfig::getSingleton()) {
        config->setInt("NewsID_LastSeen", config->getInt("NewsID", 0));
        saveConfig();
    }
    return true;
}
