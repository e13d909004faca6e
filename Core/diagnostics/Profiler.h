// The frame profiler: named timing nodes whose times add up per frame in a
// ring of the last 512 frames, for the profile screen to draw. Nothing here
// records while the timer singleton does not exist. Main thread only.
#pragma once

namespace Orvo {

static const int kProfileFrameRing = 512;

// The ID of the node with that name; a new name becomes a node with time 0 in
// the current frame. -1 without a timer or for a null name.
int ProfileNodeID(const char* name);
// Stamps the node's start. An ID that names no node is ignored.
void ProfileBegin(int id);
// Adds the seconds since the node's start to its time in the current frame.
void ProfileEnd(int id);
// Ends the current frame: stores its frame time (the seconds since the last
// frame change, 0 for the first) and moves to the next record of the ring with
// every node time at 0; while paused, the current record starts again instead.
void ProfileNextFrame();
void ProfilePause();
void ProfileResume();

// The node's name, or null for an ID out of range.
const char* ProfileNodeName(int id);
int ProfileNodeCount();
// 511: the completed frames of the ring.
int ProfileGetFrameCount();
// Frame 0 (oldest) to 510 (newest completed): its node times and their number,
// or null and 0 when it has none or the frame is out of range.
const float* ProfileGetNodeTimes(int frame, unsigned int& count);
// That frame's frame time in seconds; 0 out of range.
float ProfileGetFrameTime(int frame);

// The profile screen's toggle, which the GUI input code calls; it does nothing.
void ProfileScreenToggle();

}  // namespace Orvo
