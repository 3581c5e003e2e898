#pragma once
// Pieces shared by the drag-and-release launchers: finding their scene parts,
// the row of numbered marker objects ("Dot (0)", "Dot (1)", ...) that previews a
// ballistic flight and is cut short where something touches it, and the steps
// of a drag that both launchers take alike.

#include <glm/glm.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "engine/object.h"

namespace engine {
class Engine;
class Rigidbody;
}  // namespace engine

namespace launch {

using Markers = std::vector<engine::Handle<engine::GameObject>>;

// Takes the touch area ("Ball Click Area") and the marker group by name when
// they exist, and the launcher's own object and rigid body (a body already
// given is kept).
void findParts(engine::GameObject& self, std::string_view groupName,
               engine::Handle<engine::GameObject>& touchArea,
               engine::Handle<engine::GameObject>& group, engine::Handle<engine::GameObject>& ball,
               engine::Handle<engine::Rigidbody>& body);
// Gives the row at least size slots and fills them by name (see findMarkers),
// deactivates the markers from count on and hides the group until a drag
// shows it.
void prepareRow(engine::GameObject* group, std::string_view prefix, Markers& slots, int size,
                const std::string& mesh, int count);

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

// What the ray from the main camera through the pointer hits first, or null.
engine::GameObject* pointedObject(engine::Engine& e);
// A body that has all but stopped is stopped; false while it still moves.
bool settle(engine::Rigidbody& body);
// A drag frame's first step: the finger's point on the ground (screen depth 0,
// y = 0; without a main camera only y is cleared), and when a moving ball may
// be grabbed, the ball stopped and held kinematic.
void grab(engine::Engine& e, glm::vec3& fingerPos, engine::Rigidbody* body, bool holdBody);
// The row shows once the drag is long enough; a shorter one hides it and lets
// the ball go.
void showRow(engine::GameObject* group, engine::Rigidbody* body, bool longEnough);
// At release with the row shown: hides the row and sends the ball off.
void letGo(engine::GameObject& group, engine::Rigidbody* body, glm::vec3 velocity);

}  // namespace launch
