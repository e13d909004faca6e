/*
 * Draws a square height map as a quadtree of blocks, casts segments against it and exports it as a
 * geometry resource. ExtTerrain registers the draw function, vertex layout and debug shader that
 * the terrain nodes share. A node copies the heights out of its texture, derives the tree depth
 * from map and block size, then stores height extremes and a flatness error per block. Drawing and
 * export descend that tree until the error is small enough or the deepest level is reached. Node
 * space runs from 0 to 1 in x, z and height; the world transform is applied on top.
 */
#include "renderer/extensions/terrain/ExtTerrain.h"

#include "renderer/Modules.h"
#include "renderer/ModulesLog.h"
#include "renderer/ModulesStats.h"
#include "renderer/api/ApiSupport.h"
#include "renderer/device/RenderDevice.h"
#include "renderer/extensions/terrain/Heron3DTerrain.h"
#include "renderer/resources/ResourceManager.h"
#include "renderer/scene/CameraNode.h"
#include "renderer/scene/SceneManager.h"
#include "renderer/scene/VisibilityScene.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

namespace Heron3DTerrain {

using namespace Heron3D;

// The shader ignores vertPos.y and takes the height from terHeight. terBlockParams holds the
// block's corner in xy and its side length in z, so one unit mesh serves blocks of different size
// and place.
const char* vsTerrainDebugView =
    "uniform mat4 viewProjMat;\nuniform mat4 worldMat;\nuniform vec4 terBlockParams;\nattribute vec3 vertPos;\n"
    "attribute float terHeight;\nvoid main() {\n\tgl_Position = viewProjMat * worldMat *\t\tvec4( vertPos.x * "
    "terBlockParams.z + terBlockParams.x, terHeight, \t\t\t  vertPos.z * terBlockParams.z + terBlockParams.y, 1.0 "
    ");\n}";
const char* fsTerrainDebugView = "uniform mediump vec4 color;\nvoid main() {\n\tgl_FragColor = color;\n}\n";

// Shared by all terrain nodes: ExtTerrain::init sets the layout and the debug shader before
// renderFunc uses them.
uint32_t TerrainNode::vlTerrain = 0;
// 256 MiB, or 268435456 bytes. At this value the byte count of an export also fits the int that
// createGeometryResource passes to load().
uint64_t TerrainNode::maxExportBytes = 256ull << 20;
ShaderCombination TerrainNode::debugViewShader;

namespace {

const char* const kInvalidTextureError = "Invalid texture in h3dSetNodeParamI for H3DEXTTerrain::HeightTexResI";
const char* const kInvalidBlockSizeError =
    "Invalid value in h3dSetNodeParamI for H3DEXTTerrain::BlockSizeI (must be 2^x + 1)";

// Accepts the powers of two from 32 to 8192. Since the side is a power of two, halving blocks
// lands exactly on samples and the block corners are exact in float.
bool isUsableSide(int side) {
    for (int s = 32; s <= 8192; s *= 2)
        if (side == s) return true;
    return false;
}

// The type is tested before the cast, so getTexType() is reached only on a real texture resource.
bool isTexture2D(const Resource* res) {
    return res != nullptr && res->getType() == ResourceTypes::Texture &&
           static_cast<const TextureResource*>(res)->getTexType() == TextureTypes::Tex2D;
}

float clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// Gives the step direction on one axis of the grid walk in checkIntersection; 0 keeps that axis
// still.
int sign(int64_t v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

// A sample index from a position in samples: truncated and kept within 0..last (NaN gives 0).
int64_t toIndex(float f, int64_t last) {
    // Written as a negated comparison because NaN fails every comparison and so ends here too,
    // before the integer conversion, which would be undefined for it.
    if (!(f > 0.0f)) return 0;
    // Tested before the conversion, so that huge or infinite positions never reach the int64_t
    // cast.
    if (f >= float(last)) return last;
    return int64_t(f);
}

}  // namespace

// ---------------------------------------------------------------------------
// ExtTerrain
// ---------------------------------------------------------------------------

bool ExtTerrain::init() {
    Renderer& renderer = Modules::renderer();
    renderer.registerRenderFunc(SceneNodeTypes::Terrain, &TerrainNode::renderFunc, nullptr);

    // Two slots, although both streams sit in one vertex buffer: slot 0 reads the fixed grid
    // positions, slot 1 the heights rewritten for each block. renderFunc binds the two slots at
    // different offsets.
    VertexLayoutAttrib attribs[2];
    attribs[0].semanticName = "vertPos";
    attribs[0].vbSlot = 0;
    attribs[0].size = 3;
    attribs[0].offset = 0;
    attribs[1].semanticName = "terHeight";
    attribs[1].vbSlot = 1;
    attribs[1].size = 1;
    attribs[1].offset = 0;
    TerrainNode::vlTerrain = gRDI->registerVertexLayout(2, attribs);

    renderer.createShaderComb(vsTerrainDebugView, fsTerrainDebugView, TerrainNode::debugViewShader);
    return true;
}

void ExtTerrain::release() {
    // The renderer may already be gone at shutdown, in which case there is nothing left to release
    // the shader through.
    if (Modules::_renderer != nullptr) Modules::renderer().releaseShaderComb(TerrainNode::debugViewShader);
}

void ExtTerrain::handleContextReset() {
    // Without a device or renderer nothing can be made again, so both are required before the old
    // shader is given up.
    if (gRDI == nullptr || Modules::_renderer == nullptr) return;
    Renderer& renderer = Modules::renderer();
    renderer.releaseShaderComb(TerrainNode::debugViewShader);
    if (!renderer.createShaderComb(vsTerrainDebugView, fsTerrainDebugView, TerrainNode::debugViewShader))
        Modules::log().writeError("Terrain: the debug-view shader could not be made again");
    // The scene manager is checked apart from the renderer, since the shader has to come back even
    // when there are no nodes to visit.
    if (Modules::_sceneManager == nullptr) return;
    // Terrain nodes live at root level only.
    for (SceneNode* node : Modules::sceneMan().getTopLevelNodes())
        if (node->getType() == SceneNodeTypes::Terrain) static_cast<TerrainNode*>(node)->recreateVertexBuffer();
}

// ---------------------------------------------------------------------------
// TerrainNode: construction and the height map
// ---------------------------------------------------------------------------

TerrainNode::TerrainNode(TextureResource* heightMap, MaterialResource* material)
    : SceneNode(SceneNodeTypes::Terrain), _materialRes(material) {
    // The unit cube bounds the surface because 16-bit samples are divided by 65535. The world box
    // starts as a copy and holds until onUpdateTransform places it.
    _localBox.min = Vec3f(0.0f, 0.0f, 0.0f);
    _localBox.max = Vec3f(1.0f, 1.0f, 1.0f);
    _worldBox = _localBox;
    // The order matters: this sets _hmapSize, which calcMaxLevel needs, and createBlockTree needs
    // both the samples and _maxLevel. The texture itself is not kept, only its heights.
    updateHeightData(heightMap);  // an unusable texture leaves the flat map
    recreateVertexBuffer();
    calcMaxLevel();
    createBlockTree();
}

TerrainNode::~TerrainNode() {
    // The device can be shut down before the last node is deleted, and the buffers can be
    // destroyed only through it.
    if (gRDI != nullptr) {
        gRDI->destroyBuffer(_vertexBuffer);
        gRDI->destroyBuffer(_indexBuffer);
    }
    _materialRes.reset();
}

uint16_t TerrainNode::sample(int64_t x, int64_t z) const {
    // The array has s + 1 samples per side, so s itself is a valid index. With s = 32, sample (32,
    // 1) is element 32 + 33 * 1 = 65. Positions outside are clamped to the edge, so callers may
    // overshoot.
    const int64_t s = _hmapSize;
    x = std::max<int64_t>(0, std::min(s, x));
    z = std::max<int64_t>(0, std::min(s, z));
    return _heightData[size_t(x + (s + 1) * z)];
}

float TerrainNode::getHeight(float x, float z) const {
    // x and z are in node space. With 32 cells, x = 0.5 reads sample 16, and a stored 65535 comes
    // back as 1.0. There is no blending between samples, so the result is stepped.
    const float s = float(_hmapSize);
    // Nearest sample, halves to even (the default rounding mode).
    const int64_t last = _hmapSize;
    return float(sample(toIndex(std::nearbyint(x * s), last), toIndex(std::nearbyint(z * s), last))) / 65535.0f;
}

bool TerrainNode::updateHeightData(TextureResource* heightMap) {
    // The old heights go first, so whichever way the method ends, _heightData and _hmapSize are
    // set again as a pair. The return value tells whether the texture was used; on false a flat
    // map of 33 x 33 zeros stands in.
    _heightData.clear();
    // The null test comes first because the later terms call into the texture. RGBA8 is required
    // since the loop below reads four bytes per pixel, and the map must be square because one size
    // serves both axes.
    bool usable = heightMap != nullptr && heightMap->getTexType() == TextureTypes::Tex2D &&
                  heightMap->getTexFormat() == TextureFormats::RGBA8 &&
                  heightMap->getWidth() == heightMap->getHeight() && isUsableSide(heightMap->getWidth());
    if (usable) {
        const uint32_t s = uint32_t(heightMap->getWidth());
        const uint8_t* pixels = static_cast<const uint8_t*>(
            heightMap->mapStream(TextureResData::ImageElem, 0, TextureResData::ImgPixelStream, true, false));
        if (pixels != nullptr) {
            // _hmapSize changes only once the pixels are in hand, together with the array it
            // describes.
            _hmapSize = s;
            _heightData.resize(size_t(s + 1) * (s + 1));
            for (uint32_t z = 0; z < s; ++z) {
                const uint8_t* row = pixels + size_t(z) * s * 4;
                uint16_t* out = &_heightData[size_t(z) * (s + 1)];
                // The first byte of a pixel is the high part of the height and the second the low
                // part: bytes 1 and 2 give 1 * 256 + 2 = 258. The other two are ignored.
                for (uint32_t x = 0; x < s; ++x) out[x] = uint16_t(row[x * 4] * 256 + row[x * 4 + 1]);
                // s pixels give s cells but s + 1 grid points, so the last column is repeated here
                // and the last row below. Reads at x = 1 or z = 1 then find a sample.
                out[s] = out[s - 1];
            }
            std::memcpy(&_heightData[size_t(s) * (s + 1)], &_heightData[size_t(s - 1) * (s + 1)],
                        size_t(s + 1) * sizeof(uint16_t));
        }
        // Called even when mapStream returned null, so every map call is paired with an unmap.
        heightMap->unmapStream();
        usable = pixels != nullptr;
    }
    if (!usable) {
        _hmapSize = 32;
        _heightData.assign(33 * 33, 0);
    }
    return usable;
}

// Finds the depth at which one mesh cell covers one height sample. A 256 map with block size 17
// gives q = 256 / 16 = 16 and _maxLevel = 4: there a block is 1/16 wide and its 16 cells are 1/256
// each. Deeper levels would add no detail.
void TerrainNode::calcMaxLevel() {
    const uint32_t q = _hmapSize / (_blockSize - 1);
    _maxLevel = 0;
    while ((1u << _maxLevel) < q) ++_maxLevel;
}

// Maps a mesh row or column to 0..1 within a block. The first and last index repeat the border's
// position, which makes room for the skirt: with block size 17, k = 0 and k = 1 both give 0, k = 9
// gives 0.5, and k = 17 and k = 18 both give 1.
float TerrainNode::gridCoord(uint32_t k) const {
    if (k == 0) return 0.0f;
    if (k >= _blockSize + 1) return 1.0f;
    return float(k - 1) / float(_blockSize - 1);
}

// ---------------------------------------------------------------------------
// Block mesh and block records
// ---------------------------------------------------------------------------

std::vector<float> TerrainNode::createVertices() const {
    // Two extra rows and columns hold the skirt, so block size 17 gives 19 * 19 = 361 vertices. x
    // runs fastest; drawTerrainBlock fills the heights in the same order, and the two must stay in
    // step.
    const uint32_t side = _blockSize + 2;
    std::vector<float> positions(size_t(side) * side * 3);
    float* p = positions.data();
    for (uint32_t i = 0; i < side; ++i) {
        for (uint32_t j = 0; j < side; ++j) {
            *p++ = gridCoord(j);
            *p++ = 0.0f;
            *p++ = gridCoord(i);
        }
    }
    return positions;
}

// Builds one triangle strip that winds through the rows, even rows left to right and odd rows
// right to left, so a row begins where the last one ended. The 16-bit casts rely on the vertex
// limit checked for BlockSizeI.
std::vector<uint16_t> TerrainNode::createIndices() const {
    const uint32_t side = _blockSize + 2;
    std::vector<uint16_t> indices;
    indices.reserve(getIndexCount());
    for (uint32_t r = 0; r + 1 < side; ++r) {
        const uint32_t b = r * side, d = b + side;
        for (uint32_t k = 0; k < side; ++k) {
            const uint32_t e = (r % 2 == 0) ? k : side - 1 - k;
            indices.push_back(uint16_t(b + e));
            indices.push_back(uint16_t(d + e));
        }
        // Besides joining the rows, the repeated index makes each row 2 * side + 1 entries long,
        // an odd number. A strip flips its winding with every triangle, so the odd shift cancels
        // the reversed direction and all rows face the same way.
        indices.push_back(indices.back());  // a degenerate turn to the next row
    }
    return indices;
}

void TerrainNode::recreateVertexBuffer() {
    // Without a device the node still keeps its heights and block tree, so ray casts and export do
    // not depend on these buffers.
    if (gRDI == nullptr) return;
    gRDI->destroyBuffer(_vertexBuffer);
    gRDI->destroyBuffer(_indexBuffer);
    // Cleared at once, so a failure further down cannot leave the handles of destroyed buffers
    // behind.
    _vertexBuffer = _indexBuffer = 0;

    const uint32_t count = getVertexCount();
    _heightArray.assign(count, 0.0f);
    std::vector<float> data = createVertices();
    data.resize(size_t(count) * 4, 0.0f);  // the heights follow the positions; written before each draw
    // 16 bytes per vertex: 12 for the position, then 4 for the height, stored as two runs and not
    // interleaved. With 361 vertices the heights start at byte 4332, the offset that renderFunc
    // and drawTerrainBlock also compute.
    _vertexBuffer = gRDI->createVertexBuffer(count * 16, data.data(), false);
    const std::vector<uint16_t> indices = createIndices();
    _indexBuffer = gRDI->createIndexBuffer(uint32_t(indices.size() * sizeof(uint16_t)), indices.data());
}

// Levels are stored one after another, row by row within a level. At level 2, corner (0.5, 0.25)
// gives first = 5, k = 2 and j = 1, so index 5 + 2 + 1 * 4 = 11. Corners are multiples of a power
// of two and exact in float, so the truncation does not slip into a neighbour.
size_t TerrainNode::blockIndex(uint32_t level, float x0, float z0) {
    const uint64_t side = 1ull << level;
    const uint64_t first = ((1ull << (2 * level)) - 1) / 3;  // 4^0 + ... + 4^(level - 1)
    const uint64_t k = std::min<uint64_t>(side - 1, uint64_t(std::max(0.0f, x0 * float(side))));
    const uint64_t j = std::min<uint64_t>(side - 1, uint64_t(std::max(0.0f, z0 * float(side))));
    return size_t(first + k + j * side);
}

void TerrainNode::createBlockTree() {
    // The first index of the level below the deepest equals the number of blocks above it: with
    // _maxLevel = 4 it is (4^5 - 1) / 3 = 341.
    const size_t total = blockIndex(_maxLevel + 1, 0.0f, 0.0f);
    // Every record starts empty: a rebuild over another height map must not keep the old extremes.
    BlockInfo empty;
    empty.minHeight = FLT_MAX;
    empty.maxHeight = -FLT_MAX;
    empty.geoError = 0.0f;
    _blockTree.assign(total, empty);
    // Each level is measured from the height map itself, not merged from its children, so the
    // levels may be built in any order. The cost is a pass over the whole map per level.
    for (uint32_t level = 0; level <= _maxLevel; ++level) {
        const uint32_t side = 1u << level;
        const float size = 1.0f / float(side);
        for (uint32_t j = 0; j < side; ++j)
            for (uint32_t k = 0; k < side; ++k)
                buildBlockInfo(_blockTree[blockIndex(level, float(k) * size, float(j) * size)], float(k) * size,
                               float(j) * size, float(k + 1) * size, float(j + 1) * size);
    }
}

// Lays the block's coarse mesh over the full-resolution samples and records the lowest and highest
// height and the largest distance between a sample and the mesh planes. That distance, in node
// units, is what drawing and export compare to decide on a split. The record must come in empty,
// since the extremes only widen.
void TerrainNode::buildBlockInfo(BlockInfo& block, float x0, float z0, float x1, float z1) {
    const uint32_t n = _blockSize;
    // Needs a block size of at least 2, or this divides by zero; setParamI refuses smaller values.
    const float dx = (x1 - x0) / float(n - 1);
    const float dz = (z1 - z0) / float(n - 1);
    const float step = 1.0f / float(_hmapSize);
    for (uint32_t i = 0; i + 1 < n; ++i) {
        for (uint32_t j = 0; j + 1 < n; ++j) {
            const float xa = x0 + float(j) * dx, xc = x0 + float(j + 1) * dx;
            const float za = z0 + float(i) * dz, zb = z0 + float(i + 1) * dz;
            const Vec3f a(xa, getHeight(xa, za), za);
            const Vec3f b(xa, getHeight(xa, zb), zb);
            const Vec3f c(xc, getHeight(xc, za), za);
            const Vec3f d(xc, getHeight(xc, zb), zb);
            const Plane upper(a, b, c);
            const Plane lower(b, c, d);
            // Both loops advance by one sample and include the far edge, so neighbouring cells and
            // blocks share their border samples and no height between them is left out of the
            // extremes.
            for (float t = 0.0f; t <= dz; t += step) {
                for (float u = 0.0f; u <= dx; u += step) {
                    const float h = getHeight(xa + u, za + t);
                    if (h < block.minHeight) block.minHeight = h;
                    if (h > block.maxHeight) block.maxHeight = h;
                    const Plane& plane = u <= t ? upper : lower;
                    const float e = std::fabs(plane.distToPoint(Vec3f(xa + u, h, za + t)));
                    if (e > block.geoError) block.geoError = e;
                }
            }
        }
    }
}

// To be called after any change of _hmapSize or _blockSize. calcMaxLevel has to run before
// createBlockTree, which sizes the tree by _maxLevel; stale records would give wrong culling boxes
// and split decisions.
void TerrainNode::rebuild() {
    recreateVertexBuffer();
    calcMaxLevel();
    createBlockTree();
}

// ---------------------------------------------------------------------------
// Parameters
// ---------------------------------------------------------------------------

int TerrainNode::getParamI(int param) {
    switch (param) {
        case H3DEXTTerrain::MatResI:
            return _materialRes != nullptr ? _materialRes->getHandle() : 0;
        case H3DEXTTerrain::BlockSizeI:
            return int(_blockSize);
        default:
            return SceneNode::getParamI(param);
    }
}

void TerrainNode::setParamI(int param, int value) {
    switch (param) {
        case H3DEXTTerrain::HeightTexResI: {
            Resource* res = api::resolveRes(value);
            // A handle that is not a 2D texture leaves the terrain as it was.
            if (!isTexture2D(res)) {
                Modules::setError(kInvalidTextureError);
                return;
            }
            // From here the old map is gone. A 2D texture of the wrong format or size sets the
            // error too, but leaves a flat terrain, and the rebuild must run in both cases because
            // the map size may have changed.
            const bool usable = updateHeightData(static_cast<TextureResource*>(res));
            rebuild();
            if (!usable) Modules::setError(kInvalidTextureError);
            return;
        }
        case H3DEXTTerrain::MatResI: {
            Resource* res = api::resolveRes(value);
            if (res == nullptr || res->getType() != ResourceTypes::Material) {
                Modules::setError("Invalid handle in h3dSetNodeParamI for H3DEXTTerrain::MatResI");
                return;
            }
            _materialRes = static_cast<MaterialResource*>(res);
            return;
        }
        case H3DEXTTerrain::BlockSizeI: {
            // The order of the tests keeps value - 1 from being zero in the modulo. On a 256 map,
            // 17 passes as 256 % 16 = 0, while 18 fails as 256 % 17 = 1: mesh vertices must fall
            // on samples at every level.
            if (value < 2 || uint32_t(value) > _hmapSize || _hmapSize % uint32_t(value - 1) != 0) {
                Modules::setError(kInvalidBlockSizeError);
                return;
            }
            // Counted with the skirt and in 64 bits. Size 257, for example, needs 259 * 259 =
            // 67081 vertices, beyond the 65536 that a 16-bit index can tell apart.
            const uint64_t vertices = uint64_t(value + 2) * uint64_t(value + 2);
            if (vertices > MaxBlockVertices) {
                Modules::log().writeWarning("Terrain block size %d needs %llu vertices, more than 16-bit indices reach",
                                            value, static_cast<unsigned long long>(vertices));
                Modules::setError(kInvalidBlockSizeError);
                return;
            }
            // An unchanged size skips the rebuild, which would scan the whole height map once per
            // level.
            if (uint32_t(value) == _blockSize) return;
            _blockSize = uint32_t(value);
            rebuild();
            return;
        }
        default:
            SceneNode::setParamI(param, value);
    }
}

float TerrainNode::getParamF(int param, int compIdx) {
    switch (param) {
        case H3DEXTTerrain::DetailF:
            // The threshold is stored as the reciprocal of the detail. Detail 0 is kept as
            // infinity, and 1 / infinity reads back as 0.
            return 1.0f / _lodThreshold;
        case H3DEXTTerrain::SkirtDepthF:
            return _skirtHeight;
        default:
            return SceneNode::getParamF(param, compIdx);
    }
}

void TerrainNode::setParamF(int param, int compIdx, float value) {
    switch (param) {
        case H3DEXTTerrain::DetailF:
            // Detail 0: an infinite threshold, every block is drawn whole.
            _lodThreshold = value == 0.0f ? std::numeric_limits<float>::infinity() : 1.0f / value;
            return;
        case H3DEXTTerrain::SkirtDepthF:
            // No rebuild is needed for the skirt or the detail: both are read afresh at each draw,
            // and the block records do not contain them.
            _skirtHeight = value;
            return;
        default:
            SceneNode::setParamF(param, compIdx, value);
    }
}

// ---------------------------------------------------------------------------
// Scene
// ---------------------------------------------------------------------------

void TerrainNode::onDetach() {
    if (Modules::_visManager != nullptr) Modules::visScene().removeRenderableNode(_visibilitySlot);
    // Cleared so that the number of a slot already given back is not used again after detaching.
    _visibilitySlot = 0;
}

void TerrainNode::onUpdateTransform() {
    _worldBox = _localBox;
    // Transforming starts from the local box every time; applying it to the previous world box
    // would make the bounds grow with each update.
    _worldBox.transform(_worldTransform);
    if (Modules::_visManager != nullptr) Modules::visScene().updateRenderableNode(_visibilitySlot, _worldBox);
}

void TerrainNode::onAttach(SceneNode*) {
    if (Modules::_visManager != nullptr) _visibilitySlot = Modules::visScene().addRenderableNode(this);
}

// ---------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------

void TerrainNode::drawTerrainBlock(TerrainNode* node, float x0, float z0, float x1, float z1, uint32_t depth,
                                   float scale, const Vec3f& camPos, const Frustum* frust1, const Frustum* frust2,
                                   int uniLoc) {
    // x0 and z0 must be the block's own lower corner at this depth, because they select its
    // record. scale is the side length, 1 at the root and halved with each level.
    const BlockInfo& block = node->_blockTree[blockIndex(depth, x0, z0)];
    // The box reaches down by the skirt depth, so a block is not culled by its surface alone while
    // its skirt may still show.
    const Vec3f lo(x0, block.minHeight - node->_skirtHeight, z0);
    const Vec3f hi(x1, block.maxHeight, z1);
    // The whole box in world space (all eight corners), so that turned terrains cull correctly.
    BoundingBox box;
    box.min = lo;
    box.max = hi;
    box.transform(node->_worldTransform);
    if (frust1 != nullptr && frust1->cullBox(box)) return;
    if (frust2 != nullptr && frust2->cullBox(box)) return;

    // Camera and box are both in node space here, unlike the culling above. The lower limit keeps
    // the division below finite when the camera is inside the box.
    const float dist = std::max(nearestDistToAABB(camPos, lo, hi), 0.00001f);
    // Splits while the error looks too large from this distance. An error of 0.02 at distance 2
    // gives 0.01: with a threshold of 0.005 the block is split, with 0.02 it is drawn. At
    // _maxLevel it is drawn whatever the ratio, which also ends the recursion.
    if (!(block.geoError / dist < node->_lodThreshold) && depth < node->_maxLevel) {
        const float xm = (x0 + x1) * 0.5f, zm = (z0 + z1) * 0.5f;
        struct Rect {
            float x0, z0, x1, z1;
        };
        Rect children[4] = {{x0, z0, xm, zm}, {xm, z0, x1, zm}, {x0, zm, xm, z1}, {xm, zm, x1, z1}};
        // Nearer blocks first.
        if (camPos.x > xm) {
            std::swap(children[0], children[1]);
            std::swap(children[2], children[3]);
        }
        // With the camera beyond the middle on both axes, the first swap gives the order 1, 0, 3,
        // 2 and this one 3, 2, 1, 0, so the far corner's quarter is drawn first. Near blocks drawn
        // early let the depth test reject hidden pixels behind them.
        if (camPos.z > zm) {
            std::swap(children[0], children[2]);
            std::swap(children[1], children[3]);
        }
        for (const Rect& r : children)
            drawTerrainBlock(node, r.x0, r.z0, r.x1, r.z1, depth + 1, scale * 0.5f, camPos, frust1, frust2, uniLoc);
        return;
    }

    // A negative location means the active shader has no terBlockParams, so there is nothing to
    // set.
    if (uniLoc >= 0) {
        const float params[4] = {x0, z0, scale, scale};
        gRDI->setShaderConst(uniLoc, RDIShaderConstType::CONST_FLOAT4, params);
    }
    const uint32_t side = node->_blockSize + 2;
    const float s = float(node->_hmapSize);
    float* h = node->_heightArray.data();
    for (uint32_t i = 0; i < side; ++i) {
        const float z = z0 + node->gridCoord(i) * scale;
        for (uint32_t j = 0; j < side; ++j) {
            // Adding 0.5 before toIndex truncates turns it into rounding to the nearest sample.
            const float x = x0 + node->gridCoord(j) * scale;
            float height =
                float(node->sample(toIndex(x * s + 0.5f, node->_hmapSize), toIndex(z * s + 0.5f, node->_hmapSize))) /
                65535.0f;
            // The outer ring has the same x and z as the border, so lowering it forms upright
            // walls. They cover the cracks that open where neighbours are drawn at different
            // levels. The drop grows with distance and stops at height 0.
            if (i == 0 || j == 0 || i == side - 1 || j == side - 1) {
                height -= dist * node->_skirtHeight;
                if (height <= 0.0f) height = 0.0f;
            }
            *h++ = height;
        }
    }
    const uint32_t count = side * side;
    // All blocks of a node share one buffer, so the heights must be uploaded and drawn before the
    // next block overwrites them. The positions in the first count * 12 bytes stay untouched.
    gRDI->updateBufferData(node->_vertexBuffer, count * 12, count * 4, node->_heightArray.data());
    gRDI->drawIndexed(RDIPrimType::PRIM_TRISTRIP, 0, node->getIndexCount(), 0, count);
    Modules::stats().incStat(EngineStats::BatchCount, 1.0f);
    // Counts the real triangles with the skirt but without the degenerate ones of the strip: block
    // size 17 gives 2 * 18 * 18 = 648.
    Modules::stats().incStat(EngineStats::TriCount, float(2 * (node->_blockSize + 1) * (node->_blockSize + 1)));
}

void TerrainNode::renderFunc(uint32_t firstItem, uint32_t lastItem, const std::string& shaderContext,
                             const std::string& theClass, bool debugView, const Frustum* frust1, const Frustum* frust2,
                             RenderingOrder::List) {
    if (gRDI == nullptr || Modules::_renderer == nullptr) return;
    Renderer& renderer = Modules::renderer();
    if (renderer.activeCamera == nullptr) return;
    const RenderQueue& queue = Modules::sceneMan().getRenderQueue();

    // lastItem is inclusive, and the check against the queue's size also covers an empty queue.
    for (size_t i = firstItem; i <= lastItem && i < queue.size(); ++i) {
        TerrainNode* node = static_cast<TerrainNode*>(queue[i].sceneNode);
        if (debugView) {
            // Happens when the debug shader could not be built; the node is then left out of the
            // debug view.
            if (debugViewShader.deviceShader == 0) continue;
            renderer.setShaderComb(&debugViewShader);
            renderer.commitGeneralUniforms();
            const float color[4] = {0.5f, 0.75f, 1.0f, 1.0f};
            gRDI->setShaderConst(gRDI->getShaderConstLoc(debugViewShader.deviceShader, "color"),
                                 RDIShaderConstType::CONST_FLOAT4, color);
        } else {
            if (!node->isOfClass(theClass)) continue;
            if (!renderer.setMaterial(node->_materialRes, nullptr, shaderContext)) continue;
        }
        // Read after the shader or material has been set, because the uniform locations below
        // belong to whichever shader is now active.
        ShaderCombination* shader = renderer.activeShader;
        if (shader == nullptr) continue;
        const int loc = gRDI->getShaderConstLoc(shader->deviceShader, "terBlockParams");

        const Matrix4f& world = node->_worldTransform;
        const Matrix4f& camera = renderer.activeCamera->getAbsTrans();
        // Elements 12 to 14 hold the camera's translation. It is brought into node space because
        // the block boxes and errors that drawTerrainBlock weighs are stored there.
        const Vec3f camPos = world.inverted() * Vec3f(camera.x[12], camera.x[13], camera.x[14]);

        const uint32_t count = node->getVertexCount();
        gRDI->setIndexBuffer(node->_indexBuffer, RDIIndexFormat::IDXFMT_16);
        // The same buffer is bound twice: positions from byte 0 with a stride of 12, heights from
        // byte count * 12 with a stride of 4, matching the two attributes registered in init.
        gRDI->setVertexBuffer(0, node->_vertexBuffer, 0, 12);
        gRDI->setVertexBuffer(1, node->_vertexBuffer, count * 12, 4);
        gRDI->setVertexLayout(vlTerrain);

        if (shader->uni_worldMat >= 0)
            gRDI->setShaderConst(shader->uni_worldMat, RDIShaderConstType::CONST_FLOAT44, world.x);
        if (shader->uni_worldNormalMat >= 0) {
            // Normals need the inverse transpose to stay perpendicular under uneven scaling. Only
            // the upper 3 x 3 part is passed, so elements 3 and 7 are skipped.
            const Matrix4f n = world.inverted().transposed();
            const float normalMat[9] = {n.x[0], n.x[1], n.x[2], n.x[4], n.x[5], n.x[6], n.x[8], n.x[9], n.x[10]};
            gRDI->setShaderConst(shader->uni_worldNormalMat, RDIShaderConstType::CONST_FLOAT33, normalMat);
        }
        if (shader->uni_nodeId >= 0) {
            const float id = float(node->getHandle());
            gRDI->setShaderConst(shader->uni_nodeId, RDIShaderConstType::CONST_FLOAT, &id);
        }

        // Starts at the root block, which covers the whole terrain; the recursion picks the blocks
        // to draw.
        drawTerrainBlock(node, 0.0f, 0.0f, 1.0f, 1.0f, 0, 1.0f, camPos, frust1, frust2, loc);
        gRDI->setVertexLayout(0);
    }
}

// ---------------------------------------------------------------------------
// Ray casts
// ---------------------------------------------------------------------------

bool TerrainNode::checkIntersection(const Vec3f& rayOrig, const Vec3f& rayDir, Vec3f& intsPos) const {
    // The segment from rayOrig to rayOrig + rayDir against the world box: a slab test, where an axis
    // the segment does not move along only asks whether the origin lies within the slab.
    float tmin = -std::numeric_limits<float>::infinity(), tmax = std::numeric_limits<float>::infinity();
    // Intersects the ranges of t in which the line is inside each slab. Tiny direction components
    // are handled apart to avoid dividing by nearly zero.
    for (unsigned k = 0; k < 3; ++k) {
        if (std::fabs(rayDir[k]) < 1e-12f) {
            if (rayOrig[k] < _worldBox.min[k] || rayOrig[k] > _worldBox.max[k]) return false;
            continue;
        }
        float t1 = (_worldBox.min[k] - rayOrig[k]) / rayDir[k];
        float t2 = (_worldBox.max[k] - rayOrig[k]) / rayDir[k];
        if (t1 > t2) std::swap(t1, t2);
        tmin = std::max(tmin, t1);
        tmax = std::min(tmax, t2);
    }
    // The negated form also rejects NaN. A negative tmax means that the box lies behind the
    // origin.
    if (!(tmax >= tmin) || tmax < 0.0f) return false;
    // The slab test treats rayDir as an endless ray, so the segment's own bounds are compared as
    // well. The comparisons are strict: a segment that only touches a face of the box misses.
    for (unsigned k = 0; k < 3; ++k) {
        const float end = rayOrig[k] + rayDir[k];
        const float segMin = std::min(rayOrig[k], end), segMax = std::max(rayOrig[k], end);
        if (!(segMin < _worldBox.max[k] && segMax > _worldBox.min[k])) return false;
    }

    // Node space: the terrain covers 0..1 in x and z.
    const Matrix4f inv = _worldTransform.inverted();
    const Vec3f o = inv * rayOrig;
    // Subtracting the two transformed points cancels the translation and leaves a plain direction.
    // Its length is kept, so t = 0..1 still spans the segment.
    const Vec3f v = inv * (rayOrig + rayDir) - o;

    // Clips the segment to the terrain's square in x and z. From o.x = -0.5 with v.x = 2, t0
    // becomes 0.25 and t1 0.75. Height is left out on purpose of the square, as the walk below
    // compares it.
    float t0 = 0.0f, t1 = 1.0f;
    for (unsigned k : {0u, 2u}) {
        if (std::fabs(v[k]) < 1e-12f) {
            if (o[k] < 0.0f || o[k] > 1.0f) return false;
            continue;
        }
        float a = (0.0f - o[k]) / v[k], b = (1.0f - o[k]) / v[k];
        if (a > b) std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
    }
    if (!(t0 <= t1)) return false;

    // Clamping removes the rounding error of the clip, which could put the ends slightly outside
    // 0..1.
    const float sx = clamp01(o.x + t0 * v.x), sz = clamp01(o.z + t0 * v.z);
    const float ex = clamp01(o.x + t1 * v.x), ez = clamp01(o.z + t1 * v.z);
    const float length = v.length();
    if (!(length > 0.0f) || !std::isfinite(length)) return false;
    const Vec3f d = v / length;

    const float s = float(_hmapSize);
    const int64_t last = int64_t(_hmapSize);
    int64_t x = toIndex(sx * s, last), z = toIndex(sz * s, last);
    // The walk takes m steps along the axis that covers more cells; minor is the number of cells
    // crossed on the other axis.
    const int64_t dxCells = int64_t((ex - sx) * s), dzCells = int64_t((ez - sz) * s);
    const int xStep = sign(dxCells), zStep = sign(dzCells);
    const bool majorX = std::llabs(dxCells) > std::llabs(dzCells);
    const int64_t m = majorX ? std::llabs(dxCells) : std::llabs(dzCells);
    const int64_t minor = majorX ? std::llabs(dzCells) : std::llabs(dxCells);
    float h0 = float(sample(x, z)) / 65535.0f;

    // Straight up or down, the walk would have no cells to cross and segmentHeight no usable
    // divisor, so the one sample under the segment decides.
    if (std::fabs(d.z) <= 0.000001f && std::fabs(d.x) <= 0.000001f) {
        // Vertical: a hit where the surface lies strictly between the segment's two ends.
        const float endY = o.y + v.y;
        if ((o.y > h0 && h0 > endY) || (o.y < h0 && h0 < endY)) {
            intsPos = _worldTransform * Vec3f(o.x, h0, o.z);
            return true;
        }
        return false;
    }

    const bool useZ = std::fabs(d.z) > 0.000001f;
    // Solves the segment's line for its height at a grid point, by z where z changes and otherwise
    // by x. The vertical case has returned already, so the chosen divisor is not close to zero.
    auto segmentHeight = [&](float px, float pz) {
        return useZ ? (d.z * o.y + d.y * (pz - o.z)) / d.z : (d.x * o.y + d.y * (px - o.x)) / d.x;
    };
    float y0 = segmentHeight(sx, sz);
    // An integer line walk in the manner of Bresenham: err drops by minor per step, and when it
    // falls below zero both axes move. With m = 8 and minor = 3 it goes 4, 1, 6, 3, 0, 5, 2, 7, 4,
    // so three of the eight steps are diagonal.
    int64_t err = m / 2;
    for (int64_t c = 0; c < m; ++c) {
        err -= minor;
        if (err >= 0) {
            if (majorX)
                x += xStep;
            else
                z += zStep;
        } else {
            err += m;
            x += xStep;
            z += zStep;
        }
        x = std::max<int64_t>(0, std::min(last, x));
        z = std::max<int64_t>(0, std::min(last, z));
        const Vec3f p(float(x) / s, 0.0f, float(z) / s);
        const float y = segmentHeight(p.x, p.z);
        const float h = float(sample(x, z)) / 65535.0f;
        // Compares the segment's side of the surface before and after the step. The first half
        // covers a level or falling segment passing from on or above to on or below, the second a
        // level or rising one the other way. The hit takes the cell's x and z, so it is only as
        // fine as the sample grid.
        if ((y0 >= y && y0 >= h0 && y <= h) || (y0 <= y && y0 <= h0 && y >= h)) {
            intsPos = _worldTransform * Vec3f(p.x, y, p.z);
            return true;
        }
        y0 = y;
        h0 = h;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Geometry export
// ---------------------------------------------------------------------------

int TerrainNode::calculateGeometryBlockCount(float tolerance, float x0, float z0, float x1, float z1, uint32_t depth,
                                             float scale) const {
    // The split test must stay the exact opposite of the one in createGeometryVertices, since the
    // export buffers are sized by this count. Unlike drawing, no distance is involved: the
    // tolerance is compared with the error in node units.
    const BlockInfo& block = _blockTree[blockIndex(depth, x0, z0)];
    if (block.geoError < tolerance || depth >= _maxLevel) return 1;
    const float xm = (x0 + x1) * 0.5f, zm = (z0 + z1) * 0.5f, half = scale * 0.5f;
    return calculateGeometryBlockCount(tolerance, x0, z0, xm, zm, depth + 1, half) +
           calculateGeometryBlockCount(tolerance, xm, z0, x1, zm, depth + 1, half) +
           calculateGeometryBlockCount(tolerance, x0, zm, xm, z1, depth + 1, half) +
           calculateGeometryBlockCount(tolerance, xm, zm, x1, z1, depth + 1, half);
}

void TerrainNode::createGeometryVertices(float tolerance, float x0, float z0, float x1, float z1, uint32_t depth,
                                         float scale, float*& vertexCursor, uint32_t*& indexCursor,
                                         uint32_t& vertexBase) const {
    // The two cursors and vertexBase are passed by reference and move on through the whole
    // recursion, so blocks are written back to back without bounds checks. The caller's buffers
    // must match calculateGeometryBlockCount for the same tolerance.
    const BlockInfo& block = _blockTree[blockIndex(depth, x0, z0)];
    if (!(block.geoError < tolerance) && depth < _maxLevel) {
        const float xm = (x0 + x1) * 0.5f, zm = (z0 + z1) * 0.5f, half = scale * 0.5f;
        createGeometryVertices(tolerance, x0, z0, xm, zm, depth + 1, half, vertexCursor, indexCursor, vertexBase);
        createGeometryVertices(tolerance, xm, z0, x1, zm, depth + 1, half, vertexCursor, indexCursor, vertexBase);
        createGeometryVertices(tolerance, x0, zm, xm, z1, depth + 1, half, vertexCursor, indexCursor, vertexBase);
        createGeometryVertices(tolerance, xm, zm, x1, z1, depth + 1, half, vertexCursor, indexCursor, vertexBase);
        return;
    }
    const uint32_t side = _blockSize + 2;
    const float s = float(_hmapSize);
    for (uint32_t i = 0; i < side; ++i) {
        const float z = z0 + gridCoord(i) * scale;
        for (uint32_t j = 0; j < side; ++j) {
            const float x = x0 + gridCoord(j) * scale;
            float h = float(sample(toIndex(x * s + 0.5f, _hmapSize), toIndex(z * s + 0.5f, _hmapSize))) / 65535.0f;
            if (i == 0 || j == 0 || i == side - 1 || j == side - 1) {
                // The skirt drops by its plain depth here, because an exported mesh has no camera
                // distance to scale it with.
                h -= _skirtHeight;
                if (h <= 0.0f) h = 0.0f;
            }
            *vertexCursor++ = x;
            *vertexCursor++ = h;
            *vertexCursor++ = z;
        }
    }
    for (uint32_t r = 0; r + 1 < side; ++r) {
        for (uint32_t q = 0; q + 1 < side; ++q) {
            // Two triangles per cell, sharing the edge from a to b + 1. With side 19, base 0, r =
            // 1 and q = 2, a = 21 and b = 40 give 21, 40, 41 and 21, 41, 22.
            const uint32_t a = vertexBase + r * side + q, b = a + side;
            *indexCursor++ = a;
            *indexCursor++ = b;
            *indexCursor++ = b + 1;
            *indexCursor++ = a;
            *indexCursor++ = b + 1;
            *indexCursor++ = a + 1;
        }
    }
    // Moves the index base past this block's vertices, 361 for block size 17. Blocks do not share
    // vertices, hence their skirts.
    vertexBase += side * side;
}

ResHandle TerrainNode::createGeometryResource(const std::string& name, float tolerance) {
    // 0 stands for failure on each early return here.
    if (name.empty() || Modules::_resourceManager == nullptr) return 0;
    ResourceManager& rm = Modules::resMan();
    if (rm.findResource(ResourceTypes::Geometry, name) != nullptr) {
        Modules::log().writeDebugInfo("Resource name specified in h3dextCreateTerrainGeoRes already exists");
        return 0;
    }

    const uint64_t blocks = uint64_t(calculateGeometryBlockCount(tolerance, 0.0f, 0.0f, 1.0f, 1.0f, 0, 1.0f));
    const uint64_t side = _blockSize + 2;
    const uint64_t vertices = blocks * side * side;
    const uint64_t indices = blocks * 6 * uint64_t(_blockSize + 1) * (_blockSize + 1);
    // 36 is the nine 4-byte fields written below. One block of size 17 takes 36 + 12 * 361 + 4 *
    // 1944 = 12144 bytes. All sums are 64-bit, and the limit is checked before anything is
    // allocated.
    const uint64_t bytes = 36 + 12 * vertices + 4 * indices;
    if (bytes > maxExportBytes) {
        Modules::log().writeError("Terrain export '%s' of %llu bytes refused: more than %llu", name.c_str(),
                                  static_cast<unsigned long long>(bytes),
                                  static_cast<unsigned long long>(maxExportBytes));
        return 0;
    }

    std::vector<float> positions(size_t(vertices) * 3);
    std::vector<uint32_t> triangles(static_cast<size_t>(indices));
    float* vertexCursor = positions.data();
    uint32_t* indexCursor = triangles.data();
    uint32_t vertexBase = 0;
    createGeometryVertices(tolerance, 0.0f, 0.0f, 1.0f, 1.0f, 0, 1.0f, vertexCursor, indexCursor, vertexBase);

    std::vector<char> image(static_cast<size_t>(bytes));
    char* out = image.data();
    // Copies without a bounds check, so a field added to or taken from the sequence below must be
    // matched in the constant of the size formula above.
    auto put = [&out](const void* data, size_t size) {
        std::memcpy(out, data, size);
        out += size;
    };
    auto putInt = [&put](int32_t v) { put(&v, 4); };
    put("H3DG", 4);
    putInt(5);  // version
    putInt(0);  // joints
    putInt(1);  // vertex streams
    putInt(int32_t(vertices));
    putInt(0);   // stream id: positions
    putInt(12);  // element size
    put(positions.data(), positions.size() * sizeof(float));
    putInt(int32_t(indices));
    put(triangles.data(), triangles.size() * sizeof(uint32_t));
    putInt(0);  // morph targets
    // Assigning empty vectors gives their memory back before the load, which clear() would not do;
    // otherwise the mesh would be held twice.
    positions = std::vector<float>();
    triangles = std::vector<uint32_t>();

    const ResHandle handle = rm.addResource(ResourceTypes::Geometry, name, 0, true);
    Resource* res = rm.resolveResHandle(handle);
    if (res == nullptr) return 0;
    // The image is a local buffer that lives until this method returns, so it stays valid
    // throughout the call.
    res->load(image.data(), int(bytes));
    return handle;
}

}  // namespace Heron3DTerrain

// ---------------------------------------------------------------------------
// C functions
// ---------------------------------------------------------------------------

using namespace Heron3D;

H3DNode h3dextAddTerrainNode(H3DNode parent, const char* name, H3DRes heightMapRes, H3DRes materialRes) {
    // Terrain is accepted only directly under the root. ExtTerrain::handleContextReset relies on
    // this, as it looks for terrain nodes among the top-level nodes alone.
    if (parent != H3DRootNode || Modules::_sceneManager == nullptr) return 0;
    Resource* texture = api::resolveRes(heightMapRes);
    Resource* material = api::resolveRes(materialRes);
    // Checks only that the texture is 2D. One with another format or an unsuitable size still
    // gives a node, with the flat map that the constructor falls back to.
    if (texture == nullptr || texture->getType() != ResourceTypes::Texture ||
        static_cast<TextureResource*>(texture)->getTexType() != TextureTypes::Tex2D)
        return 0;
    if (material == nullptr || material->getType() != ResourceTypes::Material) return 0;
    Modules::log().writeInfo("Adding Terrain node '%s'", name != nullptr ? name : "");
    Heron3DTerrain::TerrainNode* node = new Heron3DTerrain::TerrainNode(static_cast<TextureResource*>(texture),
                                                                        static_cast<MaterialResource*>(material));
    return Modules::sceneMan().addNode(node, nullptr);
}

H3DRes h3dextCreateTerrainGeoRes(H3DNode terrainNode, const char* resName, float meshQuality) {
    SceneNode* node = api::resolveNode(terrainNode);
    // The type test guards the static_cast below. The tolerance is the reciprocal of the quality:
    // 100 allows an error of 0.01 in node units, and a higher quality splits more blocks.
    if (node == nullptr || node->getType() != SceneNodeTypes::Terrain) return 0;
    // Quality 0: every block is taken whole.
    const float tolerance = meshQuality == 0.0f ? std::numeric_limits<float>::infinity() : 1.0f / meshQuality;
    return static_cast<Heron3DTerrain::TerrainNode*>(node)->createGeometryResource(resName != nullptr ? resName : "",
                                                                                   tolerance);
}
