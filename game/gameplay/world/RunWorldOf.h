// A world as the run world, cast once per world: the actors that ask for their
// run world each frame keep one of these instead of casting every time.
#pragma once

namespace Orvo {
class cGameWorld;
}
class cGameWorldVrenn;

class cRunWorldOf {
public:
    // `world` as the run world, null for another world or none.
    cGameWorldVrenn* of(Orvo::cGameWorld* world) const;
    // Asks again next time: a new world may sit where an old one was.
    void forget() {
        mWorld = nullptr;
        mRun = nullptr;
    }

private:
    mutable Orvo::cGameWorld* mWorld = nullptr;
    mutable cGameWorldVrenn* mRun = nullptr;
};
