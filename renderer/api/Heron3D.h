// The renderer's public interface: a flat set of C-linkage functions. Resources and scene nodes cross
// it as integer handles (0 = none, node 1 = the root), strings as const char*. A bad handle or
// argument never throws: it stores an error text ("Invalid resource handle in h3d...", "Invalid node
// handle in h3d..."), raises the flag that h3dGetError reads and clears, and returns the function's
// error value. Everything runs on the GL thread; h3dInit comes first.
#pragma once

typedef int H3DRes;
typedef int H3DNode;

const H3DNode H3DRootNode = 1;

// Engine options (h3dGetOption, h3dSetOption).
struct H3DOptions {
    enum List {
        MaxLogLevel = 1,         // 0 to 4: highest log level stored
        MaxNumMessages = 2,      // log queue bound
        TrilinearFiltering = 3,  // 0 or 1
        MaxAnisotropy = 4,       // 1 to 16
        SRGBLinearization = 5,
        LoadTextures = 6,
        FastAnimation = 7,
        ShadowMapSize = 8,  // 128, 256, 512, 1024 or 2048
        SampleCount = 9,    // render-target multisampling
        WireframeMode = 10,
        DebugViewMode = 11,
        DumpFailedShaders = 12,
        GatherTimeStats = 13,
        SkipMipLevels = 14,
        NoShadowCompare = 15,  // 1: shaders compare shadow depths themselves
    };
};

// Statistics (h3dGetStat); times in milliseconds.
struct H3DStats {
    enum List {
        TriCount = 100,
        BatchCount = 101,
        LightPassCount = 102,
        FrameTime = 103,
        AnimationTime = 104,
        GeoUpdateTime = 105,
        ForwardLightsGPUTime = 106,
        DeferredLightsGPUTime = 107,
        ShadowsGPUTime = 108,
        TextureVMem = 109,
        GeometryVMem = 110,
        SceneCollectTime = 111,
    };
};

// Device capabilities (h3dGetCaps): 1 or 0, except the colour-buffer count.
struct H3DDeviceCaps {
    enum List {
        DXTSupported = 1,
        PVRTCSupported = 2,
        ETC1Supported = 3,
        FloatTexSupported = 4,
        DepthTexSupported = 5,
        ShadowCompareSupported = 6,
        Tex3DSupported = 7,
        NPOTSupported = 8,
        RTMultisampleSupported = 9,
        MaxColorBuffers = 10,
        OcclusionQuerySupported = 11,
        TimerQuerySupported = 12,
    };
};

struct H3DResTypes {
    enum List {
        Undefined = 0,
        Model = 1,
        Geometry = 2,
        Animation = 3,
        Material = 4,
        Code = 5,
        Shader = 6,
        Texture = 7,
        Pipeline = 8,
        ParticleEffect = 101,
    };
};

struct H3DResFlags {
    enum Flags {
        NoQuery = 1,
        NoTexMipmaps = 4,
        TexCubemap = 8,
        TexRenderable = 32,
        TexSRGB = 64,
        TexSurvivesReset = 128,
        TexMipTextures = 256,
        TexDepthBuffer = 512,
    };
};

struct H3DFormats {
    enum List {
        Unknown = 0,
        TEX_RGBA8 = 1,
        TEX_DXT1 = 2,
        TEX_DXT3 = 3,
        TEX_DXT5 = 4,
        TEX_RGBA16F = 5,
        TEX_RGBA32F = 6,
        TEX_DEPTH = 7,
        TEX_PVRTCI_2BPP = 8,
        TEX_PVRTCI_A2BPP = 9,
        TEX_PVRTCI_4BPP = 10,
        TEX_PVRTCI_A4BPP = 11,
        TEX_ETC1 = 12,
    };
};

// Resource elements and parameters (h3dGetResParam..., h3dSetResParam..., h3dMapResStream).
struct H3DModelRes {
    enum List { ModelElem = 100, ModelGeoResI = 101 };  // the root template's geometry
};

struct H3DGeoRes {
    enum List {
        GeometryElem = 200,
        GeoIndexCountI = 201,
        GeoVertexCountI = 202,
        GeoIndices16I = 203,
        GeoIndexStream = 204,
        GeoVertPosStream = 205,
        GeoVertTanStream = 206,
        GeoVertStaticStream = 207,
    };
};

struct H3DAnimRes {
    enum List { EntityElem = 300, EntFrameCountI = 301 };
};

struct H3DMatRes {
    enum List {
        MaterialElem = 400,
        SamplerElem = 401,
        UniformElem = 402,
        MatLinkI = 403,
        MatShaderI = 404,
        SampNameStr = 405,
        SampTexResI = 406,
        UnifNameStr = 407,
        UnifValueF4 = 408,
    };
};

struct H3DShaderRes {
    enum List {
        SamplerElem = 600,
        UniformElem = 601,
        SampNameStr = 602,
        SampDefTexResI = 603,
        UnifNameStr = 604,
        UnifSizeI = 605,
        UnifDefValueF4 = 606,
    };
};

struct H3DTexRes {
    enum List {
        TextureElem = 700,
        ImageElem = 701,
        TexFormatI = 702,
        TexSliceCountI = 703,
        TexGpuMemI = 704,
        ImgWidthI = 705,
        ImgHeightI = 706,
        ImgPixelStream = 707,
    };
};

struct H3DPipeRes {
    enum List { StageElem = 900, StageNameStr = 901, StageActivationI = 902 };
};

struct H3DNodeTypes {
    enum List { Undefined = 0, Model = 1, Mesh = 2, Joint = 3, Light = 4, Camera = 5, Terrain = 100, Pyro = 101 };
};

struct H3DNodeFlags {
    enum List { NoDraw = 1, NoCastShadow = 2, NoRayQuery = 4, NoLightPass = 8, Unbounded = 16 };
};

// Parameters every node has.
struct H3DNodeParams {
    enum List { NameStr = 1, ClassStr = 2 };
};

struct H3DModel {
    enum List {
        GeoResI = 200,
        SWSkinningI = 201,
        LodDist1F = 202,
        LodDist2F = 203,
        LodDist3F = 204,
        LodDist4F = 205,
        MatResI = 206,
    };
};

struct H3DModelUpdateFlags {
    enum Flags { Animation = 1, Geometry = 2 };
};

struct H3DMesh {
    enum List {
        MatResI = 300,
        BatchStartI = 301,
        BatchCountI = 302,
        VertRStartI = 303,
        VertREndI = 304,
        LodLevelI = 305
    };
};

struct H3DJoint {
    enum List { JointIndexI = 400 };
};

struct H3DLight {
    enum List {
        MatResI = 500,
        RadiusF = 501,
        DecalRadiusF3 = 502,  // components 0 to 2
        FovF = 503,           // degrees; 0 or 180 and above: a point or directional light
        ColorF3 = 504,
        ColorMultiplierF = 505,
        ShadowMapCountI = 506,  // 0 to 4
        ShadowSplitLambdaF = 507,
        ShadowMapBiasF = 508,
        LightingContextStr = 509,
        ShadowContextStr = 510,
        FixedShadowBoxI = 511,
        DecalI = 512,
    };
};

struct H3DCamera {
    enum List {
        PipeResI = 600,
        OutTexResI = 601,
        LeftPlaneF = 602,
        RightPlaneF = 603,
        BottomPlaneF = 604,
        TopPlaneF = 605,
        NearPlaneF = 606,
        FarPlaneF = 607,
        ViewportXI = 608,
        ViewportYI = 609,
        ViewportWidthI = 610,
        ViewportHeightI = 611,
        OrthoI = 612,
        PlaneOffsetsF = 614,  // components 0 to 5: left, right, bottom, top, near, far
    };
};

extern "C" {

// --- Engine ---
const char* h3dGetVersionString();
bool h3dCheckExtension(const char* extensionName);
// The error flag; reading clears it.
bool h3dGetError();
// The first call builds the renderer on the current GL context and returns whether that worked;
// later calls re-apply the device's initial GL states and give the first call's result again.
bool h3dInit(void* device);
void h3dRelease();
void h3dRender(H3DNode cameraNode);
void h3dFinalizeFrame();
// After the GL context was lost and made anew: the renderer's GPU objects are rebuilt; then call
// h3dReuploadResource on every resource (and load again those for which it returns false).
void h3dHandleContextReset();
// The oldest log message (level 1 error to 4 debug, time in seconds); "" when the log is empty.
const char* h3dGetMessage(int* level, float* time);
float h3dGetOption(int param);
bool h3dSetOption(int param, float value);
float h3dGetStat(int param, bool reset);
int h3dGetCaps(int param);
// Quads for the pipeline's "DrawOverlays": vertexCount vertices of (x, y, u, v), x from 0 to the
// viewport's aspect ratio, y from 0 at the top to 1 at the bottom.
void h3dShowOverlays(const float* verts, int vertCount, float colR, float colG, float colB, float colA,
                     H3DRes materialRes, int flags);
void h3dClearOverlays();

// --- Resources ---
int h3dGetResType(H3DRes res);
const char* h3dGetResName(H3DRes res);
H3DRes h3dGetNextResource(int type, H3DRes start);
H3DRes h3dFindResource(int type, const char* name);
H3DRes h3dAddResource(int type, const char* name, int flags);
void h3dAddResourceRef(H3DRes res);
H3DRes h3dCloneResource(H3DRes sourceRes, const char* name);
int h3dRemoveResource(H3DRes res);
bool h3dIsResLoaded(H3DRes res);
bool h3dLoadResource(H3DRes res, const char* data, int size);
void h3dUnloadResource(H3DRes res);
bool h3dReuploadResource(H3DRes res);
int h3dGetResElemCount(H3DRes res, int elem);
int h3dFindResElem(H3DRes res, int elem, int param, const char* value);
int h3dGetResParamI(H3DRes res, int elem, int elemIdx, int param);
void h3dSetResParamI(H3DRes res, int elem, int elemIdx, int param, int value);
float h3dGetResParamF(H3DRes res, int elem, int elemIdx, int param, int compIdx);
void h3dSetResParamF(H3DRes res, int elem, int elemIdx, int param, int compIdx, float value);
const char* h3dGetResParamStr(H3DRes res, int elem, int elemIdx, int param);
void h3dSetResParamStr(H3DRes res, int elem, int elemIdx, int param, const char* value);
void* h3dMapResStream(H3DRes res, int elem, int elemIdx, int stream, bool read, bool write);
void h3dUnmapResStream(H3DRes res);
H3DRes h3dQueryUnloadedResource(int index);
void h3dReleaseUnusedResources(int type);

// --- Resource kinds ---
H3DRes h3dCreateTexture(const char* name, int width, int height, int fmt, int flags);
void h3dSetShaderPreambles(const char* vertPreamble, const char* fragPreamble, const char* ctxPreamble);
void h3dSetShaderIncludeCode(H3DRes codeRes);
bool h3dShaderPreLoadCombination(H3DRes shaderRes, int flagMask);
bool h3dSetMaterialUniform(H3DRes materialRes, const char* name, float a, float b, float c, float d, bool add);
bool h3dSetMaterialSampler(H3DRes materialRes, const char* name, H3DRes textureRes, int minLOD, bool add);
bool h3dSetMaterialShaderFlag(H3DRes materialRes, const char* flagName, bool on);
void h3dResizePipelineBuffers(H3DRes pipeRes, int width, int height);
bool h3dGetTextureRenderTargetData(H3DRes texRes, int bufIndex, int* width, int* height, int* compCount,
                                   void* dataBuffer, int bufferSize);
// Pipeline 0 reads the window.
bool h3dGetRenderTargetData(H3DRes pipelineRes, const char* targetName, int bufIndex, int* width, int* height,
                            int* compCount, void* dataBuffer, int bufferSize);

// --- Nodes ---
int h3dGetNodeType(H3DNode node);
H3DNode h3dGetNodeParent(H3DNode node);
H3DNode h3dGetNodeChild(H3DNode node, int index);
// The mesh nodes among the children of `node` (depth first, pre-order with `recursive`), as a walk
// with h3dGetNodeChild and h3dGetNodeType finds them: the first `room` into `out`, and their count;
// -1, with nothing set, when such a walk would meet a handle that names no node (or `node` is none).
int h3dGetSubMeshes(H3DNode node, bool recursive, H3DNode* out, int room);
H3DNode h3dAddModel(H3DNode parent, H3DRes modelRes);
void h3dRemoveNode(H3DNode node);
// Room for `count` nodes in the scene's tables (handles, renderables), so that a scene of up to that
// many nodes grows none of them.
void h3dReserveNodes(int count);
// Keeps a root-level model node made by h3dAddModel from `modelRes` for h3dReuseModelNode: the node and
// its meshes and joints are put back to what h3dAddModel makes (transforms, flags, classes, materials,
// animation stages) and leave the scene as h3dRemoveNode takes them (handles freed, neither drawn
// nor hit), but are not destroyed. Returns the key (from 1); 0, with the node left as it was, when it
// cannot be put back: not a root-level model, an unloaded model resource, a geometry other than the
// model's own or copied for software skinning or morph targets, meshes or joints added or removed.
int h3dKeepModelNode(H3DNode node, H3DRes modelRes);
// Puts a kept node back at the root level, with handles taken as h3dAddModel takes them for a new
// node; its handle (0 for a key that holds no node).
H3DNode h3dReuseModelNode(int key);
// Destroys a kept node.
void h3dDiscardModelNode(int key);
// Takes a root-level node out of the scene as it is, with its handles and everything below it
// (neither drawn, updated nor hit while parked), for h3dUnparkNode to put back; removing a parked
// node removes it as always. False for a node not at the root level or parked already.
bool h3dParkNode(H3DNode node);
// Puts a parked node back at the root level (its handles stay what they were); false for a node
// that is not parked.
bool h3dUnparkNode(H3DNode node);
bool h3dCheckNodeTransFlag(H3DNode node, bool reset);
void h3dGetNodeTransform(H3DNode node, float* tx, float* ty, float* tz, float* rx, float* ry, float* rz, float* sx,
                         float* sy, float* sz);
void h3dSetNodeTransform(H3DNode node, float tx, float ty, float tz, float rx, float ry, float rz, float sx, float sy,
                         float sz);
void h3dGetNodeTransMats(H3DNode node, const float** relMat, const float** absMat);
void h3dSetNodeTransMat(H3DNode node, const float* mat4x4);
int h3dGetNodeParamI(H3DNode node, int param);
void h3dSetNodeParamI(H3DNode node, int param, int value);
float h3dGetNodeParamF(H3DNode node, int param, int compIdx);
void h3dSetNodeParamF(H3DNode node, int param, int compIdx, float value);
const char* h3dGetNodeParamStr(H3DNode node, int param);
void h3dSetNodeParamStr(H3DNode node, int param, const char* value);
int h3dGetNodeFlags(H3DNode node);
void h3dSetNodeFlags(H3DNode node, int flags, bool recursive);
void h3dGetNodeAABB(H3DNode node, float* minX, float* minY, float* minZ, float* maxX, float* maxY, float* maxZ);
int h3dCastRay(float ox, float oy, float oz, float dx, float dy, float dz, int numNearest);
bool h3dGetCastRayResult(int index, H3DNode* node, float* distance, float* intersection);
int h3dFrustumTest(int a, int b, int c);
int h3dGetFrustumTestResult();
int h3dCheckNodeVisibility(H3DNode node, H3DNode cameraNode, bool checkOcclusion);

// --- Node kinds ---
H3DNode h3dAddModelNode(H3DNode parent, const char* name, H3DRes geometryRes);
void h3dSetupModelAnimStage(H3DNode modelNode, int stage, H3DRes animationRes, int layer, const char* startNode,
                            bool additive);
void h3dSetModelAnimParams(H3DNode modelNode, int stage, float time, float weight);
bool h3dSetModelMorpher(H3DNode modelNode, const char* target, float weight);
void h3dUpdateModel(H3DNode modelNode, int flags);
H3DNode h3dAddMeshNode(H3DNode parent, const char* name, H3DRes materialRes, int primType, int batchStart,
                       int batchCount, int vertRStart, int vertREnd);
H3DNode h3dAddJointNode(H3DNode parent, const char* name, int jointIndex);
H3DNode h3dAddLightNode(H3DNode parent, const char* name, H3DRes materialRes, const char* lightingContext,
                        const char* shadowContext);
H3DNode h3dAddCameraNode(H3DNode parent, const char* name, H3DRes pipelineRes);
void h3dSetupCameraView(H3DNode cameraNode, float fov, float aspect, float nearDist, float farDist);
void h3dGetCameraProjMat(H3DNode cameraNode, float* projMat);

}  // extern "C"
