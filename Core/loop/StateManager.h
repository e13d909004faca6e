// The state manager keeps the game's screens as named states on a stack.
// Push, change and pop requests are queued with a delay and carried out in
// order during the update, with the notifications the states rely on; then
// every stacked state is updated, top first. It never owns its states.
#pragma once

#include "Core/SmartPtr.h"

#include <deque>
#include <map>
#include <string>
#include <vector>

namespace Orvo {

// "invalid state": the previous state of the first one entered, the next of those ended by term().
extern const char g_szInvalidState[];

class IBaseState : public cWeakPtrBase {
public:
    ~IBaseState() override = default;
    // Became the top by a push or change (and at the first update, for the first state).
    virtual void onEnter(const char* previous, const char* parameter) = 0;
    virtual void update(float dt) = 0;
    // Leaves the stack; `next` is the state that follows it.
    virtual void onExit(const char* next) = 0;
    // Another state was pushed over it.
    virtual void onOverride(const char* pushed) = 0;
    // The top again after the state above was popped.
    virtual void onResume(const char* name) = 0;
};

class StateManager {
public:
    // Names and parameters are cut to this many characters when queued.
    static constexpr size_t kMaxNameLength = 63;

    struct eCommand {
        enum Enum { Push = 0, Change = 1, Pop = 2, PopAll = 3 };
    };

    StateManager() = default;
    ~StateManager();
    StateManager(const StateManager&) = delete;
    StateManager& operator=(const StateManager&) = delete;

    // Allows registration.
    void init();
    // The first state registered goes on the stack (it is entered at the first update).
    bool registerState(const char* name, IBaseState* state);

    void changeState(const char* name, const char* parameter, float delay, bool clearQueue);
    void pushState(const char* name, const char* parameter, float delay, bool clearQueue);
    // `count` pops: the first after `delay`, the others right behind it.
    void popState(int count, float delay, bool clearQueue);
    // Pops all but the bottom state.
    void popAllStates(float delay, bool clearQueue);

    // Carries out the due commands, then updates every stacked state, top first.
    void update(float dt);

    const char* getState() const;
    IBaseState* getCurrentStateClass();
    IBaseState* getStateClass(const char* name);
    int getStateStackSize() const { return static_cast<int>(mStack.size()); }
    int getNumberOfRegisteredStates() { return static_cast<int>(mRegistry.size()); }
    std::string getRegisteredStateName(unsigned int index);
    bool isStateChangePending() const { return !mQueue.empty(); }

    // Empties everything and takes back init().
    void clear();
    // Ends every stacked state (top first, with next "invalid state"), then clear().
    void term();

private:
    struct sCommand {
        int type = eCommand::Push;
        std::string name;  // at most kMaxNameLength characters
        float due = 0.0f;  // manager time at which it may run
        std::string parameter;
    };

    void queue(int type, const char* name, const char* parameter, float due);
    void run(const sCommand& c);
    void pop();
    void enter(const std::string& name, const char* previous, const char* parameter);
    IBaseState* find(const std::string& name);

    std::vector<std::string> mStack;  // bottom first
    std::map<std::string, IBaseState*> mRegistry;
    std::deque<sCommand> mQueue;
    bool mFirstUpdatePending = false;
    bool mInitialised = false;
    float mTime = 0.0f;  // sum of every dt given to update
};

}  // namespace Orvo
