// The collections row: one box per car collection, holding its cars (owned
// ones with their own models, locked ones grey); a ribbon marks a complete
// collection. The player swipes through the boxes; a tap or the activate key
// sets the pick flag, which the collections state reads and clears. Main thread only.
#pragma once

#include "Core/world/GameWorld.h"
#include "gui/GuiEvent.h"

#include <cstdint>
#include <vector>

namespace Orvo {
class cActorMesh;
class cRenderNode;
class cRenderNodeCamera;
class cRenderNodeLight;
class cViewport3D;
class cWidget;
}  // namespace Orvo

struct sColl {
    int32_t collectionID = -1;
    Orvo::cActorMesh* box = nullptr;
    std::vector<Orvo::cActorMesh*> cars;
    std::vector<int32_t> carIDs;
    float baseX = 0.0f;
};

class cGameWorldCollections : public Orvo::cGameWorld {
public:
    static constexpr float kSpacing = 4.0f;
    static const char* const kGreyCar;  // "models/etc/grey_car.h3d"

    cGameWorldCollections() = default;
    ~cGameWorldCollections() override;

    void update(float dt) override;
    virtual void setup();
    virtual bool eventHandler(Orvo::cWidget* widget, Orvo::sGuiEvent& event);
    void setupEnv();

    // The index in the middle at once, without a glide.
    void scrollTo(int32_t index);
    void createBoxes();
    void updateBoxes(float dt);
    static void hideShadows(Orvo::cActorMesh* actor);
    // Gives the "collection_box" sub-mesh the material of "collection_box_<n>" when both exist.
    static void changeBoxPic(Orvo::cRenderNode* node, int32_t n);

    int32_t getCurrentIndex() const { return mCurrentIndex; }
    float getScrollOffset() const { return mScrollOffset; }
    float getTargetOffset() const { return mTargetOffset; }
    bool getPickFlag() const { return mPickFlag != 0; }
    void clearPickFlag() { mPickFlag = 0; }
    const std::vector<sColl>& getBoxes() const { return mBoxes; }
    Orvo::cViewport3D* getViewport() const { return mViewport; }

private:
    Orvo::cRenderNodeLight* mSunLight = nullptr;
    Orvo::cViewport3D* mViewport = nullptr;
    Orvo::cRenderNodeCamera* mCamera = nullptr;  // owned
    Orvo::cActorMesh* mBackground = nullptr;
    std::vector<sColl> mBoxes;
    float mScrollOffset = 0.0f;
    int32_t mTouchID = -1;
    float mPreviousX = 0.0f;
    float mLatestX = 0.0f;
    float mDragSpeed = 0.0f;
    float mTouchDown[2] = {0.0f, 0.0f};
    float mLastTouch[2] = {0.0f, 0.0f};
    int32_t mCurrentIndex = 0;
    int32_t mStartIndex = 0;
    float mHoldTime = 0.0f;
    uint8_t mPickFlag = 0;
    float mTargetOffset = 0.0f;
};
