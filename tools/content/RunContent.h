// The run's fixture content: a theme of three short road segments
// ("tracks/theme_run/", 100 m of road each, with a levels list of its own that
// is not in the themes file) over the level project's templates, with zones,
// a ground object of VisibilityImportance 2, environment objects (one of a box
// diagonal of exactly 9 m), a rotating object, static meshes and nodes of the
// road's later actor classes; and the models those segments name. Tests and
// the scripted runs load the list with cGameData::loadLevels and set each
// segment's length to kRunSegmentLength. Where the content set has no
// "forward_coloring" or "forward_bloom" pipeline, a forward pipeline stands in
// so that the run's camera draws. Deterministic.
#pragma once

#include "tools/content/LevelsContent.h"  // sSegmentText, FileMap

#include <string>
#include <vector>

namespace orvocontent {

extern const char* const kRunLevels;  // "tracks/theme_run/levels.xml"
const float kRunSegmentLength = 100.0f;
// The billboard's box is 4 x 7 x 4 m.
const float kBillboardDiagonal = 9.0f;
// The ground pieces and the road of a segment reach 50 m to either side of their node.
const float kRunGroundHalfLength = 50.0f;

struct sRunSegment {
    sSegmentText segment;
    const char* zonesXml;  // the levels list's zone elements of the segment, may be empty
};
std::vector<sRunSegment> runSegments();
std::string runLevelsXml();

// The models, the segments and the levels list; false with `error` when a segment does not write.
bool addRunContent(FileMap& files, std::string& error);

}  // namespace orvocontent
