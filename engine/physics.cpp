#include "engine/physics.h"

#include <btBulletDynamicsCommon.h>

#include <BulletCollision/CollisionDispatch/btBoxBoxCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btSphereBoxCollisionAlgorithm.h>
#include <BulletCollision/CollisionShapes/btEmptyShape.h>
#include <LinearMath/btPoolAllocator.h>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <unordered_map>

#include "engine/engine.h"

namespace engine {

// ---------------------------------------------------------------- allocation count

namespace {
std::atomic<std::uint64_t> bulletAllocations{0};
void* countedAlloc(size_t n) {
  bulletAllocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(n);
}
void countedFree(void* p) {
  std::free(p);
}
// Installed before any Bullet object exists; frees pair with malloc either way.
const bool allocatorInstalled = (btAlignedAllocSetCustom(countedAlloc, countedFree), true);
}  // namespace

std::uint64_t Physics::libraryAllocations() {
  (void)allocatorInstalled;
  return bulletAllocations.load(std::memory_order_relaxed);
}

// ---------------------------------------------------------------- helpers

namespace {

btVector3 bt(glm::vec3 v) {
  return {v.x, v.y, v.z};
}
glm::vec3 gl(const btVector3& v) {
  return {v.x(), v.y(), v.z()};
}
btQuaternion bt(glm::quat q) {
  return {q.x, q.y, q.z, q.w};
}
glm::quat gl(const btQuaternion& q) {
  return {q.w(), q.x(), q.y(), q.z()};
}
btTransform pose(glm::vec3 p, glm::quat r) {
  return btTransform(bt(r), bt(p));
}

// Collision filter groups. Static things never meet each other; kinematic bodies
// meet dynamic bodies and triggers; ray casts and sweeps use their own bit.
enum Group : int {
  kDynamic = 1,
  kKinematic = 2,
  kStatic = 4,
  kTriggerStatic = 8,
  kTriggerMoving = 16,
  kQuery = 32,
  kEverything = 63,
};

int maskOf(int group) {
  switch (group) {
    case kDynamic:
      return kEverything;
    case kKinematic:
      return kDynamic | kTriggerStatic | kTriggerMoving | kQuery;
    case kStatic:
      return kDynamic | kTriggerMoving | kQuery;
    case kTriggerStatic:
      return kDynamic | kKinematic | kTriggerMoving | kQuery;
    case kTriggerMoving:
      return kEverything;
    default:
      return kEverything;
  }
}

// A solid contact counts while its points are this close; resting contacts hover
// around zero.
constexpr float kContactSlop = 0.005f;

}  // namespace

namespace physics_detail {

struct Entry;

// What a collision object's user pointer names.
struct Node {
  Entry* entry = nullptr;
  Collider* collider = nullptr;  // null for a rigid body's compound
  bool trigger = false;
  int group = kStatic;
  // The broadphase holds this object's bounds for its present pose (a
  // collider's own object: only its owner moves it, and updates them then).
  bool boundsCurrent = false;
};

struct Shape {
  Collider* collider = nullptr;
  std::unique_ptr<btConvexShape> shape;
  btTransform local;                          // collider centre in the object's frame
  std::unique_ptr<btCollisionObject> object;  // when not part of a body's compound
  Node node;
  int group = kStatic;
};

// One scene object taking part in the simulation.
struct Entry {
  GameObject* go = nullptr;
  Rigidbody* rb = nullptr;
  std::vector<Collider*> colliders;            // registered, in order
  std::vector<std::unique_ptr<Shape>> shapes;  // built from colliders
  std::vector<Collider*> compoundChildren;     // child index -> collider
  std::unique_ptr<btCompoundShape> compound;
  std::unique_ptr<btEmptyShape> empty;
  std::unique_ptr<btRigidBody> body;
  Node bodyNode;
  bool built = false;
  float sweepThreshold = 0;  // moves longer than this are swept
  glm::vec3 pos{0.0f}, scale{1.0f};
  glm::quat rot{1, 0, 0, 0};
  std::uint64_t synced = 0;  // the transform clock when its pose was last taken
  std::size_t index = 0;
};

}  // namespace physics_detail

using physics_detail::Entry;
using physics_detail::Node;
using physics_detail::Shape;

namespace {

Node* nodeOf(const btCollisionObject* o) {
  return o ? static_cast<Node*>(o->getUserPointer()) : nullptr;
}

std::unique_ptr<btConvexShape> makeShape(const Collider& c, glm::vec3 scale, float& extent) {
  glm::vec3 s = glm::abs(scale);
  if (auto* box = dynamic_cast<const BoxCollider*>(&c)) {
    glm::vec3 half = glm::max(glm::abs(box->size()) * s * 0.5f, glm::vec3(1e-4f));
    auto shape = std::make_unique<btBoxShape>(bt(half));
    float smallest = std::min({half.x, half.y, half.z});
    shape->setMargin(std::min(0.04f, smallest * 0.2f));
    extent = smallest;
    return shape;
  }
  if (auto* sphere = dynamic_cast<const SphereCollider*>(&c)) {
    float r = std::max(std::abs(sphere->radius()) * std::max({s.x, s.y, s.z}), 1e-4f);
    extent = r;
    return std::make_unique<btSphereShape>(r);
  }
  if (auto* cap = dynamic_cast<const CapsuleCollider*>(&c)) {
    int axis = std::clamp(cap->direction(), 0, 2);
    float across = std::max(s[(axis + 1) % 3], s[(axis + 2) % 3]);
    float r = std::max(std::abs(cap->radius()) * across, 1e-4f);
    float h = std::max(std::abs(cap->height()) * s[axis] - 2 * r, 0.0f);
    extent = r;
    if (axis == 0) return std::make_unique<btCapsuleShapeX>(r, h);
    if (axis == 2) return std::make_unique<btCapsuleShapeZ>(r, h);
    return std::make_unique<btCapsuleShape>(r, h);
  }
  extent = 0.05f;
  return std::make_unique<btSphereShape>(0.05f);
}

// ---------------------------------------------------------------- ray tests

// Exact ray tests against the shapes the colliders make, in place of Bullet's
// iterative convex cast (most of a ray cast's cost). A ray that starts inside a
// shape does not hit it. Each gives the hit fraction along from..to and the
// outward normal at the hit, in the shape's own frame.
bool raySphere(const btVector3& from, const btVector3& d, btScalar r, btScalar& t, btVector3& n) {
  btScalar c = from.length2() - r * r;
  if (c <= 0) return false;
  btScalar a = d.length2(), b = from.dot(d);
  if (b >= 0 || a <= 0) return false;  // heading away
  btScalar disc = b * b - a * c;
  if (disc < 0) return false;
  t = (-b - std::sqrt(disc)) / a;
  if (t > 1) return false;
  n = (from + d * t) / r;
  return true;
}

bool rayBox(const btVector3& from, const btVector3& d, const btVector3& half, btScalar& t,
            btVector3& n) {
  btScalar enter = 0, leave = 1;
  int axis = -1;
  for (int i = 0; i < 3; ++i) {
    if (std::abs(d[i]) < btScalar(1e-12)) {
      if (std::abs(from[i]) > half[i]) return false;
      continue;
    }
    btScalar t0 = (-half[i] - from[i]) / d[i], t1 = (half[i] - from[i]) / d[i];
    if (t0 > t1) std::swap(t0, t1);
    if (t0 > enter) enter = t0, axis = i;
    leave = std::min(leave, t1);
    if (enter > leave) return false;
  }
  if (axis < 0) return false;  // starts inside
  t = enter;
  n = btVector3(0, 0, 0);
  n[axis] = d[axis] > 0 ? -1 : 1;
  return true;
}

// A capsule along `axis`: a cylinder of half height hh and its two end spheres.
bool rayCapsule(const btVector3& from, const btVector3& d, int axis, btScalar r, btScalar hh,
                btScalar& t, btVector3& n) {
  int u = (axis + 1) % 3, v = (axis + 2) % 3;
  btScalar along = std::clamp(from[axis], -hh, hh);
  btScalar du = from[u], dv = from[v], dw = from[axis] - along;
  if (du * du + dv * dv + dw * dw <= r * r) return false;  // starts inside
  bool hit = false;
  btScalar a = d[u] * d[u] + d[v] * d[v];
  if (a > btScalar(1e-12)) {
    btScalar b = from[u] * d[u] + from[v] * d[v];
    btScalar c = from[u] * from[u] + from[v] * from[v] - r * r;
    btScalar disc = b * b - a * c;
    if (disc >= 0) {
      btScalar tc = (-b - std::sqrt(disc)) / a;
      btScalar w = from[axis] + d[axis] * tc;
      if (tc >= 0 && tc <= 1 && std::abs(w) <= hh) {
        t = tc;
        n = from + d * tc;
        n[axis] = 0;
        n /= r;
        hit = true;
      }
    }
  }
  for (btScalar end : {-hh, hh}) {
    btVector3 o = from;
    o[axis] -= end;
    btScalar ts;
    btVector3 ns;
    if (raySphere(o, d, r, ts, ns) && (!hit || ts < t)) {
      // Only the outer half of the end sphere is the capsule's surface.
      btScalar w = from[axis] + d[axis] * ts;
      if ((end < 0 && w > end) || (end > 0 && w < end)) continue;
      t = ts;
      n = ns;
      hit = true;
    }
  }
  return hit;
}

bool analytic(const btCollisionShape* shape) {
  switch (shape->getShapeType()) {
    case SPHERE_SHAPE_PROXYTYPE:
    case BOX_SHAPE_PROXYTYPE:
    case CAPSULE_SHAPE_PROXYTYPE:
    case EMPTY_SHAPE_PROXYTYPE:
      return true;
    case COMPOUND_SHAPE_PROXYTYPE: {
      auto* c = static_cast<const btCompoundShape*>(shape);
      for (int i = 0; i < c->getNumChildShapes(); ++i)
        if (!analytic(c->getChildShape(i))) return false;
      return true;
    }
    default:
      return false;
  }
}

// Tests one shape posed at `pose`; a hit closer than the callback's closest so
// far is reported to it. `child` is the compound's child index, or -1.
void rayShape(const btCollisionObject* object, const btCollisionShape* shape,
              const btTransform& pose, const btVector3& from, const btVector3& to, int child,
              btCollisionWorld::RayResultCallback& cb) {
  int type = shape->getShapeType();
  if (type == COMPOUND_SHAPE_PROXYTYPE) {
    auto* c = static_cast<const btCompoundShape*>(shape);
    for (int i = 0; i < c->getNumChildShapes(); ++i)
      rayShape(object, c->getChildShape(i), pose * c->getChildTransform(i), from, to, i, cb);
    return;
  }
  btVector3 lf = pose.invXform(from), ld = pose.invXform(to) - lf;
  btScalar t = 0;
  btVector3 n;
  bool hit = false;
  if (type == SPHERE_SHAPE_PROXYTYPE) {
    hit = raySphere(lf, ld, static_cast<const btSphereShape*>(shape)->getRadius(), t, n);
  } else if (type == BOX_SHAPE_PROXYTYPE) {
    hit = rayBox(lf, ld, static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin(), t, n);
  } else if (type == CAPSULE_SHAPE_PROXYTYPE) {
    auto* cap = static_cast<const btCapsuleShape*>(shape);
    hit = rayCapsule(lf, ld, cap->getUpAxis(), cap->getRadius(), cap->getHalfHeight(), t, n);
  }
  if (!hit || !(t < cb.m_closestHitFraction)) return;
  btCollisionWorld::LocalShapeInfo info;
  info.m_shapePart = -1;
  info.m_triangleIndex = child;
  btCollisionWorld::LocalRayResult result(object, child >= 0 ? &info : nullptr,
                                          (pose.getBasis() * n).normalized(), t);
  cb.addSingleResult(result, true);
}

// Walks the broadphase along the ray and tests what it passes.
struct RayWalk : btBroadphaseRayCallback {
  btVector3 from, to;
  btCollisionWorld::RayResultCallback* cb = nullptr;

  RayWalk(const btVector3& f, const btVector3& t, btCollisionWorld::RayResultCallback& c)
      : from(f), to(t), cb(&c) {
    btVector3 dir = (to - from).normalized();
    for (int i = 0; i < 3; ++i) {
      m_rayDirectionInverse[i] = dir[i] == btScalar(0) ? btScalar(BT_LARGE_FLOAT) : 1 / dir[i];
      m_signs[i] = m_rayDirectionInverse[i] < 0;
    }
    m_lambda_max = dir.dot(to - from);
  }

  bool process(const btBroadphaseProxy* proxy) override {
    if (cb->m_closestHitFraction == btScalar(0)) return false;
    auto* object = static_cast<btCollisionObject*>(proxy->m_clientObject);
    if (!cb->needsCollision(object->getBroadphaseHandle())) return true;
    const btCollisionShape* shape = object->getCollisionShape();
    if (analytic(shape)) {
      rayShape(object, shape, object->getWorldTransform(), from, to, -1, *cb);
    } else {
      btTransform a, b;
      a.setIdentity();
      b.setIdentity();
      a.setOrigin(from);
      b.setOrigin(to);
      btCollisionWorld::rayTestSingle(a, b, object, shape, object->getWorldTransform(), *cb);
    }
    return true;
  }
};

// ---------------------------------------------------------------- trigger boxes

// Whether two boxes overlap, by the fifteen separating axes (the three faces
// of each and the nine edge pairs), with the same tests and tolerances as
// Bullet's box-box contact generator, which reports points only for boxes
// that pass all of them. A trigger needs the answer, not the points.
bool boxesOverlap(const btTransform& ta, const btVector3& a, const btTransform& tb,
                  const btVector3& b) {
  const btMatrix3x3& ra = ta.getBasis();
  const btMatrix3x3& rb = tb.getBasis();
  const btVector3 p = tb.getOrigin() - ta.getOrigin();
  btScalar r[3][3], q[3][3], pa[3], pb[3];
  for (int i = 0; i < 3; ++i) {
    pa[i] = ra.getColumn(i).dot(p);
    pb[i] = rb.getColumn(i).dot(p);
    for (int j = 0; j < 3; ++j) {
      r[i][j] = ra.getColumn(i).dot(rb.getColumn(j));
      q[i][j] = std::abs(r[i][j]);
    }
  }
  for (int i = 0; i < 3; ++i)
    if (std::abs(pa[i]) - (a[i] + b[0] * q[i][0] + b[1] * q[i][1] + b[2] * q[i][2]) > 0)
      return false;
  for (int j = 0; j < 3; ++j)
    if (std::abs(pb[j]) - (a[0] * q[0][j] + a[1] * q[1][j] + a[2] * q[2][j] + b[j]) > 0)
      return false;
  // Edge axes: near-parallel edges make a vanishing axis, which must not
  // separate anything.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) q[i][j] += btScalar(1e-5);
  static constexpr int kNext[3] = {1, 2, 0}, kLast[3] = {2, 0, 1};
  for (int i = 0; i < 3; ++i) {
    const int i1 = kNext[i], i2 = kLast[i];
    for (int j = 0; j < 3; ++j) {
      const int j1 = kNext[j], j2 = kLast[j];
      btScalar along = pa[i2] * r[i1][j] - pa[i1] * r[i2][j];
      btScalar reach = a[i1] * q[i2][j] + a[i2] * q[i1][j] + b[j1] * q[i][j2] + b[j2] * q[i][j1];
      if (std::abs(along) - reach > SIMD_EPSILON) return false;
    }
  }
  return true;
}

// A box trigger against a box: one contact point at distance zero while they
// overlap, in a manifold made and released as Bullet's own box pair does it.
struct TriggerBoxPair : btActivatingCollisionAlgorithm {
  btPersistentManifold* manifold = nullptr;

  TriggerBoxPair(const btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* a,
                 const btCollisionObjectWrapper* b)
      : btActivatingCollisionAlgorithm(ci, a, b) {
    if (m_dispatcher->needsCollision(a->getCollisionObject(), b->getCollisionObject()))
      manifold = m_dispatcher->getNewManifold(a->getCollisionObject(), b->getCollisionObject());
  }
  ~TriggerBoxPair() override {
    if (manifold) m_dispatcher->releaseManifold(manifold);
  }

  void processCollision(const btCollisionObjectWrapper* a, const btCollisionObjectWrapper* b,
                        const btDispatcherInfo&, btManifoldResult* out) override {
    if (!manifold) return;
    out->setPersistentManifold(manifold);
    auto* sa = static_cast<const btBoxShape*>(a->getCollisionShape());
    auto* sb = static_cast<const btBoxShape*>(b->getCollisionShape());
    const btTransform& ta = a->getWorldTransform();
    const btTransform& tb = b->getWorldTransform();
    if (!boxesOverlap(ta, sa->getHalfExtentsWithMargin(), tb, sb->getHalfExtentsWithMargin()))
      return;
    // The point goes straight in: nothing reads a trigger's points but the
    // touching test, and the manifold is cleared before every step.
    btVector3 between = ta.getOrigin() - tb.getOrigin();
    btVector3 normal = between.fuzzyZero() ? btVector3(0, 1, 0) : between.normalized();
    btVector3 middle = (ta.getOrigin() + tb.getOrigin()) * btScalar(0.5);
    if (manifold->getNumContacts() > 0) return;
    btManifoldPoint point(middle, middle, normal, 0);
    point.m_positionWorldOnA = point.m_positionWorldOnB = middle;
    manifold->addManifoldPoint(point);
  }
  btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&,
                                 btManifoldResult*) override {
    return 1;
  }
  void getAllContactManifolds(btManifoldArray& manifolds) override {
    if (manifold) manifolds.push_back(manifold);
  }
};

// Box pairs: the overlap test above when either side is a trigger, Bullet's
// contact generator otherwise.
struct BoxPairCreate : btBoxBoxCollisionAlgorithm::CreateFunc {
  btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                 const btCollisionObjectWrapper* a,
                                                 const btCollisionObjectWrapper* b) override {
    int flags =
        a->getCollisionObject()->getCollisionFlags() | b->getCollisionObject()->getCollisionFlags();
    if (!(flags & btCollisionObject::CF_NO_CONTACT_RESPONSE))
      return btBoxBoxCollisionAlgorithm::CreateFunc::CreateCollisionAlgorithm(ci, a, b);
    void* memory = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(TriggerBoxPair));
    return new (memory) TriggerBoxPair(ci, a, b);
  }
};

// Pairs with a trigger are tested every step, even with both sides asleep: a
// body resting in a trigger stays inside it, and says so every step.
struct Dispatcher : btCollisionDispatcher {
  using btCollisionDispatcher::btCollisionDispatcher;
  bool needsCollision(const btCollisionObject* a, const btCollisionObject* b) override {
    if ((a->getCollisionFlags() | b->getCollisionFlags()) &
        btCollisionObject::CF_NO_CONTACT_RESPONSE)
      return a->checkCollideWith(b) && b->checkCollideWith(a);
    return btCollisionDispatcher::needsCollision(a, b);
  }
};

// Bullet's bounds pass recomputes every awake object's bounds each step; a
// collider's own object (a trigger that never sleeps) keeps the bounds worked
// out when it last moved, handed to the broadphase as the pass would.
struct World : btDiscreteDynamicsWorld {
  using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;

  void updateAabbs() override {
    for (int i = 0; i < m_collisionObjects.size(); ++i) {
      btCollisionObject* o = m_collisionObjects[i];
      if (!m_forceUpdateAllAabbs && !o->isActive()) continue;
      Node* n = nodeOf(o);
      if (n && n->boundsCurrent) {
        btBroadphaseProxy* proxy = o->getBroadphaseHandle();
        const btVector3 lo = proxy->m_aabbMin, hi = proxy->m_aabbMax;
        m_broadphasePairCache->setAabb(proxy, lo, hi, m_dispatcher1);
      } else {
        updateBounds(o);
      }
    }
  }

  void updateBounds(btCollisionObject* o) {
    updateSingleAabb(o);
    if (Node* n = nodeOf(o); n && n->collider) n->boundsCurrent = true;
  }
};

}  // namespace

// ---------------------------------------------------------------- the world

struct Physics::Impl {
  explicit Impl(Physics& owner) : self(owner) {
    // Spheres against boxes (pucks and balls against goals, walls and
    // triggers) in closed form rather than by the general convex solver.
    boxSphere.m_swapped = true;
    dispatcher.registerCollisionCreateFunc(SPHERE_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE, &sphereBox);
    dispatcher.registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, SPHERE_SHAPE_PROXYTYPE, &boxSphere);
    dispatcher.registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE, &boxBox);
    world.setGravity(bt(owner.gravity_));
    // Moved static colliders get their bounds updated where they are moved.
    world.setForceUpdateAllAabbs(false);
  }

  Physics& self;
  // A level has a handful of touching pairs at once: pools for a few hundred,
  // not Bullet's default four thousand (about 4 MB, every page written when the
  // pool is made); past that Bullet allocates each one.
  static btDefaultCollisionConstructionInfo poolSizes() {
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = kContactPoolPairs;
    info.m_defaultMaxCollisionAlgorithmPoolSize = kContactPoolPairs;
    return info;
  }
  btDefaultCollisionConfiguration config{poolSizes()};
  btSphereBoxCollisionAlgorithm::CreateFunc sphereBox, boxSphere;
  BoxPairCreate boxBox;
  Dispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  World world{&dispatcher, &broadphase, &solver, &config};

  std::vector<std::unique_ptr<Entry>> entries;
  std::unordered_map<const GameObject*, Entry*> byObject;

  // Touching object pairs by serial (a created before b), sorted by serial, so
  // contacts reach scripts in the same order on every run whatever the heap's
  // layout; the weak references reach the objects, if they still exist.
  struct Pair {
    std::uint64_t a;
    std::uint64_t b;
    bool trigger;
    std::weak_ptr<GameObject> wa, wb;
    glm::vec3 point, normal, relativeVelocity;  // normal from b toward a; a's velocity minus b's
  };
  std::vector<Pair> previous, current, swept;

  enum class Kind { TriggerEnter, TriggerStay, TriggerExit, CollisionEnter, CollisionExit };
  struct Event {
    Kind kind;
    std::weak_ptr<GameObject> a, b;
    glm::vec3 point, normal, relativeVelocity;
  };
  std::vector<Event> events;

  // ---- entries ----

  Entry& entryFor(GameObject& go) {
    if (auto it = byObject.find(&go); it != byObject.end()) return *it->second;
    auto e = std::make_unique<Entry>();
    e->go = &go;
    e->index = entries.size();
    Entry& ref = *e;
    byObject.emplace(&go, &ref);
    entries.push_back(std::move(e));
    unbuilt = true;
    return ref;
  }

  void dropIfEmpty(Entry& e) {
    if (e.rb || !e.colliders.empty()) return;
    teardown(e);
    byObject.erase(e.go);
    std::size_t i = e.index;
    if (i + 1 != entries.size()) {
      std::swap(entries[i], entries.back());
      entries[i]->index = i;
    }
    entries.pop_back();
  }

  static btRigidBody* bodyOf(const Rigidbody& rb) {
    Entry* e = rb.entry_;
    if (!e) return nullptr;
    if (!e->built && rb.physics_) rb.physics_->impl_->build(*e);
    return e->body.get();
  }

  std::uint64_t syncedClock = ~std::uint64_t(0);
  bool unbuilt = true;  // an entry was added or torn down since the last sync

  void build(Entry& e) {
    if (e.built) return;
    e.built = true;
    Transform& t = e.go->transform();
    e.pos = t.position();
    e.rot = t.rotation();
    e.scale = t.lossyScale();
    btTransform world0 = pose(e.pos, e.rot);
    bool hasBody = e.rb != nullptr;
    bool kinematic = hasBody && e.rb->isKinematic_;
    int bodyGroup = kinematic ? kKinematic : kDynamic;

    e.sweepThreshold = 1e30f;
    for (Collider* c : e.colliders) {
      auto s = std::make_unique<Shape>();
      s->collider = c;
      float extent = 0;
      s->shape = makeShape(*c, e.scale, extent);
      // A move shorter than the shape's thickness leaves no gap between the
      // poses of two steps; a little under it, for contacts right at the edge.
      e.sweepThreshold = std::min(e.sweepThreshold, 1.8f * extent);
      s->local = btTransform(btQuaternion::getIdentity(), bt(c->center_ * e.scale));
      s->node = {&e, c, c->isTrigger_, kStatic};
      if (c->isTrigger_)
        s->group = hasBody ? kTriggerMoving : kTriggerStatic;
      else
        s->group = hasBody ? bodyGroup : kStatic;
      s->node.group = s->group;
      e.shapes.push_back(std::move(s));
    }

    if (hasBody) {
      Rigidbody& rb = *e.rb;
      e.compoundChildren.clear();
      btCollisionShape* shape = nullptr;
      int solids = 0;
      for (auto& s : e.shapes)
        if (!s->node.trigger) ++solids;
      Shape* only = nullptr;
      for (auto& s : e.shapes)
        if (!s->node.trigger) only = s.get();
      if (solids == 1 && only->collider->center_ == glm::vec3(0.0f)) {
        // One centred collider: the shape itself, so the specialised pair
        // algorithms apply and no compound bookkeeping runs per pair.
        shape = only->shape.get();
        e.compoundChildren.push_back(only->collider);
      } else if (solids > 0) {
        e.compound = std::make_unique<btCompoundShape>(true, solids);
        for (auto& s : e.shapes) {
          if (s->node.trigger) continue;
          e.compound->addChildShape(s->local, s->shape.get());
          e.compoundChildren.push_back(s->collider);
        }
        shape = e.compound.get();
      } else {
        e.empty = std::make_unique<btEmptyShape>();
        shape = e.empty.get();
      }
      float mass = kinematic ? 0.0f : std::max(rb.mass_, 1e-4f);
      btVector3 inertia(0, 0, 0);
      if (!kinematic) {
        if (solids > 0)
          shape->calculateLocalInertia(mass, inertia);
        else
          inertia = btVector3(mass, mass, mass) * 0.1f;
      }
      btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
      info.m_startWorldTransform = world0;
      e.body = std::make_unique<btRigidBody>(info);
      if (kinematic) {
        e.body->setCollisionFlags(e.body->getCollisionFlags() |
                                  btCollisionObject::CF_KINEMATIC_OBJECT);
        e.body->setActivationState(DISABLE_DEACTIVATION);
      }
      e.bodyNode = {&e, nullptr, false, bodyGroup};
      e.body->setUserPointer(&e.bodyNode);
      world.addRigidBody(e.body.get(), bodyGroup, solids > 0 ? maskOf(bodyGroup) : 0);
      applyProperties(e);
      if (!kinematic) {
        e.body->setLinearVelocity(bt(rb.velocity_));
        e.body->setAngularVelocity(bt(rb.angularVelocity_));
      }
    }

    for (auto& s : e.shapes) {
      if (hasBody && !s->node.trigger) continue;
      s->object = std::make_unique<btCollisionObject>();
      s->object->setCollisionShape(s->shape.get());
      s->object->setWorldTransform(world0 * s->local);
      int flags = s->object->getCollisionFlags() | btCollisionObject::CF_STATIC_OBJECT;
      if (s->node.trigger) {
        flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
        // A trigger's pairs are tested whether it sleeps or not (Dispatcher);
        // one that stays where it is sleeps, so its bounds aren't worked out
        // again every step. One on a body follows the body.
        s->object->setActivationState(hasBody ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
      } else {
        // Asleep, so its pairs with sleeping bodies cost nothing.
        s->object->setActivationState(ISLAND_SLEEPING);
      }
      s->object->setCollisionFlags(flags);
      s->object->setUserPointer(&s->node);
      world.addCollisionObject(s->object.get(), s->group, maskOf(s->group));
    }
  }

  void teardown(Entry& e) {
    unbuilt = true;
    if (!e.built) return;
    e.built = false;
    if (e.body) {
      if (e.rb && !e.rb->isKinematic_) {
        e.rb->velocity_ = gl(e.body->getLinearVelocity());
        e.rb->angularVelocity_ = gl(e.body->getAngularVelocity());
      }
      world.removeRigidBody(e.body.get());
      e.body.reset();
    }
    for (auto& s : e.shapes)
      if (s->object) world.removeCollisionObject(s->object.get());
    e.compound.reset();
    e.empty.reset();
    e.shapes.clear();
    e.compoundChildren.clear();
  }

  void applyProperties(Entry& e) {
    if (!e.body || !e.rb) return;
    Rigidbody& rb = *e.rb;
    btRigidBody& b = *e.body;
    if (rb.useGravity_ && !rb.isKinematic_) {
      b.setFlags(b.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
      b.setGravity(world.getGravity());
    } else {
      b.setFlags(b.getFlags() | BT_DISABLE_WORLD_GRAVITY);
      b.setGravity(btVector3(0, 0, 0));
    }
    // Per-second drag as a fraction lost per second.
    b.setDamping(1.0f - std::exp(-std::max(rb.drag_, 0.0f)),
                 1.0f - std::exp(-std::max(rb.angularDrag_, 0.0f)));
    unsigned c = rb.constraints_;
    b.setLinearFactor(btVector3(c & Rigidbody::FreezePositionX ? 0 : 1,
                                c & Rigidbody::FreezePositionY ? 0 : 1,
                                c & Rigidbody::FreezePositionZ ? 0 : 1));
    b.setAngularFactor(btVector3(c & Rigidbody::FreezeRotationX ? 0 : 1,
                                 c & Rigidbody::FreezeRotationY ? 0 : 1,
                                 c & Rigidbody::FreezeRotationZ ? 0 : 1));
    b.activate(true);
  }

  // ---- transforms ----

  // Takes the poses of the objects that moved since the last sync (the world
  // poses are worked out for those alone); nothing at all when no transform
  // changed and no entry waits to be built.
  void sync() {
    const std::uint64_t clock = Transform::changeClock();
    if (clock == syncedClock && !unbuilt) return;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      Entry& e = *entries[i];
      if (!e.built) {
        build(e);
        e.synced = clock;
        continue;
      }
      Transform& t = e.go->transform();
      if (t.lastChangeAbove() <= e.synced) continue;
      e.synced = clock;
      glm::vec3 p = t.position();
      glm::quat r = t.rotation();
      glm::vec3 s = t.lossyScale();
      if (s != e.scale) {
        teardown(e);
        build(e);
        continue;
      }
      if (p == e.pos && r == e.rot) continue;
      moved(e, p, r);
    }
    syncedClock = clock;
    unbuilt = false;
  }

  void moved(Entry& e, glm::vec3 p, glm::quat r) {
    btTransform from = pose(e.pos, e.rot), to = pose(p, r);
    if (e.rb && glm::length(p - e.pos) > e.sweepThreshold) sweep(e, from, to);
    if (e.body) {
      e.body->setWorldTransform(to);
      // Kinematic bodies keep the old interpolation pose: the step derives their
      // velocity from it.
      if (!e.rb->isKinematic_) e.body->setInterpolationWorldTransform(to);
      e.body->activate(true);
      world.updateSingleAabb(e.body.get());
    }
    for (auto& s : e.shapes) {
      if (!s->object) continue;
      s->object->setWorldTransform(to * s->local);
      world.updateBounds(s->object.get());
      if (!s->node.trigger) wakeTouching(s->object.get());
    }
    e.pos = p;
    e.rot = r;
  }

  // Bodies asleep on a static collider that moves must wake to follow it.
  void wakeTouching(btCollisionObject* moved) {
    int n = dispatcher.getNumManifolds();
    for (int i = 0; i < n; ++i) {
      btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
      if (m->getNumContacts() == 0) continue;
      const btCollisionObject* other = m->getBody0() == moved   ? m->getBody1()
                                       : m->getBody1() == moved ? m->getBody0()
                                                                : nullptr;
      if (other && !other->isStaticOrKinematicObject())
        const_cast<btCollisionObject*>(other)->activate(true);
    }
  }

  struct SweepCallback : btCollisionWorld::ConvexResultCallback {
    Entry* self = nullptr;
    Shape* shape = nullptr;
    Impl* impl = nullptr;
    bool needsCollision(btBroadphaseProxy* proxy) const override {
      if (!ConvexResultCallback::needsCollision(proxy)) return false;
      Node* n = nodeOf(static_cast<const btCollisionObject*>(proxy->m_clientObject));
      if (!n || n->entry == self) return false;
      // Already touching at the start: the end pose alone says whether it still
      // is, and casting out of an overlap is the costly case.
      return !impl->touching(*self->go, *n->entry->go, shape->node.trigger || n->trigger);
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorld) override {
      Node* n = nodeOf(r.m_hitCollisionObject);
      if (!n) return 1;
      bool trigger = shape->node.trigger || n->trigger;
      glm::vec3 normal = gl(normalInWorld ? r.m_hitNormalLocal
                                          : r.m_hitCollisionObject->getWorldTransform().getBasis() *
                                                r.m_hitNormalLocal);
      // The hit normal points from the other object toward the mover.
      impl->addPair(impl->swept, *self->go, *n->entry->go, trigger, gl(r.m_hitPointLocal), normal,
                    glm::vec3(0.0f));
      return 1;  // keep the closest fraction at 1: every hit along the way counts
    }
  };

  void sweep(Entry& e, const btTransform& from, const btTransform& to) {
    for (auto& s : e.shapes) {
      SweepCallback cb;
      cb.self = &e;
      cb.shape = s.get();
      cb.impl = this;
      cb.m_collisionFilterGroup = s->group;
      cb.m_collisionFilterMask = maskOf(s->group);
      world.convexSweepTest(s->shape.get(), from * s->local, to * s->local, cb, 0);
    }
  }

  void writeBack() {
    for (auto& ep : entries) {
      Entry& e = *ep;
      if (!e.body || e.rb->isKinematic_ || !e.body->isActive()) continue;
      const btTransform& w = e.body->getWorldTransform();
      Transform& t = e.go->transform();
      t.setPosition(gl(w.getOrigin()));
      t.setRotation(gl(w.getRotation()));
      e.pos = t.position();
      e.rot = t.rotation();
      e.synced = Transform::changeClock();  // its own move is no news to the next sync
      btTransform now = pose(e.pos, e.rot);
      for (auto& s : e.shapes) {
        if (!s->object) continue;
        s->object->setWorldTransform(now * s->local);
        world.updateBounds(s->object.get());
      }
    }
  }

  // ---- contacts ----

  void addPair(std::vector<Pair>& to, GameObject& x, GameObject& y, bool trigger, glm::vec3 point,
               glm::vec3 normalTowardX, glm::vec3 relVelXminusY) {
    if (&x == &y) return;
    if (x.serial() < y.serial())
      to.push_back({x.serial(), y.serial(), trigger, x.weak_from_this(), y.weak_from_this(), point,
                    normalTowardX, relVelXminusY});
    else
      to.push_back({y.serial(), x.serial(), trigger, y.weak_from_this(), x.weak_from_this(), point,
                    -normalTowardX, -relVelXminusY});
  }

  bool touching(GameObject& x, GameObject& y, bool trigger) const {
    Pair key{std::min(x.serial(), y.serial()),
             std::max(x.serial(), y.serial()),
             trigger,
             {},
             {},
             {},
             {},
             {}};
    return std::binary_search(previous.begin(), previous.end(), key, less);
  }

  static bool less(const Pair& p, const Pair& q) {
    if (p.a != q.a) return p.a < q.a;
    if (p.b != q.b) return p.b < q.b;
    return p.trigger < q.trigger;
  }
  static bool same(const Pair& p, const Pair& q) {
    return p.a == q.a && p.b == q.b && p.trigger == q.trigger;
  }

  static glm::vec3 velocityOf(const btCollisionObject* o) {
    if (auto* b = btRigidBody::upcast(o)) return gl(b->getLinearVelocity());
    return glm::vec3(0.0f);
  }

  void clearTriggerManifolds() {
    int n = dispatcher.getNumManifolds();
    for (int i = 0; i < n; ++i) {
      btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
      if ((m->getBody0()->getCollisionFlags() | m->getBody1()->getCollisionFlags()) &
          btCollisionObject::CF_NO_CONTACT_RESPONSE)
        m->clearManifold();
    }
  }

  void collectPairs() {
    current.clear();
    int n = dispatcher.getNumManifolds();
    for (int i = 0; i < n; ++i) {
      btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
      Node* n0 = nodeOf(m->getBody0());
      Node* n1 = nodeOf(m->getBody1());
      if (!n0 || !n1 || n0->entry == n1->entry) continue;
      bool trigger = n0->trigger || n1->trigger;
      float limit = trigger ? 0.0f : kContactSlop;
      int best = -1;
      float bestDistance = 1e30f;
      for (int k = 0; k < m->getNumContacts(); ++k) {
        float d = m->getContactPoint(k).getDistance();
        if (d <= limit && d < bestDistance) {
          bestDistance = d;
          best = k;
        }
      }
      if (best < 0) continue;
      const btManifoldPoint& pt = m->getContactPoint(best);
      addPair(current, *n0->entry->go, *n1->entry->go, trigger, gl(pt.getPositionWorldOnB()),
              gl(pt.m_normalWorldOnB), velocityOf(m->getBody0()) - velocityOf(m->getBody1()));
    }
    current.insert(current.end(), swept.begin(), swept.end());
    swept.clear();
    std::sort(current.begin(), current.end(), less);
    current.erase(std::unique(current.begin(), current.end(), same), current.end());
  }

  void push(Kind k, const Pair& p) {
    events.push_back({k, p.wa, p.wb, p.point, p.normal, p.relativeVelocity});
  }

  void diffPairs() {
    events.clear();
    std::size_t i = 0, j = 0;
    while (i < previous.size() || j < current.size()) {
      bool takePrev = j == current.size() || (i < previous.size() && less(previous[i], current[j]));
      bool takeCur = i == previous.size() || (j < current.size() && less(current[j], previous[i]));
      if (takePrev) {
        const Pair& p = previous[i++];
        push(p.trigger ? Kind::TriggerExit : Kind::CollisionExit, p);
      } else if (takeCur) {
        const Pair& c = current[j++];
        push(c.trigger ? Kind::TriggerEnter : Kind::CollisionEnter, c);
      } else {
        const Pair& c = current[j++];
        ++i;
        if (c.trigger) push(Kind::TriggerStay, c);
      }
    }
    previous.swap(current);
    current.clear();
  }

  static void deliverTo(GameObject& receiver, GameObject& other, const Event& ev, bool flip) {
    // Both sides hear of a contact even if the first one's callback switched
    // its own object off.
    if (receiver.isDestroyed() || !receiver.activeInHierarchy() || other.isDestroyed()) return;
    Collision col;
    col.other = &other;
    col.point = ev.point;
    col.normal = flip ? -ev.normal : ev.normal;
    col.relativeVelocity = flip ? ev.relativeVelocity : -ev.relativeVelocity;
    // By index: a callback may add components to the receiver.
    for (std::size_t i = 0; i < receiver.components().size(); ++i) {
      if (!receiver.components()[i]->hearsContacts()) continue;
      std::shared_ptr<Component> c = receiver.components()[i];
      if (c->isDestroyed() || !c->isActiveAndEnabled()) continue;
      switch (ev.kind) {
        case Kind::TriggerEnter:
          c->onTriggerEnter(other);
          break;
        case Kind::TriggerStay:
          c->onTriggerStay(other);
          break;
        case Kind::TriggerExit:
          c->onTriggerExit(other);
          break;
        case Kind::CollisionEnter:
          c->onCollisionEnter(col);
          break;
        case Kind::CollisionExit:
          c->onCollisionExit(col);
          break;
      }
    }
  }

  void deliver() {
    for (std::size_t i = 0; i < events.size(); ++i) {
      auto a = events[i].a.lock();
      auto b = events[i].b.lock();
      if (!a || !b) continue;
      deliverTo(*a, *b, events[i], false);
      deliverTo(*b, *a, events[i], true);
    }
    events.clear();
  }
};

// ---------------------------------------------------------------- Physics

Physics::Physics() : impl_(std::make_unique<Impl>(*this)) {}

Physics::~Physics() {
  for (auto& e : impl_->entries) {
    impl_->teardown(*e);
    if (e->rb) {
      e->rb->entry_ = nullptr;
      e->rb->physics_ = nullptr;
    }
    for (Collider* c : e->colliders) {
      c->entry_ = nullptr;
      c->physics_ = nullptr;
    }
  }
  impl_->entries.clear();
}

Physics& Physics::get(Engine& e) {
  if (auto* p = e.service<Physics>()) return *p;
  return e.addService(std::make_unique<Physics>());
}

void Physics::setGravity(glm::vec3 g) {
  gravity_ = g;
  impl_->world.setGravity(bt(g));
  for (auto& e : impl_->entries) impl_->applyProperties(*e);
}

int Physics::contactPoolPairs() const {
  return impl_->config.getPersistentManifoldPool()->getMaxCount();
}

int Physics::collisionAlgorithmPoolSize() const {
  return impl_->config.getCollisionAlgorithmPool()->getMaxCount();
}

int Physics::objectCount() const {
  return impl_->world.getNumCollisionObjects();
}

void Physics::syncTransforms() {
  impl_->sync();
}

void Physics::fixedStep(float dt) {
  Impl& m = *impl_;
  m.sync();
  // Trigger contacts are rebuilt every step, so a pair that separated is gone.
  m.clearTriggerManifolds();
  m.world.stepSimulation(dt, 0, dt);
  m.writeBack();
  m.collectPairs();
  m.diffPairs();
  m.deliver();
}

bool Physics::raycast(glm::vec3 origin, glm::vec3 direction, float maxDistance, RaycastHit& hit,
                      bool hitTriggers) {
  float len = glm::length(direction);
  if (!(len > 1e-8f) || !(maxDistance > 0)) return false;
  impl_->sync();
  glm::vec3 dir = direction / len;
  float reach = std::min(maxDistance, 1e6f);
  btVector3 from = bt(origin), to = bt(origin + dir * reach);

  struct Callback : btCollisionWorld::ClosestRayResultCallback {
    using ClosestRayResultCallback::ClosestRayResultCallback;
    bool triggers = false;
    int child = -1;
    bool needsCollision(btBroadphaseProxy* proxy) const override {
      if (!ClosestRayResultCallback::needsCollision(proxy)) return false;
      auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
      return triggers || !(o->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE);
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
      child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
      return ClosestRayResultCallback::addSingleResult(r, normalInWorld);
    }
  } cb(from, to);
  cb.triggers = hitTriggers;
  cb.m_collisionFilterGroup = kQuery;
  cb.m_collisionFilterMask = kEverything;
  RayWalk walk(from, to, cb);
  impl_->world.getBroadphase()->rayTest(from, to, walk);
  if (!cb.hasHit()) return false;
  Node* n = nodeOf(cb.m_collisionObject);
  if (!n) return false;
  hit.point = gl(cb.m_hitPointWorld);
  hit.normal = glm::normalize(gl(cb.m_hitNormalWorld));
  hit.distance = glm::length(hit.point - origin);
  hit.gameObject = n->entry->go;
  hit.rigidbody = n->entry->rb;
  hit.collider = n->collider;
  if (!hit.collider) {
    auto& kids = n->entry->compoundChildren;
    hit.collider = cb.child >= 0 && std::size_t(cb.child) < kids.size()
                       ? kids[std::size_t(cb.child)]
                   : kids.empty() ? nullptr
                                  : kids.front();
  }
  return true;
}

void Physics::add(Collider& c) {
  Entry& e = impl_->entryFor(c.gameObject());
  impl_->teardown(e);
  e.colliders.push_back(&c);
  c.entry_ = &e;
  c.physics_ = this;
}

void Physics::remove(Collider& c) {
  Entry* e = c.entry_;
  c.entry_ = nullptr;
  c.physics_ = nullptr;
  if (!e) return;
  impl_->teardown(*e);
  std::erase(e->colliders, &c);
  impl_->dropIfEmpty(*e);
}

void Physics::add(Rigidbody& rb) {
  Entry& e = impl_->entryFor(rb.gameObject());
  impl_->teardown(e);
  e.rb = &rb;
  rb.entry_ = &e;
  rb.physics_ = this;
}

void Physics::remove(Rigidbody& rb) {
  Entry* e = rb.entry_;
  if (!e) return;
  impl_->teardown(*e);  // keeps the body's velocity in the component
  rb.entry_ = nullptr;
  rb.physics_ = nullptr;
  e->rb = nullptr;
  impl_->dropIfEmpty(*e);
}

void Physics::changed(Entry* e) {
  if (e) impl_->teardown(*e);  // rebuilt at the next sync
}

// ---------------------------------------------------------------- Rigidbody

Rigidbody::Rigidbody(const Rigidbody& o)
    : Component(o),
      mass_(o.mass_),
      useGravity_(o.useGravity_),
      isKinematic_(o.isKinematic_),
      drag_(o.drag_),
      angularDrag_(o.angularDrag_),
      constraints_(o.constraints_),
      velocity_(o.velocity()),
      angularVelocity_(o.angularVelocity()) {}

Rigidbody::~Rigidbody() {
  if (physics_) physics_->remove(*this);
}

void Rigidbody::onEnable() {
  Physics::get(engine()).add(*this);
}
void Rigidbody::onDisable() {
  if (physics_) physics_->remove(*this);
}

namespace {
// The body in the simulation, built now if the next step has not built it yet;
// null while the component is outside the simulation.
btRigidBody* liveBody(const Rigidbody& rb) {
  return Physics::Impl::bodyOf(rb);
}
}  // namespace

void Rigidbody::applyProperties() {
  if (physics_ && entry_) physics_->impl_->applyProperties(*entry_);
}

void Rigidbody::setMass(float m) {
  if (m == mass_) return;
  mass_ = m;
  if (physics_) physics_->changed(entry_);
}

void Rigidbody::setUseGravity(bool on) {
  useGravity_ = on;
  applyProperties();
}

void Rigidbody::setIsKinematic(bool on) {
  if (on == isKinematic_) return;
  if (physics_ && entry_ && entry_->body && !isKinematic_) {
    velocity_ = gl(entry_->body->getLinearVelocity());
    angularVelocity_ = gl(entry_->body->getAngularVelocity());
  }
  isKinematic_ = on;
  if (physics_) physics_->changed(entry_);
}

void Rigidbody::setDrag(float d) {
  drag_ = d;
  applyProperties();
}

void Rigidbody::setAngularDrag(float d) {
  angularDrag_ = d;
  applyProperties();
}

void Rigidbody::setConstraints(unsigned c) {
  constraints_ = c;
  applyProperties();
}

glm::vec3 Rigidbody::velocity() const {
  if (entry_ && entry_->body && !isKinematic_) return gl(entry_->body->getLinearVelocity());
  return velocity_;
}

void Rigidbody::setVelocity(glm::vec3 v) {
  velocity_ = v;
  if (auto* b = liveBody(*this); b && !isKinematic_) {
    b->setLinearVelocity(bt(v));
    b->activate(true);
  }
}

glm::vec3 Rigidbody::angularVelocity() const {
  if (entry_ && entry_->body && !isKinematic_) return gl(entry_->body->getAngularVelocity());
  return angularVelocity_;
}

void Rigidbody::setAngularVelocity(glm::vec3 w) {
  angularVelocity_ = w;
  if (auto* b = liveBody(*this); b && !isKinematic_) {
    b->setAngularVelocity(bt(w));
    b->activate(true);
  }
}

void Rigidbody::addForce(glm::vec3 f, ForceMode mode) {
  if (isKinematic_) return;
  btRigidBody* b = liveBody(*this);
  float m = std::max(mass_, 1e-4f);
  if (!b) {
    // Outside the simulation only instant changes can be kept.
    if (mode == ForceMode::Impulse) velocity_ += f / m;
    if (mode == ForceMode::VelocityChange) velocity_ += f;
    return;
  }
  switch (mode) {
    case ForceMode::Force:
      b->applyCentralForce(bt(f));
      break;
    case ForceMode::Acceleration:
      b->applyCentralForce(bt(f * m));
      break;
    case ForceMode::Impulse:
      b->applyCentralImpulse(bt(f));
      break;
    case ForceMode::VelocityChange:
      b->setLinearVelocity(b->getLinearVelocity() + bt(f) * b->getLinearFactor());
      break;
  }
  b->activate(true);
}

void Rigidbody::addTorque(glm::vec3 t, ForceMode mode) {
  if (isKinematic_) return;
  btRigidBody* b = liveBody(*this);
  if (!b) {
    if (mode == ForceMode::VelocityChange) angularVelocity_ += t;
    return;
  }
  btMatrix3x3 invI = b->getInvInertiaTensorWorld();
  switch (mode) {
    case ForceMode::Force:
      b->applyTorque(bt(t));
      break;
    case ForceMode::Acceleration:
      if (invI.determinant() != 0) b->applyTorque(invI.inverse() * bt(t));
      break;
    case ForceMode::Impulse:
      b->applyTorqueImpulse(bt(t));
      break;
    case ForceMode::VelocityChange:
      b->setAngularVelocity(b->getAngularVelocity() + bt(t) * b->getAngularFactor());
      break;
  }
  b->activate(true);
}

bool Rigidbody::isSleeping() const {
  return entry_ && entry_->body && !entry_->body->isActive();
}

void Rigidbody::wakeUp() {
  if (auto* b = liveBody(*this)) b->activate(true);
}

// ---------------------------------------------------------------- colliders

Collider::Collider(const Collider& o)
    : Component(o), isTrigger_(o.isTrigger_), center_(o.center_) {}

Collider::~Collider() {
  if (physics_) physics_->remove(*this);
}

void Collider::onEnable() {
  Physics::get(engine()).add(*this);
}
void Collider::onDisable() {
  if (physics_) physics_->remove(*this);
}

void Collider::shapeChanged() {
  if (physics_) physics_->changed(entry_);
}

void Collider::setIsTrigger(bool on) {
  if (on == isTrigger_) return;
  isTrigger_ = on;
  shapeChanged();
}

void Collider::setCenter(glm::vec3 c) {
  center_ = c;
  shapeChanged();
}

Rigidbody* Collider::attachedRigidbody() const {
  auto* rb = gameObject().getComponent<Rigidbody>();
  return rb && rb->enabled() ? rb : nullptr;
}

void BoxCollider::setSize(glm::vec3 s) {
  size_ = s;
  shapeChanged();
}

void SphereCollider::setRadius(float r) {
  radius_ = r;
  shapeChanged();
}

void CapsuleCollider::setRadius(float r) {
  radius_ = r;
  shapeChanged();
}

void CapsuleCollider::setHeight(float h) {
  height_ = h;
  shapeChanged();
}

void CapsuleCollider::setDirection(int axis) {
  direction_ = axis;
  shapeChanged();
}

}  // namespace engine
