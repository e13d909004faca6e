// The particle-effect extension's public interface ("Pyro"): effect resources of type 101 (".pyro"
// files), particle nodes of type 101 placed at the root, their node parameters and the C functions below.
// Main (GL) thread only; the functions never throw and report bad handles through their results.
#pragma once

#include "renderer/api/Heron3D.h"

// Node parameters of particle nodes (h3dGetNodeParamI/F, h3dSetNodeParamI/F).
struct H3DEXTPyro {
    enum List {
        MatResI = 11000,        // the material that draws the particles (a material resource)
        EmittingI = 11001,      // 1: the emitter makes new particles, 0: it stops making them
        HasParticlesI = 11003,  // read only: 1 while live particles exist
        InfiniteLifeI = 11004,  // read only: 1 for an effect without end
        ScaleF = 11005,         // emitter scale, 1 = the file's units in hundredths of scene units
        DirectionF = 11006,     // components 0 to 2; setting component 2 turns the emitter
        AirVectorF = 11007,     // components 0 to 2; setting component 2 sends the wind to the emitter
    };
};

extern "C" {

// A particle node under the root (parent must be H3DRootNode) playing emitter `emitterName` (null or
// "": the file's first) of an effect resource, drawn with a material; 0 for a wrong parent, effect or
// material handle. A node whose effect has no such emitter exists, but shows and does nothing.
H3DNode h3dextAddPyroNode(H3DNode parent, const char* name, H3DRes effectRes, const char* emitterName,
                          H3DRes materialRes);
// Takes a root-level particle node out of the scene as h3dRemoveNode does (its handle and visibility
// slot come free in the same order) but keeps it; the key for h3dextReusePyroNode (from 1), 0 and
// nothing done for a handle that is not a particle node with an emitter at the root.
int h3dextKeepPyroNode(H3DNode node);
// Puts a kept particle node back at the root as h3dextAddPyroNode adds a new one of its effect,
// emitter and material (handle and visibility slot taken in the same order), made what a new node
// is (see PyroNode::restartAsNew: the emitter takes the seed a new one would); its handle. 0 for a
// key that holds no node, and for one whose effect now holds another file (that node is removed).
H3DNode h3dextReusePyroNode(int key);
// Destroys a kept particle node.
void h3dextDiscardPyroNode(int key);
// The place in the particle emitters' seed sequence (the emitters made and restarted so far), and
// its setting back: nodes made ahead of their use and kept leave the later emitters' seeds as
// they were. 0 and nothing done before the extension is initialised.
int h3dextGetPyroSeedCount();
void h3dextSetPyroSeedCount(int count);
// Advances the node's emitter by `timeDelta` seconds and emits at the node's position; handles that
// are not particle nodes are ignored.
void h3dextUpdatePyro(H3DNode node, float timeDelta);
// Particle textures made afterwards get no mip maps, and every later bind samples them without
// filtering (point sampling).
void h3dextPyroUseTexturePointFilter(bool enable);

}  // extern "C"
