// The kinds of GUI resources the manager registers by name. Names are unique
// across all kinds; type 1 is resolved to 2 or 3 by extension when loading.
#pragma once

#include <cstdint>

namespace Orvo {

struct eGuiResourceType {
    enum Enum : int32_t {
        Image = 0,
        Font = 1,        // loads as FixFont for ".fixfnt" (any case), else as BMFont
        FixFont = 2,     // cFixFont
        BMFont = 3,      // cBMFont
        Shader = 4,      // cGuiShaderGLES20 (a GUI material)
        Particle2D = 5,  // cParticle2DFile
        Count = 7,       // path prefixes are kept for types 0-6
    };
};

}  // namespace Orvo
