/*
 * Requests only append timed commands to a queue; update() advances the manager's clock, enters
 * the first state once, and hands each due command to run(), which edits the stack and notifies
 * the states found in the registry. The stack holds names rather than pointers. Use starts with
 * init(), then registerState(), then update(). Handlers are called in the middle of these steps
 * and may empty the manager, so names are copied and the stack is tested again after a call.
 */
#include "Core/loop/StateManager.h"

#include "Core/diagnostics/Logger.h"
#include "Core/diagnostics/Memory.h"

#include <iterator>

namespace Orvo {

const char g_szInvalidState[] = "invalid state";

namespace {

// Null text counts as empty. registerState() does not cut, so a registered name must fit in 63
// characters for a queued command to find it.
std::string cut(const char* text) {
    std::string s = text ? text : "";
    if (s.size() > StateManager::kMaxNameLength) s.resize(StateManager::kMaxNameLength);
    return s;
}

}  // namespace

// term() calls onExit through raw pointers, so stacked states must outlive the manager unless
// term() or clear() ran before.
StateManager::~StateManager() { term(); }

void StateManager::init() {
    mFirstUpdatePending = true;
    mInitialised = true;
}

bool StateManager::registerState(const char* name, IBaseState* state) {
    if (!mInitialised || !name) return false;
    if (!mRegistry.emplace(name, state).second) return false;
    // A size of 1 right after a successful insert means this is the first state.
    if (mRegistry.size() == 1) mStack.push_back(name);
    return true;
}

void StateManager::queue(int type, const char* name, const char* parameter, float due) {
    sCommand c;
    c.type = type;
    c.name = cut(name);
    c.due = due;
    c.parameter = cut(parameter);
    mQueue.push_back(std::move(c));
}

void StateManager::changeState(const char* name, const char* parameter, float delay, bool clearQueue) {
    if (clearQueue) mQueue.clear();
    queue(eCommand::Change, name, parameter, mTime + delay);
}

void StateManager::pushState(const char* name, const char* parameter, float delay, bool clearQueue) {
    if (clearQueue) mQueue.clear();
    queue(eCommand::Push, name, parameter, mTime + delay);
}

void StateManager::popState(int count, float delay, bool clearQueue) {
    if (clearQueue) mQueue.clear();
    // Example: popState(3, 2.0f, false) at manager time 10 queues due times 12, 0 and 0. The first
    // holds the other two back until 12, then all three run in the same update.
    for (int i = 0; i < count; ++i) queue(eCommand::Pop, "", "", i == 0 ? mTime + delay : 0.0f);
}

void StateManager::popAllStates(float delay, bool clearQueue) {
    if (clearQueue) mQueue.clear();
    queue(eCommand::PopAll, "", "", mTime + delay);
}

IBaseState* StateManager::find(const std::string& name) {
    auto it = mRegistry.find(name);
    return it == mRegistry.end() ? nullptr : it->second;
}

void StateManager::enter(const std::string& name, const char* previous, const char* parameter) {
    // A state name without a registered object is kept on the stack but never called.
    if (IBaseState* s = find(name)) {
        if (cMemory* memory = cMemory::getSingleton()) memory->setMark(name.c_str());
        s->onEnter(previous, parameter);
    }
}

void StateManager::update(float dt) {
    if (mRegistry.empty()) return;
    // Written as a negation so that NaN, which fails every comparison, is reported too.
    if (!(dt >= 0.0f && dt < 100.0f)) {
        cLogger::logInternal(eLogSeverity::CodeError, "Invalid delta time. Possibly uninitialized variable");
    }
    mTime += dt;

    if (mFirstUpdatePending) {
        mFirstUpdatePending = false;
        // Done before the queue is looked at, so the first state is entered before a command can
        // override or end it. The name is copied because onEnter may clear the stack.
        if (!mStack.empty()) enter(std::string(mStack.back()), g_szInvalidState, "");
    }

    // Strictly in queue order: a command not yet due holds back those behind it.
    // The command leaves the queue before it runs, so a notification that
    // clears the queue drops only the commands behind it.
    while (!mQueue.empty() && !(mQueue.front().due > mTime)) {
        const sCommand c = std::move(mQueue.front());
        mQueue.pop_front();
        // A handler that queues with delay 0 gets a due time equal to mTime, so its command can
        // still run in this loop.
        run(c);
    }

    for (size_t i = mStack.size(); i-- > 0;) {
        if (i >= mStack.size()) continue;  // an update ended states
        if (IBaseState* s = find(mStack[i])) s->update(dt);
    }
}

// The bottom state stays. onExit runs while the popped name is still on top, so getState() returns
// it there; onResume runs once it is gone.
void StateManager::pop() {
    if (mStack.size() < 2) return;
    const std::string popped = mStack.back();
    const std::string below = mStack[mStack.size() - 2];
    if (IBaseState* s = find(popped)) s->onExit(below.c_str());
    if (mStack.empty()) return;
    mStack.pop_back();
    if (mStack.empty()) return;
    if (IBaseState* s = find(mStack.back())) s->onResume(popped.c_str());
}

void StateManager::run(const sCommand& c) {
    switch (c.type) {
        case eCommand::Push: {
            if (!mStack.empty() && mStack.back() == c.name) return;
            const std::string previous = mStack.empty() ? std::string(g_szInvalidState) : mStack.back();
            if (!mStack.empty()) {
                if (IBaseState* s = find(previous)) s->onOverride(c.name.c_str());
            }
            mStack.push_back(c.name);
            if (!find(c.name)) {
                cLogger::logInternal(eLogSeverity::CodeError, "Invalid state name : %s", c.name.c_str());
            }
            enter(c.name, previous.c_str(), c.parameter.c_str());
            return;
        }
        case eCommand::Change: {
            if (!mStack.empty() && mStack.back() == c.name) return;
            const std::string previous = mStack.empty() ? std::string(g_szInvalidState) : mStack.back();
            if (!mStack.empty()) {
                // The old top is exited while still on the stack. The state below gets no
                // onResume, and unlike pop() this can replace the bottom state.
                if (IBaseState* s = find(previous)) s->onExit(c.name.c_str());
                if (!mStack.empty()) mStack.pop_back();
            }
            mStack.push_back(c.name);
            if (!find(c.name)) {
                cLogger::logInternal(eLogSeverity::CodeError, "Invalid state name : %s", c.name.c_str());
                return;
            }
            enter(c.name, previous.c_str(), c.parameter.c_str());
            return;
        }
        case eCommand::Pop:
            pop();
            return;
        // States in between are resumed before they exit. With A, B, C stacked: C exits, B
        // resumes, B exits, A resumes and remains.
        case eCommand::PopAll:
            while (mStack.size() >= 2) pop();
            return;
        default:
            return;
    }
}

const char* StateManager::getState() const { return mStack.empty() ? nullptr : mStack.back().c_str(); }

IBaseState* StateManager::getCurrentStateClass() { return mStack.empty() ? nullptr : find(mStack.back()); }

IBaseState* StateManager::getStateClass(const char* name) { return name ? find(name) : nullptr; }

std::string StateManager::getRegisteredStateName(unsigned int index) {
    if (index >= mRegistry.size()) return "";
    // The map is sorted by name, so the index follows that order and a new registration can shift
    // it.
    return std::next(mRegistry.begin(), static_cast<std::ptrdiff_t>(index))->first;
}

void StateManager::clear() {
    mStack.clear();
    mRegistry.clear();
    mQueue.clear();
    mFirstUpdatePending = false;
    mInitialised = false;
    mTime = 0.0f;
}

void StateManager::term() {
    // clear() resets the flag, so the destructor notifies nobody a second time after an explicit
    // term().
    if (mInitialised) {
        // A copy: an exit handler may queue or change things.
        const std::vector<std::string> stack = mStack;
        for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
            if (IBaseState* s = find(*it)) s->onExit(g_szInvalidState);
        }
    }
    clear();
}

}  // namespace Orvo
