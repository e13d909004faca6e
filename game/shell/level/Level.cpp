/*
 * Loads, saves and runs a level: its nodes, its components, and the sun and skydome of its
 * environment. In the chunked file, nodes are numbered by the order of their records, and links
 * and groups refer to those numbers, so the node chunk has to come before both. Loading only
 * builds the objects; create() then brings up components, nodes and environment, and destroy()
 * takes them down, optionally dropping the objects too. The level shares ownership of its nodes
 * through shared_ptr, but owns components, sun and skydome through raw pointers that it deletes
 * itself.
 */
#include "game/shell/level/Level.h"

#include "Core/diagnostics/Logger.h"
#include "Core/files/ChunkStream.h"
#include "Core/files/FileManager.h"
#include "Core/world/GameWorld.h"
#include "game/shell/level/EnvironmentParams.h"
#include "game/shell/level/Node.h"
#include "game/shell/level/ResourceProject.h"
#include "renderer/render_layer/RenderNode.h"
#include "renderer/render_layer/RenderResource.h"
#include "renderer/render_layer/RenderRoot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

using namespace Orvo;

namespace {

// The reader and the writer share these ids. Changing one makes the loader pass over that chunk in
// files already saved.
const unsigned kIdLVLH = makeChunkId('L', 'V', 'L', 'H');
const unsigned kIdNODE = makeChunkId('N', 'O', 'D', 'E');
const unsigned kIdGRUP = makeChunkId('G', 'R', 'U', 'P');
const unsigned kIdLINK = makeChunkId('L', 'I', 'N', 'K');
const unsigned kIdSKYD = makeChunkId('S', 'K', 'Y', 'D');
const unsigned kIdCOMP = makeChunkId('C', 'O', 'M', 'P');

// The smallest encodings, which bound the counts read from a chunk by the bytes
// left in it: a node record is 8 words, a property pair two strings of at least
// one word, a group its member count, a link two words.
const unsigned kRecordBytes = 32;
const unsigned kPropertyBytes = 8;
const unsigned kGroupBytes = 4;
const unsigned kLinkBytes = 8;

// At most what the bytes left in the chunk can hold.
unsigned boundCount(cChunkReader& reader, unsigned count, unsigned itemBytes, const char* what) {
    // Limits a count before it is used to reserve memory or to loop. With 100 bytes left and
    // 32-byte records the division gives 3, so a count of 5000 is cut to 3 and logged.
    const unsigned fit = reader.getChunkSizeFromPos() / itemBytes;
    if (count > fit) {
        cLogger::logInternal(eLogSeverity::AssetError, "Level file: %s count %u exceeds its chunk (room for %u)", what,
                             count, fit);
        return fit;
    }
    return count;
}

// The template of a level's template name: the name, else the part after the
// first ':', else (with the fallback) "checker".
cNodeTemplate* findTemplate(const char* name, bool fallback) {
    cNodeTemplate* t = cNodeTemplate::get(name);
    if (!t) {
        // Only the first colon splits the name: "a:b:c" is looked up whole and then as "b:c". The
        // result can still be null when "checker" itself is not registered, so callers test it.
        const char* colon = std::strchr(name, ':');
        if (colon) t = cNodeTemplate::get(colon + 1);
    }
    if (!t && fallback) t = cNodeTemplate::get("checker");
    return t;
}

cRenderNodeModel* loadModelNode(cRenderWorld* renderWorld, const char* file) {
    cRenderResModel model(file);
    model.loadWithGeometry();
    if (!model.isLoaded()) return nullptr;
    cRenderNodeModel* node = new cRenderNodeModel(renderWorld, model);
    // A zero handle means no render node was made, so the wrapper is dropped and the caller sees
    // the same null as for a model that failed to load. Otherwise the caller owns the node.
    if (node->getHandle() == 0) {
        delete node;
        return nullptr;
    }
    return node;
}

// The stored orientation: x, y and z over the sum of the absolute values of all
// four, the whole negated when w < 0 (w is rebuilt from the other three).
void storedOrientation(const quat& q, float out[3]) {
    const float sum = std::fabs(q.x) + std::fabs(q.y) + std::fabs(q.z) + std::fabs(q.w);
    // A zero quaternion, or one with NaN in it, is stored as three zeros, which readNodes turns
    // into w = 1, the identity.
    if (!(sum > 0.0f)) {
        out[0] = out[1] = out[2] = 0.0f;
        return;
    }
    // Dividing by the sum makes the absolute values add up to 1, and the sign flip makes w
    // non-negative, so w can be left out. (0, 0, 0.6, -0.8) has the sum 1.4 and is stored as (0,
    // 0, -0.429); the reader gets w = 0.571, the same rotation because q and -q are equal.
    const float s = (q.w < 0.0f ? -1.0f : 1.0f) / sum;
    out[0] = q.x * s;
    out[1] = q.y * s;
    out[2] = q.z * s;
}

}  // namespace

// --- cLevelComponent ---

cClassInfo* cLevelComponent::mClassInfo = nullptr;

// The base hooks do nothing, so a component without data of its own still saves and loads as just
// its class name.
void cLevelComponent::readFromFile(cChunkReader&) {}
void cLevelComponent::saveToFile(cChunkWriter&) {}
void cLevelComponent::create() {}
void cLevelComponent::destroy(bool) {}
// With true, addComponent accepts one component of a class per level.
bool cLevelComponent::isSingleton() { return true; }

cObject* cLevelComponent::newInstance() { return new cLevelComponent(); }

// Makes the class known by name. readComponent rejects a class name in a file that has not been
// registered this way.
void cLevelComponent::registerClass() {
    mClassInfo = cClassManager::addClass("cLevelComponent", "cObject", &cLevelComponent::newInstance);
}

// --- cLevel ---

cLevel::cLevel(cGameWorld* world, bool editor) : mEditor(editor), mWorld(world) {}

cLevel::~cLevel() { destroy(true); }

bool cLevel::loadFromFile(const char* path) {
    cFileManager* files = cFileManager::getSingleton();
    if (!files || !path) return false;
    // The shared pointer keeps the bytes alive until loadFromMemory has finished reading them.
    shared_ptr<cFile> file = files->load(path);
    if (!file || file->getSize() == 0) return false;
    return loadFromMemory(file->getData(), file->getSize());
}

bool cLevel::loadFromMemory(const void* data, unsigned size) {
    if (!data || size == 0) return false;
    cChunkReader reader(data, size);
    unsigned id = 0, chunkSize = 0;
    // The first chunk is the header, whatever its id.
    if (!reader.readChunkBegin(&id, &chunkSize)) return false;
    // The old content goes only after a first chunk could be opened, so empty or unreadable data
    // leaves the current level as it was. From here on the call returns true, and bad entries in
    // later chunks are logged and dropped.
    destroy(true);
    const int version = reader.readInt32();
    reader.readChunkEnd();

    std::vector<cNode*> records;  // record index -> node, null for records that made none
    while (reader.readChunkBegin(&id, &chunkSize)) {
        if (id == kIdSKYD) {
            mSkydomeOffsetZ = reader.readFloat();
        } else if (id == kIdNODE) {
            readNodes(reader, version, records);
        } else if (id == kIdLINK) {
            // Resolves against the records read so far. Links or groups placed before the node
            // chunk would find no records and be dropped.
            readLinks(reader, records);
        } else if (id == kIdCOMP) {
            readComponent(reader);
        } else if (id == kIdGRUP && mEditor) {
            // Groups are built only in editor mode. As saveToMemory collects groups and links from
            // their own nodes, only a level loaded in that mode can write them back.
            readGroups(reader, records);
        }
        // Closes the chunk however much of it was read. Unknown ids and components that stop early
        // rely on this to reach the next chunk.
        reader.readChunkEnd();
    }
    return true;
}

// The chunk is a run of blocks, each a count, a template name and that many records. A count below
// 1 or fewer than four remaining bytes ends it.
void cLevel::readNodes(cChunkReader& reader, int version, std::vector<cNode*>& records) {
    for (;;) {
        if (reader.getChunkSizeFromPos() < 4) break;
        const int count = reader.readInt32();
        if (count < 1) break;
        const char* name = reader.readString();
        cNodeTemplate* t = findTemplate(name, true);
        // Taken after the name has been read, so that only the bytes left for records are counted.
        const unsigned n = boundCount(reader, static_cast<unsigned>(count), kRecordBytes, "node");
        // A prefab template makes no node: its records only take their indexes.
        const bool makesNodes = t && t->getType() != eNodeTemplateType::Prefab;
        const float defaultScale = makesNodes ? t->getDefaultScale() : 1.0f;
        records.reserve(records.size() + n);
        if (makesNodes) mNodes.reserve(mNodes.size() + n);
        for (unsigned i = 0; i < n; ++i) {
            float f[7];
            for (float& v : f) v = reader.readFloat();
            const unsigned propertyCount = reader.readUInt32();
            cNode* node = nullptr;
            if (makesNodes) {
                node = cNode::create(t, defaultScale);
                addNode(node);
            }
            if (node) {
                // Rebuilds the component that storedOrientation left out, relying on the four
                // absolute values adding up to 1.
                const float w = 1.0f - std::fabs(f[3]) - std::fabs(f[4]) - std::fabs(f[5]);
                node->setPosition(vec3(f[0], f[1], f[2]), false);
                node->setOrientation(quat(f[3], f[4], f[5], w), false);
                node->setScale(f[6], false);
            }
            cNode_Actor* actor = node && node->getType() == eNodeType::Actor ? static_cast<cNode_Actor*>(node) : nullptr;
            // Every record holds a property count, but the pairs themselves depend on the version:
            // above 3 any record may have them, in version 3 only actors, and before that none
            // follow the count.
            const bool hasPairs = version > 3 || (version == 3 && actor);
            if (hasPairs) {
                const unsigned pairs = boundCount(reader, propertyCount, kPropertyBytes, "property");
                if (actor && pairs) actor->reserveProperties(pairs);
                for (unsigned k = 0; k < pairs; ++k) {
                    const char* key = reader.readString();
                    const char* value = reader.readString();
                    // For a node that is not an actor, or a record without a node, the pairs are
                    // still read and then discarded, so the reader stands at the start of the next
                    // record.
                    if (actor) actor->setProperty(key, value);
                }
            }
            // Pushed even when null, to keep indexes in step with the file. If a prefab block of 3
            // records comes first, they take 0 to 2 and the next block starts at 3.
            records.push_back(node);
        }
        // After a shortened count the reader is no longer known to stand at a block start, so the
        // rest of the chunk is left.
        if (n < static_cast<unsigned>(count)) break;
    }
}

void cLevel::readLinks(cChunkReader& reader, const std::vector<cNode*>& records) {
    const unsigned n = boundCount(reader, reader.readUInt32(), kLinkBytes, "link");
    for (unsigned i = 0; i < n; ++i) {
        const int source = reader.readInt32();
        const int target = reader.readInt32();
        if (source < 0 || target < 0 || static_cast<size_t>(source) >= records.size() ||
            static_cast<size_t>(target) >= records.size()) {
            cLogger::logInternal(eLogSeverity::AssetError, "Invalid node Idx in link");
            continue;
        }
        cNode* a = records[static_cast<size_t>(source)];
        cNode* b = records[static_cast<size_t>(target)];
        // A valid index can still be null, for instance when the record belonged to a prefab
        // template.
        if (!a || !b) {
            cLogger::logInternal(eLogSeverity::AssetError, "Invalid nodes in link");
            continue;
        }
        // The editor keeps a link as a node of its own, which can be saved again. Otherwise only
        // the target's ID is stored in the source actor, so a source of another type has nowhere
        // to keep it.
        if (mEditor) {
            addNode(new cNode_ScriptLink(nullptr, a, b));
        } else if (a->getType() == eNodeType::Actor) {
            static_cast<cNode_Actor*>(a)->getLinkedNodeIDs().push_back(b->getID());
        } else {
            cLogger::logInternal(eLogSeverity::CodeError, "Invalid node type in link");
        }
    }
}

void cLevel::readGroups(cChunkReader& reader, const std::vector<cNode*>& records) {
    for (;;) {
        if (reader.getChunkSizeFromPos() < 4) break;
        const unsigned count = reader.readUInt32();
        if (count == 0) break;
        const char* name = reader.readString();
        // No fallback here: a group whose template is unknown is still made, with kNoNodeTemplate.
        // An empty name is not reported, because saveToMemory writes one for groups without a
        // template.
        cNodeTemplate* t = findTemplate(name, false);
        if (!t && *name) cLogger::logInternal(eLogSeverity::CodeError, "invalid node template name:%s", name);
        const uint32_t templateID = t ? t->getID() : kNoNodeTemplate;
        const unsigned n = boundCount(reader, count, kGroupBytes, "group");
        for (unsigned g = 0; g < n; ++g) {
            const unsigned members = boundCount(reader, reader.readUInt32(), 4, "group member");
            std::vector<cNode*> nodes;
            for (unsigned m = 0; m < members; ++m) {
                const unsigned index = reader.readUInt32();
                if (index >= records.size()) {
                    cLogger::logInternal(eLogSeverity::AssetError, "Invalid node ID in group");
                    // Only this member is skipped; the group keeps the others.
                    continue;
                }
                if (records[index]) nodes.push_back(records[index]);
            }
            // Added even when no member was left. Such empty groups stay in the level until
            // saveToMemory removes them.
            addNode(new cNode_Group(nullptr, nodes, templateID));
        }
        if (n < count) break;
    }
}

void cLevel::readComponent(cChunkReader& reader) {
    const std::string className = reader.readString();
    if (!cClassManager::getClassInfo(className.c_str())) {
        cLogger::logInternal(eLogSeverity::CodeError, "invalid component class name:%s", className.c_str());
        return;
    }
    cObject* object = cClassManager::create(className.c_str());
    if (!object) return;
    // A registered class need not be a component, so the type is checked before the object is used
    // as one.
    cLevelComponent* component = dynamic_cast<cLevelComponent*>(object);
    if (!component) {
        cLogger::logInternal(eLogSeverity::CodeError, "object %s is not a subclass of cLevelComponent",
                             className.c_str());
        delete object;
        return;
    }
    // addComponent returns nothing, so a refusal shows only as an unchanged size. The object then
    // still belongs to this method and has to be deleted here.
    const size_t before = mComponents.size();
    addComponent(component);
    if (mComponents.size() == before) {
        delete component;  // refused
        return;
    }
    // Runs after addComponent so that mLevel is already set while the component reads its data.
    component->readFromFile(reader);
}

// Saving changes the level: empty groups are removed before anything is written. The chunk layouts
// must match what the read methods expect, field by field.
bool cLevel::saveToMemory(std::vector<unsigned char>& out) {
    removeEmptyGroups();
    cChunkWriter writer;
    writer.writeChunkBegin(kIdLVLH);
    writer.writeInt32(kFileVersion);
    writer.writeChunkEnd();

    // Records: the nodes of each template together, in the order of their first node.
    std::map<const cNode*, uint32_t> recordIndex;
    writer.writeChunkBegin(kIdNODE);
    {
        std::set<uint32_t> written;
        uint32_t next = 0;
        for (size_t i = 0; i < mNodes.size(); ++i) {
            cNode* node = mNodes[i].get();
            const int type = node->getType();
            // Groups and links get no record; they have chunks of their own below.
            if (type == eNodeType::Group || type == eNodeType::ScriptLink) continue;
            const uint32_t templateID = node->getTemplateID();
            if (written.count(templateID)) continue;
            cNodeTemplate* t = cNodeTemplate::get(templateID);
            // Nodes whose template cannot be found are not written, and links and group entries
            // that point to them drop out through indexOf.
            if (!t) continue;
            written.insert(templateID);
            std::vector<cNode*> same;
            // Starting at i is enough, since i is the first node with this template. Nodes with
            // templates A, B, A are written as A, A, B, so a record number differs from the
            // position in mNodes and has to be looked up in recordIndex.
            for (size_t j = i; j < mNodes.size(); ++j) {
                cNode* other = mNodes[j].get();
                const int otherType = other->getType();
                if (otherType == eNodeType::Group || otherType == eNodeType::ScriptLink) continue;
                if (other->getTemplateID() == templateID) same.push_back(other);
            }
            writer.writeInt32(static_cast<int>(same.size()));
            writer.writeString(t->getName().c_str());
            for (cNode* n : same) {
                const vec3& p = n->getPosition();
                float o[3];
                storedOrientation(n->getOrientation(), o);
                writer.writeFloat(p.x);
                writer.writeFloat(p.y);
                writer.writeFloat(p.z);
                writer.writeFloat(o[0]);
                writer.writeFloat(o[1]);
                writer.writeFloat(o[2]);
                writer.writeFloat(n->getScale());
                if (n->getType() == eNodeType::Actor) {
                    const std::vector<cNode_Actor_Property>& props = static_cast<cNode_Actor*>(n)->getProperties();
                    writer.writeUInt32(static_cast<unsigned>(props.size()));
                    for (const cNode_Actor_Property& prop : props) {
                        writer.writeString(prop.name.c_str());
                        writer.writeString(prop.value.c_str());
                    }
                } else {
                    // The zero property count keeps the record at the eight words that the reader
                    // expects.
                    writer.writeUInt32(0);
                }
                // Has to advance once per written record, in writing order, because readNodes
                // numbers the records the same way.
                recordIndex[n] = next++;
            }
        }
        // The zero count ends the run of blocks. No real block can be mistaken for it, as each
        // holds at least one node.
        writer.writeUInt32(0);
    }
    writer.writeChunkEnd();

    // Only members and ends that were written as records can be referred to.
    auto indexOf = [&recordIndex](cNode* n, uint32_t& index) {
        // A node without a level has been taken out, but a group or link may still refer to it.
        if (!n || !n->getLevel()) return false;
        auto it = recordIndex.find(n);
        if (it == recordIndex.end()) return false;
        index = it->second;
        return true;
    };

    writer.writeChunkBegin(kIdGRUP);
    {
        std::set<uint32_t> written;
        for (size_t i = 0; i < mNodes.size(); ++i) {
            if (mNodes[i]->getType() != eNodeType::Group) continue;
            const uint32_t templateID = mNodes[i]->getTemplateID();
            if (written.count(templateID)) continue;
            written.insert(templateID);
            std::vector<cNode_Group*> groups;
            // Groups are gathered by template ID like the nodes, so all those with kNoNodeTemplate
            // form one block with an empty name.
            for (size_t j = i; j < mNodes.size(); ++j) {
                if (mNodes[j]->getType() == eNodeType::Group && mNodes[j]->getTemplateID() == templateID) {
                    groups.push_back(static_cast<cNode_Group*>(mNodes[j].get()));
                }
            }
            cNodeTemplate* t = cNodeTemplate::get(templateID);
            writer.writeUInt32(static_cast<unsigned>(groups.size()));
            writer.writeString(t ? t->getName().c_str() : "");
            for (cNode_Group* g : groups) {
                // Collected first because the count precedes the indexes and must cover only the
                // members that have a record.
                std::vector<uint32_t> members;
                for (const weak_ptr<cNode>& m : g->getMembers()) {
                    uint32_t index = 0;
                    if (indexOf(m.get(), index)) members.push_back(index);
                }
                writer.writeUInt32(static_cast<unsigned>(members.size()));
                for (uint32_t index : members) writer.writeUInt32(index);
            }
        }
        writer.writeUInt32(0);
    }
    writer.writeChunkEnd();

    writer.writeChunkBegin(kIdLINK);
    {
        // The pairs are collected before writing, so the count leaves out links with an end that
        // has no record.
        std::vector<std::pair<uint32_t, uint32_t>> links;
        for (const shared_ptr<cNode>& n : mNodes) {
            if (n->getType() != eNodeType::ScriptLink) continue;
            cNode_ScriptLink* link = static_cast<cNode_ScriptLink*>(n.get());
            uint32_t source = 0, target = 0;
            if (indexOf(link->getSource(), source) && indexOf(link->getTarget(), target)) {
                links.push_back(std::make_pair(source, target));
            }
        }
        writer.writeUInt32(static_cast<unsigned>(links.size()));
        for (const auto& l : links) {
            writer.writeInt32(static_cast<int>(l.first));
            writer.writeInt32(static_cast<int>(l.second));
        }
    }
    writer.writeChunkEnd();

    writer.writeChunkBegin(kIdSKYD);
    writer.writeFloat(mSkydomeOffsetZ);
    writer.writeChunkEnd();

    for (cLevelComponent* c : mComponents) {
        writer.writeChunkBegin(kIdCOMP);
        // The class name comes first, since readComponent needs it to create the object that reads
        // the rest.
        writer.writeString(c->getClassName());
        c->saveToFile(writer);
        writer.writeChunkEnd();
    }

    const unsigned char* data = static_cast<const unsigned char*>(writer.getData());
    if (!data) return false;
    out.assign(data, data + writer.getDataSize());
    return true;
}

bool cLevel::saveToFile(const char* path) {
    std::vector<unsigned char> bytes;
    // The level is serialised before the file is opened, so a failure there leaves an existing
    // file untouched.
    if (!path || !saveToMemory(bytes)) return false;
    FILE* f = std::fopen(path, "wb");
    if (!f) {
        cLogger::logInternal(eLogSeverity::CodeError, "Cannot write level file %s", path);
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the condition so that the file is closed after a short write too. Its
    // result counts because buffered data may fail to reach the disk only at this point.
    return std::fclose(f) == 0 && ok;
}

cNode* cLevel::addNode(uint32_t templateID) {
    cNode* node = cNode::create(templateID);
    if (!node) return nullptr;
    addNode(node);
    return node;
}

// Gives the level a share in the node but does not call the node's create(). A null node is
// ignored.
void cLevel::addNode(cNode* node) {
    if (!node) return;
    node->setLevel(this);
    mNodes.push_back(shared_ptr<cNode>(node));
}

void cLevel::removeNode(cNode* node) {
    for (auto it = mNodes.begin(); it != mNodes.end(); ++it) {
        if (it->get() != node) continue;
        // Keeps the node alive until the method returns, so if this was the last reference, it is
        // destroyed only after the list no longer contains it.
        shared_ptr<cNode> hold = *it;
        node->destroy();
        node->setLevel(nullptr);
        mNodes.erase(it);
        return;
    }
}

void cLevel::removeEmptyGroups() {
    // Collected first because removeNode erases from mNodes, which would invalidate the iterators
    // of a loop running over it.
    std::vector<cNode*> empty;
    for (const shared_ptr<cNode>& n : mNodes) {
        if (n->getType() == eNodeType::Group && static_cast<cNode_Group*>(n.get())->empty()) empty.push_back(n.get());
    }
    for (cNode* n : empty) removeNode(n);
}

void cLevel::replaceNode(cNode* oldNode, cNode* newNode) {
    if (!oldNode || !newNode || oldNode == newNode) return;
    // Groups and links are redirected while the old node still exists; the swap in the list
    // follows.
    for (const shared_ptr<cNode>& n : mNodes) {
        if (n->getType() == eNodeType::Group) static_cast<cNode_Group*>(n.get())->replaceNode(oldNode, newNode);
        if (n->getType() == eNodeType::ScriptLink) {
            static_cast<cNode_ScriptLink*>(n.get())->replaceNode(oldNode, newNode);
        }
    }
    for (shared_ptr<cNode>& n : mNodes) {
        if (n.get() != oldNode) continue;
        shared_ptr<cNode> hold = n;
        oldNode->destroy();
        oldNode->setLevel(nullptr);
        // The new node takes over the old one's slot, so the order of mNodes stays the same. It
        // must not be in the level already, or it would be listed twice.
        n = newNode;
        newNode->setLevel(this);
        newNode->create();
        return;
    }
}

cNode* cLevel::getNode(cRenderNode* renderNode) const {
    for (const shared_ptr<cNode>& n : mNodes) {
        if (n->hasRenderNode(renderNode)) return n.get();
    }
    return nullptr;
}

void cLevel::resetNodes() {
    // Unlike create(), this leaves components and environment alone.
    for (const shared_ptr<cNode>& n : mNodes) n->create();
}

void cLevel::create() {
    for (cLevelComponent* c : mComponents) c->create();
    for (const shared_ptr<cNode>& n : mNodes) n->create();
    createEnvironment();
}

// With releaseAll false, nodes and components are kept and a later create() can bring them up
// again. With true the level ends up empty, as loading and the destructor need it.
void cLevel::destroy(bool releaseAll) {
    for (cLevelComponent* c : mComponents) c->destroy(releaseAll);
    for (const shared_ptr<cNode>& n : mNodes) n->destroy();
    destroyEnvironment();
    if (releaseAll) {
        std::vector<shared_ptr<cNode>> nodes;
        // Moves the nodes to a local list, so mNodes is already empty while they are being
        // released.
        nodes.swap(mNodes);
        // Clears the back pointer of each node, since others may hold shares in it and keep it
        // alive after the level lets go.
        for (const shared_ptr<cNode>& n : nodes) n->setLevel(nullptr);
        nodes.clear();
        for (cLevelComponent* c : mComponents) delete c;
        mComponents.clear();
        mNextNodeID = 1;
    }
    // Comes last, when the nodes, components and environment have given up their render objects.
    if (cRenderRoot* root = cRenderRoot::getSingleton()) root->releaseUnusedResources();
}

void cLevel::createEnvironment() {
    // Removes the previous sun and skydome first, so repeated calls do not leak them.
    destroyEnvironment();
    if (!mWorld) return;
    cResourceProject* project = cResourceProject::getSingleton();
    // The preset belongs to the project, which caches it, so it is not deleted here.
    sEnvironmentParams* params = project ? project->getEnvironmentParams(mEnvironmentName.c_str()) : nullptr;
    if (!params) {
        cLogger::logInternal(eLogSeverity::AssetError, "Invalid env:%s", mEnvironmentName.c_str());
        return;
    }
    mSun = params->setup(mWorld->getRenderWorld());
    if (!params->skydomeMesh.empty()) {
        mSkydome = loadModelNode(mWorld->getRenderWorld(), params->skydomeMesh.c_str());
        // The skydome is optional: if its model fails to load, the level keeps the sun and has no
        // dome.
        if (mSkydome) mSkydome->setTransform(0.0f, 0.0f, mSkydomeOffsetZ, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    }
}

void cLevel::destroyEnvironment() {
    deleteSunRenderNode();
    delete mSkydome;
    mSkydome = nullptr;
}

void cLevel::deleteSunRenderNode() {
    delete mSun;
    mSun = nullptr;
}

void cLevel::setSkydomeOffsetZ(float z) {
    // Stored even when there is no skydome yet; createEnvironment applies it once the model is
    // loaded.
    mSkydomeOffsetZ = z;
    if (mSkydome) mSkydome->setTransform(0.0f, 0.0f, z, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
}

// On success the level takes ownership. When a singleton class is already present, the component
// is left untouched and still belongs to the caller.
void cLevel::addComponent(cLevelComponent* component) {
    if (!component) return;
    if (component->isSingleton()) {
        for (cLevelComponent* c : mComponents) {
            if (c->getClass() == component->getClass()) {
                cLogger::logInternal(eLogSeverity::CodeError, "%s is singleton component and the level already has one",
                                     component->getClassName());
                return;
            }
        }
    }
    component->mLevel = this;
    mComponents.push_back(component);
}

// Only takes the component off the list. It is neither destroyed nor deleted, and as the level no
// longer knows it, that falls to the caller.
void cLevel::removeComponent(cLevelComponent* component) {
    auto it = std::find(mComponents.begin(), mComponents.end(), component);
    if (it != mComponents.end()) mComponents.erase(it);
}

// Matches the exact class, so a component of a derived class is not found through its base. If
// several match, the one added first is returned.
cLevelComponent* cLevel::getComponent(const cClassInfo* info) const {
    for (cLevelComponent* c : mComponents) {
        if (c->getClass() == info) return c;
    }
    return nullptr;
}
