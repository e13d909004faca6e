// The terrain extension's public interface ("Terrain"): height-map terrain nodes of type 100 at the
// root, their node parameters and two C functions. Main (GL) thread only; the functions never throw.
#pragma once

#include "renderer/api/Heron3D.h"

// Node parameters of terrain nodes (h3dGetNodeParamI/F, h3dSetNodeParamI/F).
struct H3DEXTTerrain {
    enum List {
        HeightTexResI = 10000,  // set only: a 2D RGBA8 texture, square, 32 to 8192 texels a side; height
                                // = (256 red + green) / 65535
        MatResI = 10001,        // the material that draws the terrain
        DetailF = 10002,        // detail: 1 / the error-to-distance ratio that splits a block (default 50;
                                // 0: the terrain is always drawn as one block)
        SkirtDepthF = 10003,    // how far block skirts hang below their edges (default 0.1)
        BlockSizeI = 10004,     // vertices along a block's side: 2^x + 1 dividing the height map (default 17)
    };
};

extern "C" {

// A terrain node under the root (parent must be H3DRootNode) over a 2D height-map texture, drawn with a
// material; 0 for a wrong parent, texture or material handle. The terrain covers 0..1 in x, y and z
// of its node space.
H3DNode h3dextAddTerrainNode(H3DNode parent, const char* name, H3DRes heightMapRes, H3DRes materialRes);
// A new geometry resource (one API reference) holding the terrain's blocks at the given quality (higher
// is finer: blocks whose error is below 1 / quality are taken whole); 0 for a node that is not a
// terrain, an empty or used name, or a geometry too large to make.
H3DRes h3dextCreateTerrainGeoRes(H3DNode terrainNode, const char* resName, float meshQuality);

}  // extern "C"
