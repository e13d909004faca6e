// The renderer's own tables of resource types, node types, flags, options, statistics and
// element and parameter numbers are the numbers of the flat API: the C functions pass a caller's
// int straight through to them. Each table is tied here, member by member, to the API's, so a
// number changed on one side only stops the build.
#include "renderer/api/Heron3D.h"

#include "renderer/ModulesConfig.h"
#include "renderer/ModulesStats.h"
#include "renderer/device/RenderDevice.h"
#include "renderer/resources/AnimationResource.h"
#include "renderer/resources/GeometryResource.h"
#include "renderer/resources/MaterialResource.h"
#include "renderer/resources/ModelResource.h"
#include "renderer/resources/PipelineResource.h"
#include "renderer/resources/Resource.h"
#include "renderer/resources/ShaderResource.h"
#include "renderer/resources/TextureResource.h"
#include "renderer/scene/CameraNode.h"
#include "renderer/scene/LightNode.h"
#include "renderer/scene/MeshNode.h"
#include "renderer/scene/ModelNode.h"
#include "renderer/scene/SceneNode.h"

namespace {

// `ours` and `api` are enumerators; their numbers must be one.
#define H3D_SAME_NUMBER(ours, api) \
    static_assert(static_cast<long>(ours) == static_cast<long>(api), #ours " differs from " #api)

using namespace Heron3D;

// Resource types and flags.
H3D_SAME_NUMBER(ResourceTypes::Undefined, H3DResTypes::Undefined);
// The macro compares the two enumerators as long at compile time, so their enum types may differ
// and nothing runs in the program. Were Model 1 here and 2 in the API, the build would stop with
// the text "ResourceTypes::Model differs from H3DResTypes::Model".
H3D_SAME_NUMBER(ResourceTypes::Model, H3DResTypes::Model);
H3D_SAME_NUMBER(ResourceTypes::Geometry, H3DResTypes::Geometry);
H3D_SAME_NUMBER(ResourceTypes::Animation, H3DResTypes::Animation);
H3D_SAME_NUMBER(ResourceTypes::Material, H3DResTypes::Material);
H3D_SAME_NUMBER(ResourceTypes::Code, H3DResTypes::Code);
H3D_SAME_NUMBER(ResourceTypes::Shader, H3DResTypes::Shader);
H3D_SAME_NUMBER(ResourceTypes::Texture, H3DResTypes::Texture);
H3D_SAME_NUMBER(ResourceTypes::Pipeline, H3DResTypes::Pipeline);
// An assertion covers only the pair it names. A type added to both tables needs its own line here,
// while a type renamed or removed on either side stops the build by itself, because the name in
// its line no longer resolves.
H3D_SAME_NUMBER(ResourceTypes::ParticleEffect, H3DResTypes::ParticleEffect);

// The API has one flag table where the renderer has two: NoQuery comes from ResourceFlags, the
// texture flags after it from TextureFlags. Since H3DResFlags holds both kinds, the number for a
// new flag must be chosen with both renderer tables in view.
H3D_SAME_NUMBER(ResourceFlags::NoQuery, H3DResFlags::NoQuery);
// Equality with the API is all that is tested. If NoTexMipmaps and NoQuery both had the number 2
// on both sides, each assertion would still hold, so keeping the flags distinct is up to the
// headers.
H3D_SAME_NUMBER(TextureFlags::NoTexMipmaps, H3DResFlags::NoTexMipmaps);
H3D_SAME_NUMBER(TextureFlags::TexCubemap, H3DResFlags::TexCubemap);
H3D_SAME_NUMBER(TextureFlags::TexRenderable, H3DResFlags::TexRenderable);
H3D_SAME_NUMBER(TextureFlags::TexSRGB, H3DResFlags::TexSRGB);
H3D_SAME_NUMBER(TextureFlags::TexSurvivesReset, H3DResFlags::TexSurvivesReset);
H3D_SAME_NUMBER(TextureFlags::TexMipTextures, H3DResFlags::TexMipTextures);
H3D_SAME_NUMBER(TextureFlags::TexDepthBuffer, H3DResFlags::TexDepthBuffer);

// Texture formats.
H3D_SAME_NUMBER(TextureFormats::Unknown, H3DFormats::Unknown);
// The API's names carry a TEX_ prefix, except for Unknown. The pairing is made by hand in these
// lines, and the compiler never compares the names, only the numbers behind them.
H3D_SAME_NUMBER(TextureFormats::RGBA8, H3DFormats::TEX_RGBA8);
H3D_SAME_NUMBER(TextureFormats::DXT1, H3DFormats::TEX_DXT1);
H3D_SAME_NUMBER(TextureFormats::DXT3, H3DFormats::TEX_DXT3);
H3D_SAME_NUMBER(TextureFormats::DXT5, H3DFormats::TEX_DXT5);
H3D_SAME_NUMBER(TextureFormats::RGBA16F, H3DFormats::TEX_RGBA16F);
H3D_SAME_NUMBER(TextureFormats::RGBA32F, H3DFormats::TEX_RGBA32F);
H3D_SAME_NUMBER(TextureFormats::DEPTH, H3DFormats::TEX_DEPTH);
H3D_SAME_NUMBER(TextureFormats::PVRTCI_2BPP, H3DFormats::TEX_PVRTCI_2BPP);
H3D_SAME_NUMBER(TextureFormats::PVRTCI_A2BPP, H3DFormats::TEX_PVRTCI_A2BPP);
H3D_SAME_NUMBER(TextureFormats::PVRTCI_4BPP, H3DFormats::TEX_PVRTCI_4BPP);
H3D_SAME_NUMBER(TextureFormats::PVRTCI_A4BPP, H3DFormats::TEX_PVRTCI_A4BPP);
H3D_SAME_NUMBER(TextureFormats::ETC1, H3DFormats::TEX_ETC1);

// Engine options and statistics.
H3D_SAME_NUMBER(EngineOptions::MaxLogLevel, H3DOptions::MaxLogLevel);
// Where a table leaves its values implicit, an option inserted in the middle moves each later one
// up by one: with a new option after number 4, the old 5 becomes 6. The assertions then fail for
// the whole tail, and the cause lies just before the first failing pair.
H3D_SAME_NUMBER(EngineOptions::MaxNumMessages, H3DOptions::MaxNumMessages);
H3D_SAME_NUMBER(EngineOptions::TrilinearFiltering, H3DOptions::TrilinearFiltering);
H3D_SAME_NUMBER(EngineOptions::MaxAnisotropy, H3DOptions::MaxAnisotropy);
H3D_SAME_NUMBER(EngineOptions::SRGBLinearization, H3DOptions::SRGBLinearization);
H3D_SAME_NUMBER(EngineOptions::LoadTextures, H3DOptions::LoadTextures);
H3D_SAME_NUMBER(EngineOptions::FastAnimation, H3DOptions::FastAnimation);
H3D_SAME_NUMBER(EngineOptions::ShadowMapSize, H3DOptions::ShadowMapSize);
H3D_SAME_NUMBER(EngineOptions::SampleCount, H3DOptions::SampleCount);
H3D_SAME_NUMBER(EngineOptions::WireframeMode, H3DOptions::WireframeMode);
H3D_SAME_NUMBER(EngineOptions::DebugViewMode, H3DOptions::DebugViewMode);
H3D_SAME_NUMBER(EngineOptions::DumpFailedShaders, H3DOptions::DumpFailedShaders);
H3D_SAME_NUMBER(EngineOptions::GatherTimeStats, H3DOptions::GatherTimeStats);
H3D_SAME_NUMBER(EngineOptions::SkipMipLevels, H3DOptions::SkipMipLevels);
H3D_SAME_NUMBER(EngineOptions::NoShadowCompare, H3DOptions::NoShadowCompare);

// What is tied is the number that selects a statistic, not the unit or type of the value read
// through it. A change of unit passes this check.
H3D_SAME_NUMBER(EngineStats::TriCount, H3DStats::TriCount);
H3D_SAME_NUMBER(EngineStats::BatchCount, H3DStats::BatchCount);
H3D_SAME_NUMBER(EngineStats::LightPassCount, H3DStats::LightPassCount);
H3D_SAME_NUMBER(EngineStats::FrameTime, H3DStats::FrameTime);
H3D_SAME_NUMBER(EngineStats::AnimationTime, H3DStats::AnimationTime);
H3D_SAME_NUMBER(EngineStats::GeoUpdateTime, H3DStats::GeoUpdateTime);
H3D_SAME_NUMBER(EngineStats::ForwardLightsGPUTime, H3DStats::ForwardLightsGPUTime);
// The renderer shortens this name to DefLightsGPUTime and the API spells out Deferred. A search
// for one name does not find the other, so this line is the link between them.
H3D_SAME_NUMBER(EngineStats::DefLightsGPUTime, H3DStats::DeferredLightsGPUTime);
H3D_SAME_NUMBER(EngineStats::ShadowsGPUTime, H3DStats::ShadowsGPUTime);
H3D_SAME_NUMBER(EngineStats::TextureVMem, H3DStats::TextureVMem);
H3D_SAME_NUMBER(EngineStats::GeometryVMem, H3DStats::GeometryVMem);
H3D_SAME_NUMBER(EngineStats::SceneCollectTime, H3DStats::SceneCollectTime);

// Resource elements and parameters.
H3D_SAME_NUMBER(ModelResData::ModelElem, H3DModelRes::ModelElem);
// This is a parameter of the model resource. ModelNodeParams::GeoResI, tied further down to
// H3DModel::GeoResI, is in the scene node's table, and nothing requires the two numbers to agree.
H3D_SAME_NUMBER(ModelResData::ModelGeoResI, H3DModelRes::ModelGeoResI);

H3D_SAME_NUMBER(GeometryResData::GeometryElem, H3DGeoRes::GeometryElem);
H3D_SAME_NUMBER(GeometryResData::GeoIndexCountI, H3DGeoRes::GeoIndexCountI);
H3D_SAME_NUMBER(GeometryResData::GeoVertexCountI, H3DGeoRes::GeoVertexCountI);
H3D_SAME_NUMBER(GeometryResData::GeoIndices16I, H3DGeoRes::GeoIndices16I);
H3D_SAME_NUMBER(GeometryResData::GeoIndexStream, H3DGeoRes::GeoIndexStream);
H3D_SAME_NUMBER(GeometryResData::GeoVertPosStream, H3DGeoRes::GeoVertPosStream);
H3D_SAME_NUMBER(GeometryResData::GeoVertTanStream, H3DGeoRes::GeoVertTanStream);
H3D_SAME_NUMBER(GeometryResData::GeoVertStaticStream, H3DGeoRes::GeoVertStaticStream);

H3D_SAME_NUMBER(AnimationResData::EntityElem, H3DAnimRes::EntityElem);
H3D_SAME_NUMBER(AnimationResData::EntFrameCountI, H3DAnimRes::EntFrameCountI);

H3D_SAME_NUMBER(MaterialResData::MaterialElem, H3DMatRes::MaterialElem);
// SamplerElem, UniformElem, SampNameStr and UnifNameStr exist in both the material and the shader
// tables. Each is compared with its own API table, so a material number may differ from the shader
// number of the same name, and a caller must take the constant from the table that fits the
// resource.
H3D_SAME_NUMBER(MaterialResData::SamplerElem, H3DMatRes::SamplerElem);
H3D_SAME_NUMBER(MaterialResData::UniformElem, H3DMatRes::UniformElem);
H3D_SAME_NUMBER(MaterialResData::MatLinkI, H3DMatRes::MatLinkI);
H3D_SAME_NUMBER(MaterialResData::MatShaderI, H3DMatRes::MatShaderI);
H3D_SAME_NUMBER(MaterialResData::SampNameStr, H3DMatRes::SampNameStr);
H3D_SAME_NUMBER(MaterialResData::SampTexResI, H3DMatRes::SampTexResI);
H3D_SAME_NUMBER(MaterialResData::UnifNameStr, H3DMatRes::UnifNameStr);
H3D_SAME_NUMBER(MaterialResData::UnifValueF4, H3DMatRes::UnifValueF4);

H3D_SAME_NUMBER(ShaderResData::SamplerElem, H3DShaderRes::SamplerElem);
H3D_SAME_NUMBER(ShaderResData::UniformElem, H3DShaderRes::UniformElem);
H3D_SAME_NUMBER(ShaderResData::SampNameStr, H3DShaderRes::SampNameStr);
H3D_SAME_NUMBER(ShaderResData::SampDefTexResI, H3DShaderRes::SampDefTexResI);
H3D_SAME_NUMBER(ShaderResData::UnifNameStr, H3DShaderRes::UnifNameStr);
H3D_SAME_NUMBER(ShaderResData::UnifSizeI, H3DShaderRes::UnifSizeI);
H3D_SAME_NUMBER(ShaderResData::UnifDefValueF4, H3DShaderRes::UnifDefValueF4);

H3D_SAME_NUMBER(TextureResData::TextureElem, H3DTexRes::TextureElem);
H3D_SAME_NUMBER(TextureResData::ImageElem, H3DTexRes::ImageElem);
H3D_SAME_NUMBER(TextureResData::TexFormatI, H3DTexRes::TexFormatI);
H3D_SAME_NUMBER(TextureResData::TexSliceCountI, H3DTexRes::TexSliceCountI);
H3D_SAME_NUMBER(TextureResData::TexGpuMemI, H3DTexRes::TexGpuMemI);
H3D_SAME_NUMBER(TextureResData::ImgWidthI, H3DTexRes::ImgWidthI);
H3D_SAME_NUMBER(TextureResData::ImgHeightI, H3DTexRes::ImgHeightI);
H3D_SAME_NUMBER(TextureResData::ImgPixelStream, H3DTexRes::ImgPixelStream);

H3D_SAME_NUMBER(PipelineResData::StageElem, H3DPipeRes::StageElem);
H3D_SAME_NUMBER(PipelineResData::StageNameStr, H3DPipeRes::StageNameStr);
H3D_SAME_NUMBER(PipelineResData::StageActivationI, H3DPipeRes::StageActivationI);

// Node types, flags and parameters.
H3D_SAME_NUMBER(SceneNodeTypes::Undefined, H3DNodeTypes::Undefined);
H3D_SAME_NUMBER(SceneNodeTypes::Model, H3DNodeTypes::Model);
H3D_SAME_NUMBER(SceneNodeTypes::Mesh, H3DNodeTypes::Mesh);
H3D_SAME_NUMBER(SceneNodeTypes::Joint, H3DNodeTypes::Joint);
H3D_SAME_NUMBER(SceneNodeTypes::Light, H3DNodeTypes::Light);
H3D_SAME_NUMBER(SceneNodeTypes::Camera, H3DNodeTypes::Camera);
H3D_SAME_NUMBER(SceneNodeTypes::Terrain, H3DNodeTypes::Terrain);
H3D_SAME_NUMBER(SceneNodeTypes::Pyro, H3DNodeTypes::Pyro);

// Four of the five flags have different names on the two sides: the renderer says Skip where the
// API says No, and SkipRayCast is the API's NoRayQuery. A new flag has to be paired by meaning,
// since the compiler sees only the numbers.
H3D_SAME_NUMBER(SceneNodeFlags::SkipDraw, H3DNodeFlags::NoDraw);
H3D_SAME_NUMBER(SceneNodeFlags::SkipShadow, H3DNodeFlags::NoCastShadow);
H3D_SAME_NUMBER(SceneNodeFlags::SkipRayCast, H3DNodeFlags::NoRayQuery);
H3D_SAME_NUMBER(SceneNodeFlags::SkipLightPass, H3DNodeFlags::NoLightPass);
H3D_SAME_NUMBER(SceneNodeFlags::Unbounded, H3DNodeFlags::Unbounded);

// NameStr and ClassStr stand in a table of their own, apart from the tables per node type below.
// No line checks that their numbers are free in those tables, so a renumbering done on both sides
// must look at them too.
H3D_SAME_NUMBER(SceneNodeParams::NameStr, H3DNodeParams::NameStr);
H3D_SAME_NUMBER(SceneNodeParams::ClassStr, H3DNodeParams::ClassStr);

H3D_SAME_NUMBER(ModelNodeParams::GeoResI, H3DModel::GeoResI);
H3D_SAME_NUMBER(ModelNodeParams::SWSkinningI, H3DModel::SWSkinningI);
// The four distances are tied one by one. That they follow each other without a gap is not
// asserted here, so code that counts up from LodDist1F would depend on the headers for it.
H3D_SAME_NUMBER(ModelNodeParams::LodDist1F, H3DModel::LodDist1F);
H3D_SAME_NUMBER(ModelNodeParams::LodDist2F, H3DModel::LodDist2F);
H3D_SAME_NUMBER(ModelNodeParams::LodDist3F, H3DModel::LodDist3F);
H3D_SAME_NUMBER(ModelNodeParams::LodDist4F, H3DModel::LodDist4F);
H3D_SAME_NUMBER(ModelNodeParams::MatResI, H3DModel::MatResI);

// MatResI is checked three times, for models, meshes and lights, each time against that node
// type's own API table. The three numbers are not compared with each other, so one must not stand
// in for another.
H3D_SAME_NUMBER(MeshNodeParams::MatResI, H3DMesh::MatResI);
H3D_SAME_NUMBER(MeshNodeParams::BatchStartI, H3DMesh::BatchStartI);
H3D_SAME_NUMBER(MeshNodeParams::BatchCountI, H3DMesh::BatchCountI);
H3D_SAME_NUMBER(MeshNodeParams::VertRStartI, H3DMesh::VertRStartI);
H3D_SAME_NUMBER(MeshNodeParams::VertREndI, H3DMesh::VertREndI);
H3D_SAME_NUMBER(MeshNodeParams::LodLevelI, H3DMesh::LodLevelI);

H3D_SAME_NUMBER(JointNodeParams::JointIndexI, H3DJoint::JointIndexI);

H3D_SAME_NUMBER(LightNodeParams::MatResI, H3DLight::MatResI);
H3D_SAME_NUMBER(LightNodeParams::RadiusF, H3DLight::RadiusF);
// The suffix is F on the renderer's side and F3 in the API. Only the parameter number is tied, so
// this line says nothing about how many components are read or written under it.
H3D_SAME_NUMBER(LightNodeParams::DecalRadiusF, H3DLight::DecalRadiusF3);
H3D_SAME_NUMBER(LightNodeParams::FovF, H3DLight::FovF);
H3D_SAME_NUMBER(LightNodeParams::ColorF3, H3DLight::ColorF3);
H3D_SAME_NUMBER(LightNodeParams::ColorMultiplierF, H3DLight::ColorMultiplierF);
H3D_SAME_NUMBER(LightNodeParams::ShadowMapCountI, H3DLight::ShadowMapCountI);
H3D_SAME_NUMBER(LightNodeParams::ShadowSplitLambdaF, H3DLight::ShadowSplitLambdaF);
H3D_SAME_NUMBER(LightNodeParams::ShadowMapBiasF, H3DLight::ShadowMapBiasF);
H3D_SAME_NUMBER(LightNodeParams::LightingContextStr, H3DLight::LightingContextStr);
H3D_SAME_NUMBER(LightNodeParams::ShadowContextStr, H3DLight::ShadowContextStr);
H3D_SAME_NUMBER(LightNodeParams::FixedShadowBoxI, H3DLight::FixedShadowBoxI);
H3D_SAME_NUMBER(LightNodeParams::DecalI, H3DLight::DecalI);

H3D_SAME_NUMBER(CameraNodeParams::PipeResI, H3DCamera::PipeResI);
H3D_SAME_NUMBER(CameraNodeParams::OutTexResI, H3DCamera::OutTexResI);
H3D_SAME_NUMBER(CameraNodeParams::LeftPlaneF, H3DCamera::LeftPlaneF);
H3D_SAME_NUMBER(CameraNodeParams::RightPlaneF, H3DCamera::RightPlaneF);
H3D_SAME_NUMBER(CameraNodeParams::BottomPlaneF, H3DCamera::BottomPlaneF);
H3D_SAME_NUMBER(CameraNodeParams::TopPlaneF, H3DCamera::TopPlaneF);
H3D_SAME_NUMBER(CameraNodeParams::NearPlaneF, H3DCamera::NearPlaneF);
H3D_SAME_NUMBER(CameraNodeParams::FarPlaneF, H3DCamera::FarPlaneF);
H3D_SAME_NUMBER(CameraNodeParams::ViewportXI, H3DCamera::ViewportXI);
H3D_SAME_NUMBER(CameraNodeParams::ViewportYI, H3DCamera::ViewportYI);
H3D_SAME_NUMBER(CameraNodeParams::ViewportWidthI, H3DCamera::ViewportWidthI);
H3D_SAME_NUMBER(CameraNodeParams::ViewportHeightI, H3DCamera::ViewportHeightI);
H3D_SAME_NUMBER(CameraNodeParams::OrthoI, H3DCamera::OrthoI);
// Last use of the macro. A macro ignores the namespace around it, so it is undefined below to keep
// the name from reaching any code that follows.
H3D_SAME_NUMBER(CameraNodeParams::PlaneOffsetsF, H3DCamera::PlaneOffsetsF);

#undef H3D_SAME_NUMBER

}  // namespace
