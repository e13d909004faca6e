// The garage: the cars of one collection stand in a row on a turntable floor
// and the player swipes through them; the middle car grows, shows its name,
// a lock when it is not owned, and "SELECT & PLAY" when it is. A tap on the
// middle car opens the viewer; the prize-box button sells a prize box for 100
// coins. Owned by the "garage" state. Main thread only.
#pragma once

#include "Core/world/GameWorld.h"
#include "gui/GuiEvent.h"

#include <cstdint>
#include <vector>

namespace Orvo {
class cActorMesh;
class cButton;
class cDockLayout;
class cRenderNodeCamera;
class cRenderNodeLight;
class cRenderNodeModel;
class cViewport3D;
class cWidget;
}  // namespace Orvo
class cMessageBox;

// Hides the first sub-mesh named exactly "speed_lines_car" (nothing for null).
void hideSpeedLine(Orvo::cRenderNodeModel* model);

class cGameWorldGarage : public Orvo::cGameWorld {
public:
    struct eTag {
        enum Enum : int32_t { Back = 0, PrizeBox = 5, SelectAndPlay = 7, CarName = 10, Lock = 11, Rare = 14 };
    };
    struct eAnswer {
        enum Enum : int32_t { Yes = 12, No = 13, VideoReward = 15, GetCoins = 16, NotEnoughOk = 17 };
    };
    static constexpr float kSpacing = 3.5f;
    static constexpr int32_t kVideoReward = 15;

    cGameWorldGarage();
    ~cGameWorldGarage() override;

    void update(float dt) override;
    virtual void setup();
    virtual void setupEnv();
    virtual bool eventHandler(Orvo::cWidget* widget, Orvo::sGuiEvent& event);

    void onButtonPressed(Orvo::cButton* button);
    void onMessageBoxFinished(cMessageBox* box);
    void onRewardedVideoCompleted(bool completed);
    void getCarInfo(int32_t index, bool& unlocked, int32_t& id) const;
    void swapCollection(int32_t delta);
    // Exists for the layout of older builds; does nothing.
    void loadCollection() {}

    int32_t getCurrentIndex() const { return mCurrentIndex; }
    int32_t getMarkedIndex() const { return mMarkedIndex; }
    float getScrollOffset() const { return mScrollOffset; }
    float getTargetOffset() const { return mTargetOffset; }
    float getDragSpeed() const { return mDragSpeed; }
    int32_t getCollectionIndex() const { return mCollectionIndex; }
    const std::vector<Orvo::cActorMesh*>& getCars() const { return mCars; }
    const std::vector<float>& getCarScales() const { return mCarScales; }
    Orvo::cActorMesh* getMarker() const { return mMarker; }
    Orvo::cDockLayout* getLayout() const { return mLayout; }
    Orvo::cViewport3D* getViewport() const { return mViewport; }

private:
    void createCamera();
    void createGUI();
    void createCar();
    int32_t carCount() const { return static_cast<int32_t>(mCars.size()); }

    Orvo::cRenderNodeLight* mSunLight = nullptr;
    Orvo::cViewport3D* mViewport = nullptr;
    Orvo::cRenderNodeCamera* mCamera = nullptr;  // owned
    Orvo::cDockLayout* mLayout = nullptr;
    float mSpinAngle = 0.0f;
    std::vector<Orvo::cActorMesh*> mCars;
    Orvo::cActorMesh* mBackground = nullptr;
    Orvo::cActorMesh* mMarker = nullptr;
    int32_t mCollectionIndex = 0;
    int32_t mTouchID = -1;
    float mPreviousX = 0.0f;
    float mLatestX = 0.0f;
    float mDragSpeed = 0.0f;
    float mTouchDown[2] = {0.0f, 0.0f};
    int32_t mCurrentIndex = 0;
    float mTargetOffset = 0.0f;
    int32_t mMarkedIndex = 0;
    float mLastTouchX = 0.0f;
    float mScrollOffset = 0.0f;
    std::vector<float> mCarX;
    std::vector<float> mCarScales;
    float mHoldTime = 0.0f;
    uint8_t mTapFlag = 0;
    std::vector<int32_t> mCarIDs;  // the car of each actor
};
