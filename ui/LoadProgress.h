#pragma once
// The progress loop every loading screen shares: loads a scene asynchronously
// with activation held, writes the percentage into a label each frame, and lets
// the switch happen once the load has read in (progress 0.9).

#include <string>

#include "engine/engine.h"
#include "engine/ui.h"

// round(product) as a decimal followed by "%"; halves go to the even neighbour.
std::string ProgressPercentText(float product);

// Runs until the new scene replaces the old one (and with it the loop's host).
// The label may be empty.
engine::Sequence LoadSceneWithProgress(int buildIndex, engine::Handle<engine::Text> label);
