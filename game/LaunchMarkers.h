#pragma once
// Marker rows shared by the drag-and-release launchers: a row of numbered
// objects ("Dot (0)", "Dot (1)", ...) that previews a ballistic flight and is cut
// short where something touches it.

#include <string>
#include <string_view>
#include <vector>

#include "engine/object.h"

namespace launch {

using Markers = std::vector<engine::Handle<engine::GameObject>>;

// Fills slots[i] with the object named prefix + i + ")" (inside group first,
// then anywhere in the scene); missing ones stay empty. A non-empty mesh is
// given to each one found.
void findMarkers(engine::GameObject* group, std::string_view prefix, Markers& slots,
                 const std::string& mesh);
// Gives the mesh to the first count markers.
void setMesh(Markers& slots, int count, const std::string& mesh);
// Index of the marker with this name among the first count, or -1.
int indexOf(const engine::GameObject& marker, std::string_view prefix, int count);
bool rendererShown(const engine::Handle<engine::GameObject>& marker);
void showRenderer(const engine::Handle<engine::GameObject>& marker, bool on);
// The row ends at marker i: markers after it, below count, are hidden.
void cutAfter(Markers& slots, int i, int count);
// Shows markers i down to 1 again unless one below i is still hidden.
void restoreUpTo(Markers& slots, int i);

}  // namespace launch
