// The terrain extension: square height-map terrains as scene nodes (type 100), drawn as a quadtree of
// equal blocks whose level of detail follows a precomputed error and the camera distance, with skirts
// against cracks between levels; ray casts against the height map and export as geometry.
#pragma once

#include "renderer/ModulesExtensions.h"
#include "renderer/frame/Renderer.h"
#include "renderer/resources/MaterialResource.h"
#include "renderer/resources/Resource.h"
#include "renderer/resources/TextureResource.h"
#include "renderer/scene/SceneNode.h"
#include "renderer/shader/ShaderCombination.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Heron3DTerrain {

extern const char* vsTerrainDebugView;
extern const char* fsTerrainDebugView;

class ExtTerrain : public Heron3D::IExtension {
public:
    const char* getName() override { return "Terrain"; }
    bool init() override;
    void release() override;
    // Every terrain node's buffers and the debug-view shader are made anew (the device has forgotten
    // their GL names).
    void handleContextReset() override;
};

// One quadtree block: its height range and its error (the largest distance of a height sample inside
// it from the block's coarse surface), in node-space height units.
struct BlockInfo {
    float minHeight = 0.0f;
    float maxHeight = 0.0f;
    float geoError = 0.0f;
};

class TerrainNode : public Heron3D::SceneNode {
public:
    // Block sizes whose mesh (with its skirt ring) needs more vertices than 16-bit indices reach are refused.
    static const uint32_t MaxBlockVertices = 65536;
    // Geometry exports above this many bytes are refused (256 MiB unless changed).
    static uint64_t maxExportBytes;

    TerrainNode(Heron3D::TextureResource* heightMap, Heron3D::MaterialResource* material);
    ~TerrainNode() override;

    int getParamI(int param) override;
    void setParamI(int param, int value) override;
    float getParamF(int param, int compIdx) override;
    void setParamF(int param, int compIdx, float value) override;
    bool canAttach(Heron3D::SceneNode& parent) override { return false; }
    bool checkIntersection(const Heron3D::Vec3f& rayOrig, const Heron3D::Vec3f& rayDir,
                           Heron3D::Vec3f& intsPos) const override;
    void onDetach() override;
    void onUpdateTransform() override;
    void onAttach(Heron3D::SceneNode* parentNode) override;

    // The node-space height at (x, z) in 0..1, from the nearest sample (halves to even).
    float getHeight(float x, float z) const;
    // Reads a usable texture into the height map (true); anything else leaves the flat 33 x 33 map.
    bool updateHeightData(Heron3D::TextureResource* heightMap);
    void calcMaxLevel();
    uint32_t getVertexCount() const { return (_blockSize + 2) * (_blockSize + 2); }
    uint32_t getIndexCount() const { return (_blockSize + 1) * (2 * _blockSize + 5); }
    // The block mesh: (n + 2)^2 positions (x, 0, z), 3 floats each, and its 16-bit triangle strip.
    std::vector<float> createVertices() const;
    std::vector<uint16_t> createIndices() const;
    void recreateVertexBuffer();
    void createBlockTree();
    void buildBlockInfo(BlockInfo& block, float x0, float z0, float x1, float z1);

    int calculateGeometryBlockCount(float tolerance, float x0, float z0, float x1, float z1, uint32_t depth,
                                    float scale) const;
    void createGeometryVertices(float tolerance, float x0, float z0, float x1, float z1, uint32_t depth, float scale,
                                float*& vertexCursor, uint32_t*& indexCursor, uint32_t& vertexBase) const;
    // 0 for an empty or used name and for an export above maxExportBytes.
    Heron3D::ResHandle createGeometryResource(const std::string& name, float tolerance);

    static void drawTerrainBlock(TerrainNode* node, float x0, float z0, float x1, float z1, uint32_t depth, float scale,
                                 const Heron3D::Vec3f& camPos, const Heron3D::Frustum* frust1,
                                 const Heron3D::Frustum* frust2, int uniLoc);
    static void renderFunc(uint32_t firstItem, uint32_t lastItem, const std::string& shaderContext,
                           const std::string& theClass, bool debugView, const Heron3D::Frustum* frust1,
                           const Heron3D::Frustum* frust2, Heron3D::RenderingOrder::List order);

    // The record of the block at depth `level` whose corner is (x0, z0).
    const BlockInfo& getBlock(uint32_t level, float x0, float z0) const {
        return _blockTree[blockIndex(level, x0, z0)];
    }
    size_t getBlockCount() const { return _blockTree.size(); }
    uint32_t getHeightMapSize() const { return _hmapSize; }
    uint32_t getMaxLevel() const { return _maxLevel; }
    uint32_t getBlockSize() const { return _blockSize; }
    float getLodThreshold() const { return _lodThreshold; }
    uint16_t sample(int64_t x, int64_t z) const;
    uint32_t getVertexBuffer() const { return _vertexBuffer; }
    uint32_t getIndexBuffer() const { return _indexBuffer; }
    Heron3D::MaterialResource* getMaterial() const { return _materialRes; }
    const Heron3D::BoundingBox& getWorldBox() const { return _worldBox; }

    static uint32_t vlTerrain;
    static Heron3D::ShaderCombination debugViewShader;

private:
    static size_t blockIndex(uint32_t level, float x0, float z0);
    // The grid coordinate of block-mesh index k (0..n+1): the outer ring repeats the edge.
    float gridCoord(uint32_t k) const;
    void rebuild();

    Heron3D::SmartResPtr<Heron3D::MaterialResource> _materialRes;
    uint32_t _blockSize = 17;
    float _skirtHeight = 0.1f;
    float _lodThreshold = 0.02f;
    uint32_t _hmapSize = 32;
    std::vector<uint16_t> _heightData;  // (S + 1)^2, rows along z
    uint32_t _maxLevel = 0;
    std::vector<float> _heightArray;  // the heights of the block being drawn
    uint32_t _vertexBuffer = 0;
    uint32_t _indexBuffer = 0;
    Heron3D::BoundingBox _localBox;
    Heron3D::BoundingBox _worldBox;
    uint32_t _visibilitySlot = 0;
    std::vector<BlockInfo> _blockTree;
};

}  // namespace Heron3DTerrain
