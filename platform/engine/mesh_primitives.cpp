#include "platform/engine/mesh_primitives.hpp"

#include <cstdint>
#include <vector>

#include "platform/engine/mesh.hpp"

namespace swkit {

namespace {

constexpr float kTwoPi = 6.28318530717958647692f;
constexpr float kPi = 3.14159265358979323846f;

struct Arrays {
  std::vector<Vector3> v, n;
  std::vector<Vector2> uv;
  std::vector<std::uint32_t> t;

  std::uint32_t add(Vector3 p, Vector3 normal, Vector2 texture) {
    v.push_back(p);
    n.push_back(normal);
    uv.push_back(texture);
    return static_cast<std::uint32_t>(v.size() - 1);
  }
  void tri(std::uint32_t a, std::uint32_t b, std::uint32_t c) { t.insert(t.end(), {a, b, c}); }
  // Triangles of a grid of (nu + 1) * (nv + 1) vertices from `first`, u fastest, whose vertices
  // were laid so that cross(up the grid, along the grid) points to the front.
  void grid(std::uint32_t first, int nu, int nv, bool flip = false) {
    const auto row = static_cast<std::uint32_t>(nu + 1);
    for (int j = 0; j < nv; ++j)
      for (int i = 0; i < nu; ++i) {
        std::uint32_t a = first + static_cast<std::uint32_t>(j) * row + static_cast<std::uint32_t>(i);
        std::uint32_t b = a + 1, c = a + row, d = c + 1;
        if (flip) {
          tri(a, b, c);
          tri(c, b, d);
        } else {
          tri(a, c, b);
          tri(c, d, b);
        }
      }
  }
};

float fraction(int i, int n) { return static_cast<float>(i) / static_cast<float>(n); }

int axisOf(Vector3 a) { return a.x != 0 ? 0 : (a.y != 0 ? 1 : 2); }

// One face of the cube (or the plane): outward normal n, in-plane axes a (u) and b (v), with
// cross(b, a) = n. Corners (0, 0), (1, 0), (0, 1), (1, 1) of the grid are the unit face's corners.
void face(Arrays& out, Vector3 n, Vector3 a, Vector3 b, int nu, int nv, Vector3 size, float depth) {
  const auto first = static_cast<std::uint32_t>(out.v.size());
  for (int j = 0; j <= nv; ++j)
    for (int i = 0; i <= nu; ++i) {
      float u = fraction(i, nu), w = fraction(j, nv);
      out.add((depth * n + (u - 0.5f) * a + (w - 0.5f) * b) * size, n, {u, w});
    }
  out.grid(first, nu, nv);
}

void buildPlane(Arrays& out, const PrimitiveShape& s) {
  // The xy plane facing -z, like a quad (z written as 0, never as a product that could be -0).
  const int nu = s.segments[0], nv = s.segments[1];
  const auto first = static_cast<std::uint32_t>(out.v.size());
  for (int j = 0; j <= nv; ++j)
    for (int i = 0; i <= nu; ++i) {
      float u = fraction(i, nu), w = fraction(j, nv);
      out.add({(u - 0.5f) * s.size.x, (w - 0.5f) * s.size.y, 0}, {0, 0, -1}, {u, w});
    }
  out.grid(first, nu, nv);
}

void buildCube(Arrays& out, const PrimitiveShape& s) {
  // Each face: its outward normal, then its u and v axes.
  static const Vector3 faces[6][3] = {
      {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}},
      {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
      {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},   {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}},
  };
  for (const auto& f : faces)
    face(out, f[0], f[1], f[2], s.segments[static_cast<size_t>(axisOf(f[1]))],
         s.segments[static_cast<size_t>(axisOf(f[2]))], s.size, 0.5f);
}

// The wall of a tube of radius r along y: normals outward, or inward for an inner wall.
void wall(Arrays& out, int around, int rings, float r, float height, bool inward) {
  const auto first = static_cast<std::uint32_t>(out.v.size());
  for (int j = 0; j <= rings; ++j)
    for (int i = 0; i <= around; ++i) {
      float a = kTwoPi * fraction(i, around);
      Vector3 radial(std::cos(a), 0, std::sin(a));
      if (i == around) radial = {1, 0, 0};  // the seam closes exactly
      float y = height * (fraction(j, rings) - 0.5f);
      out.add(Vector3(r * radial.x, y, r * radial.z), inward ? -radial : radial,
              {fraction(i, around), fraction(j, rings)});
    }
  out.grid(first, around, rings, inward);
}

// A ring at height y between radii inner (0: a disc) and outer, facing +y (top) or -y.
void annulus(Arrays& out, int around, float inner, float outer, float y, bool top) {
  Vector3 n(0, top ? 1.0f : -1.0f, 0);
  const auto first = static_cast<std::uint32_t>(out.v.size());
  for (int i = 0; i <= around; ++i) {
    float a = kTwoPi * fraction(i, around);
    float c = i == around ? 1.0f : std::cos(a), s = i == around ? 0.0f : std::sin(a);
    float k = inner / outer;
    out.add({outer * c, y, outer * s}, n, {0.5f + 0.5f * c, 0.5f + 0.5f * s});
    out.add({inner * c, y, inner * s}, n, {0.5f + 0.5f * k * c, 0.5f + 0.5f * k * s});
  }
  for (int i = 0; i < around; ++i) {
    std::uint32_t o0 = first + 2 * static_cast<std::uint32_t>(i), n0 = o0 + 1, o1 = o0 + 2, n1 = o0 + 3;
    if (top) {
      out.tri(n0, o1, o0);
      if (inner > 0) out.tri(n0, n1, o1);
    } else {
      out.tri(n0, o0, o1);
      if (inner > 0) out.tri(n0, o1, n1);
    }
  }
}

void buildCylinder(Arrays& out, const PrimitiveShape& s) {
  wall(out, s.segments[0], s.rings, s.radius, s.height, false);
  if (!s.caps) return;
  annulus(out, s.segments[0], 0, s.radius, 0.5f * s.height, true);
  annulus(out, s.segments[0], 0, s.radius, -0.5f * s.height, false);
}

void buildPipe(Arrays& out, const PrimitiveShape& s) {
  wall(out, s.segments[0], s.rings, s.radius, s.height, false);
  wall(out, s.segments[0], s.rings, s.innerRadius, s.height, true);
  annulus(out, s.segments[0], s.innerRadius, s.radius, 0.5f * s.height, true);
  annulus(out, s.segments[0], s.innerRadius, s.radius, -0.5f * s.height, false);
}

void buildSphere(Arrays& out, const PrimitiveShape& s) {
  const int around = s.segments[0], rings = s.rings;
  const auto first = static_cast<std::uint32_t>(out.v.size());
  for (int j = 0; j <= rings; ++j) {
    float lat = kPi * fraction(j, rings) - 0.5f * kPi;
    float cl = (j == 0 || j == rings) ? 0.0f : std::cos(lat);
    float sl = j == 0 ? -1.0f : (j == rings ? 1.0f : std::sin(lat));
    for (int i = 0; i <= around; ++i) {
      float a = kTwoPi * fraction(i, around);
      float ca = i == around ? 1.0f : std::cos(a), sa = i == around ? 0.0f : std::sin(a);
      Vector3 n(cl * ca, sl, cl * sa);
      out.add(s.radius * n, n, {fraction(i, around), fraction(j, rings)});
    }
  }
  // The grid without the triangles that shrink to nothing at the poles.
  const auto row = static_cast<std::uint32_t>(around + 1);
  for (int j = 0; j < rings; ++j)
    for (int i = 0; i < around; ++i) {
      std::uint32_t a = first + static_cast<std::uint32_t>(j) * row + static_cast<std::uint32_t>(i);
      std::uint32_t b = a + 1, c = a + row, d = c + 1;
      if (j > 0) out.tri(a, c, b);
      if (j < rings - 1) out.tri(c, d, b);
    }
}

}  // namespace

bool primitiveKindFromName(std::string_view name, PrimitiveKind& out) {
  static constexpr std::pair<std::string_view, PrimitiveKind> kinds[] = {
      {"Plane", PrimitiveKind::Plane},       {"Cube", PrimitiveKind::Cube},
      {"Cylinder", PrimitiveKind::Cylinder}, {"Pipe", PrimitiveKind::Pipe},
      {"Sphere", PrimitiveKind::Sphere},
  };
  for (const auto& [n, k] : kinds)
    if (n == name) {
      out = k;
      return true;
    }
  return false;
}

void buildPrimitive(Mesh& mesh, const PrimitiveShape& shape) {
  Arrays a;
  switch (shape.kind) {
    case PrimitiveKind::Plane:
      buildPlane(a, shape);
      break;
    case PrimitiveKind::Cube:
      buildCube(a, shape);
      break;
    case PrimitiveKind::Cylinder:
      buildCylinder(a, shape);
      break;
    case PrimitiveKind::Pipe:
      buildPipe(a, shape);
      break;
    case PrimitiveKind::Sphere:
      buildSphere(a, shape);
      break;
  }
  // Standing along x or z: the shape turned a quarter about z or x (a rotation, so fronts stay
  // fronts). 0 - c, never -c, so that a zero stays +0.
  auto turn = [&](Vector3& p) {
    if (shape.axis == 0) p = Vector3(p.y, 0.0f - p.x, p.z);
    if (shape.axis == 2) p = Vector3(p.x, 0.0f - p.z, p.y);
  };
  if (shape.axis != 1 && shape.kind != PrimitiveKind::Plane && shape.kind != PrimitiveKind::Cube) {
    for (Vector3& p : a.v) turn(p);
    for (Vector3& n : a.n) turn(n);
  }
  mesh.setVertices(std::move(a.v));
  mesh.setUV(a.uv);
  mesh.setNormals(std::move(a.n));
  mesh.setTriangles(std::move(a.t));
}

}  // namespace swkit
