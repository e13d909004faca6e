// Plain GET downloads through the Java side's download class
// ("com/utils/HttpGet"): each download takes one of 32 slots, and its result
// reaches its delegate on the main thread, whatever thread the Java side
// answers on. The slot table belongs to the main thread.
#pragma once

#include "Core/FastDelegate.h"

namespace Orvo {

class cWeakPtrBase;

// (body, size): the downloaded bytes, valid only during the call; (null, 0)
// when the download failed. An empty body comes as a non-null pointer and 0.
typedef fastdelegate::FastDelegate2<const void*, unsigned, void> HttpBodyDelegate;

static const int kHttpSlotCount = 32;

// Main thread. Takes the first free slot and asks the Java side for url;
// onBody is called once the result has come, unless target (null: none) has
// died by then. False, with the slot free again, when no slot is free, when
// the Java class, its instance or its methods are missing (looked up again at
// the next call), or when the Java call failed.
bool httpGet(const char* url, HttpBodyDelegate onBody, cWeakPtrBase* target);

// Main thread. Takes the first free slot for onBody and target: its number, or -1.
int addHttpCallback(HttpBodyDelegate onBody, cWeakPtrBase* target);
// Main thread. Delivers a result to a taken slot and frees it: the delegate is
// called when its target lives and it is not empty. A slot out of range or
// not taken is ignored.
void callHttpCallback(int slot, const void* data, unsigned size);

// Main thread. The Java call: download(slot, url) on the class's instance,
// after looking the class up on first use. False when it could not be made.
bool httpGetAndroid(const char* url, unsigned slot);

// Any thread: copies the result (data null: a failed download) and hands its
// delivery to the main thread through the engine's first queue. The Java
// side's onFileDownloadFinished comes here.
void postHttpResult(int slot, const void* data, unsigned size);

}  // namespace Orvo
