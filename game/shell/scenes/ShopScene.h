// The prize box: three turning boxes on a stage; the player taps one, it spins
// away and the car it held (unlocked and saved at once) rises in its place,
// then the two others show what they would have given. Owned by the "shop"
// state. Main thread only.
#pragma once

#include "Core/math/Math.h"
#include "Core/world/GameWorld.h"
#include "gui/GuiEvent.h"

#include <cstdint>
#include <vector>

namespace Orvo {
class cActorMesh;
class cButton;
class cDockLayout;
class cRenderNode;
class cRenderNodeCamera;
class cRenderNodeLight;
class cRenderNodeModel;
class cViewport3D;
class cWidget;
}  // namespace Orvo
class cMessageBox;

// Which cars a prize was drawn from.
struct ePrizePool {
    enum Enum : int32_t {
        None = -1,
        LockedRare = 0,   // a locked car with the special flag
        Locked = 1,       // a locked car without it
        Any = 2,          // any car without it, owned ones included
    };
};

struct sPrizeDraw {
    int32_t prizes[3] = {-1, -1, -1};
    // The pool of the tapped box's first draw and the one its prize came from (Any after the fallback).
    ePrizePool::Enum firstPool = ePrizePool::None;
    ePrizePool::Enum pool = ePrizePool::None;
    int32_t count = 0;  // candidates of the last draw for the tapped box
};

class cGameWorldShop : public Orvo::cGameWorld {
public:
    static constexpr int32_t kSlots = 3;
    static constexpr int32_t kPrice = 100;
    static const char* const kBoxModel;  // "models/car_win_box/car_win_box.h3d"
    struct eTag {
        enum Enum : int32_t { Back = 1000, PrizeBox = 1006, Yes = 1007, No = 1008 };
    };

    cGameWorldShop();
    // Saves all progress, deletes the sun light, takes the layout and the viewport out of the GUI.
    ~cGameWorldShop() override;

    void update(float dt) override;
    virtual void setup();
    virtual void setupEnv();
    virtual bool eventHandler(Orvo::cWidget* widget, Orvo::sGuiEvent& event);

    // A car id from the collections (in index and display order) matching the
    // rules, uniformly among the candidates; -1 when none. count gets the number of candidates.
    static int32_t getRandomCarID(int32_t& count, bool onlyLocked, bool allowRare, int32_t excludeA,
                                  int32_t excludeB, bool onlyRare);
    // min(3, locked cars of any kind).
    static int32_t countPrizeMinimum();
    // The draw of the three prizes for a tap on `box`: nothing is unlocked or saved.
    static sPrizeDraw drawPrizes(int32_t box, int32_t prizeMinimum);

    void createBoxes();
    void generatePrizes();
    void createCar();
    void newCarAnnouncement(int32_t box);
    void createGUI();
    void createGUI2();
    void reset();
    void onButtonPressed(Orvo::cButton* button);
    void onMessageBoxFinished(cMessageBox* box);

    // Phase 0: box i is chosen, the prizes drawn and given, phase 1 (what a tap on the box does).
    void chooseBox(int32_t box);
    // Phase 6: the car of slot j leads to the garage when it is the won car or an owned one.
    void chooseCar(int32_t slot);

    int32_t getPhase() const { return mPhase; }
    int32_t getChosenBox() const { return mChosenBox; }
    int32_t getPrizeMinimum() const { return mPrizeMinimum; }
    const std::vector<int32_t>& getPrizes() const { return mPrizes; }
    const std::vector<Orvo::cRenderNodeModel*>& getBoxNodes() const { return mBoxNodes; }
    const std::vector<Orvo::cRenderNodeModel*>& getCarNodes() const { return mCarNodes; }
    const std::vector<float>& getSlotScales() const { return mSlotScales; }
    Orvo::cDockLayout* getLayout() const { return mLayout; }
    Orvo::cRenderNodeCamera* getCamera() const { return mCamera; }
    Orvo::cViewport3D* getViewport() const { return mViewport; }
    // The new-car sign of the last tap (null when none was shown).
    Orvo::cWidget* getNewCarSign() const { return mNewCarSign; }
    // The pool of the last tap's draw.
    const sPrizeDraw& getLastDraw() const { return mLastDraw; }
    // The GUI window point of a slot (the camera's projection), for tests and the signs.
    bool slotWindowPoint(int32_t slot, float& x, float& y) const;

private:
    void layoutPoint(int32_t slot, float& x, float& y) const;
    int32_t slotOfNode(Orvo::cRenderNode* node, bool cars) const;

    Orvo::cRenderNodeLight* mSunLight = nullptr;
    int32_t mPhase = 0;
    Orvo::cViewport3D* mViewport = nullptr;
    Orvo::cRenderNodeCamera* mCamera = nullptr;  // owned
    Orvo::cDockLayout* mLayout = nullptr;
    Orvo::cActorMesh* mBackground = nullptr;
    int32_t mPrizeMinimum = 0;
    int32_t mChosenBox = -1;
    uint8_t mBoxesTurning = 1;
    uint8_t mCarsTurning = 0;
    std::vector<Orvo::cRenderNodeModel*> mBoxNodes;  // owned
    std::vector<Orvo::cRenderNodeModel*> mCarNodes;  // owned
    std::vector<float> mSlotScales;
    std::vector<Orvo::vec3> mSlotPositions;
    std::vector<float> mSlotAngles;
    std::vector<int32_t> mPrizes;
    sPrizeDraw mLastDraw;
    Orvo::cWidget* mNewCarSign = nullptr;
};
