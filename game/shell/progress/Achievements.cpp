/*
 * Keeps a list of goals read from XML, advances their progress, and announces, unlocks and saves
 * them. Progress arrives by achievement type and is capped at the target; a periodic check then
 * hands finished goals to the banner queue one at a time. The list must be filled before saved
 * progress is loaded, because the saved entries are matched to it by id.
 */
#include "game/shell/progress/Achievements.h"

#include "Core/diagnostics/Logger.h"
#include "Core/files/ChunkStream.h"
#include "Core/files/Config.h"
#include "game/shell/progress/Announcer.h"
#include "game/shell/progress/Collections.h"
#include "game/shell/progress/DataFile.h"
#include "game/shell/progress/ProgressBlob.h"
#include "game/shell/progress/SocialUploads.h"

#include <algorithm>
#include <cctype>
#include <climits>

using namespace Orvo;

namespace {

const unsigned kACHS = makeChunkId('A', 'C', 'H', 'S');
// Made with the library, not at the first announcement (mid-run, a heap buffer).
const std::string kCompletedTitle = "ACHIEVEMENT COMPLETED";

// The value is a long long so that the sum made in increase cannot overflow before the limits
// apply. Progress 8 plus 5 with a target of 10 makes 13 and is stored as 10. There is no floor at
// zero: negative progress is kept, down to INT_MIN.
int32_t clampedTo(long long value, int32_t target) {
    if (value > target) value = target;
    if (value < INT_MIN) value = INT_MIN;
    return static_cast<int32_t>(value);
}

}  // namespace

cAchievement* cAchievement::create(int32_t type, const char* id, const char* name, int32_t target, bool oneRound) {
    cAchievement* a = new cAchievement();
    a->mType = type;
    a->init(id, name, target, oneRound);
    return a;
}

void cAchievement::init(const char* id, const char* name, int32_t target, bool oneRound) {
    mId = id ? id : "none";
    mName = name ? name : "unknown";
    // toupper is undefined for negative values, so bytes above 127 have to pass through unsigned
    // char first.
    for (char& c : mName) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    mTarget = target;
    mOneRound = oneRound;
}

void cAchievement::increase(int32_t value) {
    mProgress = clampedTo(static_cast<long long>(mProgress) + value, mTarget);
}

void cAchievement::set(int32_t value) { mProgress = clampedTo(value, mTarget); }

float cAchievement::getStatus() const {
    return mTarget == 0 ? 0.0f : static_cast<float>(mProgress) / static_cast<float>(mTarget);
}

// Comparing floats exactly works here because progress stops at the target: 10 of 10 divides to
// exactly 1, while 9 of 10 gives 0.9.
bool cAchievement::isFinished() const { return mTarget != 0 && getStatus() == 1.0f; }

cAchievements::cAchievements() : cSingleton<cAchievements>(this) {}

cAchievements::~cAchievements() {
    for (cAchievement* a : mAchievements) delete a;
    mAchievements.clear();
}

bool cAchievements::init(const char* path) {
    shared_ptr<cFile> file = datafile::load(path);
    if (!file) return false;
    return initWithMemory(file->getData(), file->getSize(), path);
}

bool cAchievements::initWithMemory(const void* data, unsigned size, const char* name) {
    pugi::xml_document doc;
    if (!datafile::parse(doc, data, size, name)) return false;
    pugi::xml_node root = doc.child("Achievements");
    if (!root) {
        cLogger::logInternal(eLogSeverity::AssetError, "%s: no \"Achievements\" element", name ? name : "");
        return false;
    }
    // Set once the root element is found, before any entry is read: saveToConfig uses it to tell
    // an absent file from a short or empty list.
    mDataLoaded = true;
    pugi::xml_node e = root.child("Achievement");
    // Starts at the first "Achievement" element and then takes each later sibling element whatever
    // its name; comments and other non-element nodes are skipped.
    for (; e; e = e.next_sibling()) {
        if (e.type() != pugi::node_element) continue;
        const char* title = e.attribute("name").as_string();
        pugi::xml_node platform = e.child(kPlatform);
        if (!platform) {
            cLogger::logInternal(eLogSeverity::AssetError, "Error, \"%s\" achievement has no id!", title);
            break;
        }
        // A missing attribute reads as 0, so an entry without "targetValue" can never finish and
        // one without "oneRound" keeps its progress between rounds.
        addAchievement(cAchievement::create(e.attribute("type").as_int(), platform.attribute("id").as_string(), title,
                                            e.attribute("targetValue").as_int(), e.attribute("oneRound").as_int() > 0));
    }
    return true;
}

// Takes ownership. The same pointer is refused a second time because the destructor would delete
// it twice; two different objects with equal ids are both kept, and getAchievementByID finds the
// first.
void cAchievements::addAchievement(cAchievement* achievement) {
    if (!achievement || std::find(mAchievements.begin(), mAchievements.end(), achievement) != mAchievements.end()) return;
    mAchievements.push_back(achievement);
}

void cAchievements::updateAchievements(int32_t type, int32_t value, int32_t mode) {
    for (cAchievement* a : mAchievements) {
        // Finished goals are passed over, so a later Set cannot undo a completion: a goal at 100
        // of 100 stays there when 40 is reported.
        if (a->mType != type || a->isFinished()) continue;
        if (mode == eUpdateAchievementType::Increase) {
            a->increase(value);
        } else {
            a->set(value);
        }
    }
}

void cAchievements::resetOnRoundAchievements() {
    for (cAchievement* a : mAchievements) {
        // Finished goals keep their progress, otherwise a completion from this round would be lost
        // before it is announced, uploaded or saved.
        if (a->isOneRound() && !a->isFinished()) a->reset();
    }
}

void cAchievements::update(float dt) {
    mTimer += dt;
    // The comparison is strict: with a dt of 0.25 the check runs on every third call, at 0.75, not
    // at 0.5.
    if (mTimer <= kAnnounceInterval) return;
    mTimer = 0.0f;
    for (cAchievement* a : mAchievements) {
        if (a->isFinished() && !a->mAnnounced) {
            announceCompletion(a);
            // One banner per check; a second goal finished at the same moment waits for the next
            // one.
            return;
        }
    }
}

void cAchievements::announceCompletion(cAchievement* achievement) {
    if (!achievement) return;
    // Marked before the announcer is looked up, so a missing announcer is logged once for this
    // goal and not again at each check.
    achievement->mAnnounced = true;
    if (cAnnouncer* announcer = cAnnouncer::getSingleton()) {
        announcer->addAnnouncement(kCompletedTitle, achievement->mName, true);
    } else {
        cLogger::logInternal(eLogSeverity::CodeError, "cAchievements: no announcer for \"%s\"",
                             achievement->mName.c_str());
    }
}

cAchievement* cAchievements::getAchievementByID(const char* id) const {
    if (!id) return nullptr;
    for (cAchievement* a : mAchievements) {
        if (a->mId == id) return a;
    }
    return nullptr;
}

void cAchievements::uploadToSocialPlatform() const {
    for (const cAchievement* a : mAchievements) {
        // No record is kept of earlier unlocks, so each call sends all finished goals again.
        if (a->isFinished()) socialuploads::target().unlockAchievement(a->mId.c_str());
    }
}

int32_t cAchievements::collectionAchievementType(int32_t collectionId) {
    // Indexed by collection id minus one: id 1 gives type 10, id 4 gives 5 and id 9 gives 21.
    static const int32_t kTypes[] = {10, 8, 9, 5, 6, 7, 19, 20, 21};
    return collectionId >= 1 && collectionId <= 9 ? kTypes[collectionId - 1] : 0;
}

void cAchievements::updateCollectionAchievements() {
    cCollections* collections = cCollections::getSingleton();
    if (!collections) return;
    for (int i = 0; i < collections->getNumCollections(); ++i) {
        cCollection* c = collections->getCollectionByIndex(i);
        if (!c || c->mCounted || !c->isCollectionCompleted()) continue;
        if (const int32_t type = collectionAchievementType(c->mID)) updateAchievements(type, 1, eUpdateAchievementType::Increase);
        // Set even when the id has no achievement type, so a completed collection is handled once
        // and then skipped.
        c->mCounted = true;
    }
}

// The chunk holds the count, then an id and a progress value per goal, in the order loadFromBlob
// reads them. Since ids and not positions link the entries to goals, reordering the XML does not
// mix up saved progress.
std::vector<unsigned char> cAchievements::writeBlob() const {
    cChunkWriter w;
    w.writeInt32(0);
    w.writeChunkBegin(kACHS);
    w.writeInt32(static_cast<int>(mAchievements.size()));
    for (const cAchievement* a : mAchievements) {
        w.writeString(a->mId.c_str());
        w.writeInt32(a->mProgress);
    }
    w.writeChunkEnd();
    return progressblob::bytesOf(w);
}

void cAchievements::saveToConfig() {
    if (!mDataLoaded) {
        // Without the file the list is empty: writing it would wipe the saved progress.
        cLogger::logInternal(eLogSeverity::AssetError, "cAchievements: no achievements file read, \"%s\" kept",
                             kBlobName);
        return;
    }
    progressblob::storeInConfig(kBlobName, writeBlob());
}

void cAchievements::loadFromBlob(const void* data, unsigned size) {
    progressblob::readBlob(kBlobName, data, size, {kACHS}, [this](unsigned, cChunkReader& r) {
        const int n = progressblob::boundedCount(kBlobName, r, r.readInt32(), 8);
        for (int i = 0; i < n; ++i) {
            const char* id = r.readString();
            const int32_t progress = r.readInt32();
            cAchievement* a = getAchievementByID(id);
            // Both fields have been read by now, so skipping an unknown id leaves the reader at
            // the start of the next entry.
            if (!a) continue;
            // The current target applies, not the one in force when saving: a saved 100 against a
            // target now at 50 becomes 50 and counts as finished.
            a->set(progress);
            if (a->isFinished()) a->mAnnounced = true;
        }
    });
}

void cAchievements::loadFromConfig() {
    cConfig* config = cConfig::getSingleton();
    void* data = nullptr;
    unsigned size = 0;
    if (!config || !config->getBlob(kBlobName, &data, &size)) return;
    loadFromBlob(data, size);
}

void cAchievements::DEBUG_announceCompletion() {
    // Takes the first goal whether or not it is finished, and marks it announced, so its real
    // completion later in the session shows no banner.
    if (!mAchievements.empty()) announceCompletion(mAchievements.front());
}

void cAchievements::DEBUG_ResetAll() {
    // Only progress is cleared. The announced flags stay, so a goal that was announced and is
    // finished again shows no second banner.
    for (cAchievement* a : mAchievements) a->reset();
}
