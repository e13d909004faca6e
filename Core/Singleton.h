// One global pointer per class. T derives cSingleton<T> and hands `this` to its
// constructor: the pointer is set before any member of T is made and cleared
// after the last one is gone (only when it still names this instance: a second
// instance simply replaces the pointer, and the first one's end leaves it alone).
// Everyone reaches the instance through T::getSingleton().
#pragma once

template <class T>
class cSingleton {
public:
    static T* getSingleton() { return mSingleton; }

    cSingleton(const cSingleton&) = delete;
    cSingleton& operator=(const cSingleton&) = delete;

protected:
    explicit cSingleton(T* self) {
        mSingleton = self;
        msInstance = this;
    }
    ~cSingleton() {
        if (msInstance != this) return;
        mSingleton = nullptr;
        msInstance = nullptr;
    }

private:
    static T* mSingleton;
    // The cSingleton part of *mSingleton, which tells an instance whether the pointer is its own
    // without casting a half-destroyed object.
    static cSingleton* msInstance;
};

template <class T>
T* cSingleton<T>::mSingleton = nullptr;
template <class T>
cSingleton<T>* cSingleton<T>::msInstance = nullptr;
