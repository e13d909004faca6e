// One global pointer per class: T's constructor stores `this` in mSingleton
// and T's destructor stores null. A second instance simply replaces the pointer.
#pragma once

template <class T>
class cSingleton {
public:
    static T* mSingleton;

    static T* getSingleton() { return mSingleton; }
    static T* getSingletonPtr() { return mSingleton; }
};

template <class T>
T* cSingleton<T>::mSingleton = nullptr;
