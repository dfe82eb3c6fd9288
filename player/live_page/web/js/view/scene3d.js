// The 3D view's three.js scene: the meshes the view's batches bring (BufferGeometry, positions
// and normals updated in place as runs of vertices arrive), drawn as the main camera sees them,
// with the engine's own view and projection matrices, or from a free orbit camera.
//
// The engine's space is left-handed (x right, y up, z forward) and three.js's is right-handed. The
// main camera's view is drawn with the engine's matrices as they are, so that every pixel lands
// where `swplay render` and screen picking put it; the orbit view mirrors z under a root group,
// so that its camera is an ordinary three.js one. Surfaces are lit as `swplay render` lights them:
// a key light from above, a light from the eye, both sides of every surface.

import * as THREE from "/three/build/three.module.js";
import { OrbitControls } from "/three/examples/jsm/controls/OrbitControls.js";
import { floats, indices } from "./wire.js";

const BACKGROUND = new THREE.Color(0.15, 0.17, 0.2);
const HIGHLIGHT = new THREE.Color(0.98, 0.62, 0.04);
const KEY = new THREE.Vector3(-0.35, 0.85, -0.4).normalize(); // engine space
const MIRROR_Z = new THREE.Matrix4().makeScale(1, 1, -1);

// The offscreen picture's shading (platform/render/offscreen.cpp), whose front faces are the
// engine's: clockwise on the screen (counter-clockwise for an object mirrored by its scale).
// three.js takes counter-clockwise ones as front, and turns that round for a mirrored object: under
// the main camera its gl_FrontFacing is the picture's negated; in the orbit view, where every
// object is mirrored by the root, it is the picture's.
const VERTEX = `
uniform mat3 worldNormalMatrix;
varying vec3 vNormal;
varying vec3 vWorld;
void main() {
  vec4 w = modelMatrix * vec4(position, 1.0);
  vWorld = w.xyz;
  vNormal = worldNormalMatrix * normal;
  gl_Position = projectionMatrix * viewMatrix * w;
}`;
const FRAGMENT = `
uniform vec3 color;
uniform vec3 keyLight;
uniform float highlight;
uniform float mirrored;
varying vec3 vNormal;
varying vec3 vWorld;
void main() {
  bool front = mirrored > 0.5 ? gl_FrontFacing : !gl_FrontFacing;
  vec3 toEye = normalize(cameraPosition - vWorld);
  float len = length(vNormal);
  vec3 n = len > 0.0 ? vNormal / len : toEye;
  if (!front) n = -n;
  float light = 0.28 + 0.52 * max(dot(n, keyLight), 0.0) + 0.30 * max(dot(n, toEye), 0.0);
  vec3 c = min(color * light, vec3(1.0));
  gl_FragColor = vec4(mix(c, vec3(${HIGHLIGHT.r}, ${HIGHLIGHT.g}, ${HIGHLIGHT.b}), 0.45 * highlight), 1.0);
}`;

/// A camera whose matrices are the engine's: nothing of three.js recomputes them.
class MatrixCamera extends THREE.Camera {
  constructor() {
    super();
    this.matrixAutoUpdate = false;
  }

  updateMatrixWorld() {}

  set(view, projection) {
    this.matrixWorldInverse.fromArray(view);
    this.matrixWorld.getInverse(this.matrixWorldInverse);
    this.projectionMatrix.fromArray(projection);
    this.projectionMatrixInverse.getInverse(this.projectionMatrix);
  }
}

function attribute(array) {
  const a = new THREE.BufferAttribute(array, 3);
  a.setUsage(THREE.DynamicDrawUsage);
  return a;
}

export class View3D {
  constructor(canvas) {
    this.renderer = new THREE.WebGLRenderer({ canvas, antialias: true, preserveDrawingBuffer: true });
    this.renderer.setPixelRatio(window.devicePixelRatio || 1);
    this.scene = new THREE.Scene();
    this.scene.background = BACKGROUND;
    this.root = new THREE.Group();
    this.root.matrixAutoUpdate = false;
    this.scene.add(this.root);
    this.items = new Map(); // id -> { mesh, path, boundsDirty }
    this.mainCamera = new MatrixCamera();
    this.camera = null; // the batch's camera record
    this.screen = [1, 1];
    this.bounds = [0, 0, 0, 0, 0, 0];
    this.frame = -1;
    this.omitted = { meshes: 0, vertices: 0 };
    this.selected = null;
    this.mode = "camera";
    this.orbitCamera = new THREE.PerspectiveCamera(45, 1, 0.01, 1000);
    this.controls = new OrbitControls(this.orbitCamera, canvas);
    this.controls.enabled = false;
    this.framed = false;
    this.outline = new THREE.BoxHelper(undefined, HIGHLIGHT);
    this.outline.visible = false;
    this.scene.add(this.outline);
    this.frustum = new THREE.LineSegments(
      new THREE.BufferGeometry().setAttribute("position", attribute(new Float32Array(24 * 3))),
      new THREE.LineBasicMaterial({ color: 0xfbbf24 })
    );
    this.frustum.frustumCulled = false;
    this.root.add(this.frustum);
    this.grid = new THREE.GridHelper(10, 10, 0x64748b, 0x334155);
    this.root.add(this.grid);
    this.setMode("camera");
  }

  // ---- batches ---------------------------------------------------------------------------

  apply(b) {
    if (b.full) {
      for (const id of [...this.items.keys()]) this.drop(id);
      this.framed = false;
    }
    if (b.frame !== undefined) this.frame = b.frame;
    if (b.camera) {
      this.camera = b.camera;
      this.screen = b.camera.screen;
      this.mainCamera.set(b.camera.view, b.camera.projection);
      this.frustum.visible = this.mode === "orbit" && b.camera.object != null;
      this.placeFrustum();
    }
    if (b.bounds) {
      this.bounds = b.bounds;
      this.placeGrid();
      this.placeFrustum();
    }
    for (const a of b.add || []) this.add(a);
    for (const m of b.move || []) this.placeItem(this.items.get(m.id), m.world);
    for (const c of b.color || []) {
      const it = this.items.get(c.id);
      if (it) it.mesh.material.uniforms.color.value.fromArray(c.color);
    }
    this.applyRuns(b.runs || []);
    for (const id of b.remove || []) this.drop(id);
    if (b.omitted) this.omitted = b.omitted;
    if (!this.framed && this.items.size) this.frameAll();
    this.highlight(this.selected);
  }

  add(a) {
    this.drop(a.id);
    const g = new THREE.BufferGeometry();
    g.setAttribute("position", attribute(floats(a.vertices)));
    g.setAttribute("normal", attribute(floats(a.normals)));
    g.setIndex(new THREE.BufferAttribute(indices(a.triangles), 1));
    g.computeBoundingSphere();
    g.computeBoundingBox();
    const material = new THREE.ShaderMaterial({
      uniforms: {
        color: { value: new THREE.Color().fromArray(a.color) },
        keyLight: { value: this.keyLight.clone() },
        highlight: { value: 0 },
        mirrored: { value: this.mode === "orbit" ? 1 : 0 },
        worldNormalMatrix: { value: new THREE.Matrix3() },
      },
      vertexShader: VERTEX,
      fragmentShader: FRAGMENT,
      side: THREE.DoubleSide,
    });
    const mesh = new THREE.Mesh(g, material);
    mesh.matrixAutoUpdate = false;
    mesh.userData.path = a.path;
    const it = { id: a.id, path: a.path, mesh, boundsDirty: false };
    this.placeItem(it, a.world);
    this.items.set(a.id, it);
    this.root.add(mesh);
  }

  placeItem(it, world) {
    if (!it) return;
    it.mesh.matrix.fromArray(world);
    it.mesh.matrixWorldNeedsUpdate = true;
  }

  /// Runs of changed vertices: written into the arrays in place; the buffers upload only the
  /// span the runs cover.
  applyRuns(runs) {
    const spans = new Map(); // id -> [first, end) in floats
    for (const r of runs) {
      const it = this.items.get(r.id);
      if (!it) continue;
      const g = it.mesh.geometry;
      const p = floats(r.vertices);
      g.attributes.position.array.set(p, r.at * 3);
      g.attributes.normal.array.set(floats(r.normals), r.at * 3);
      const s = spans.get(r.id) || [Infinity, -Infinity];
      spans.set(r.id, [Math.min(s[0], r.at * 3), Math.max(s[1], r.at * 3 + p.length)]);
    }
    for (const [id, [first, end]] of spans) {
      const it = this.items.get(id);
      for (const name of ["position", "normal"]) {
        const a = it.mesh.geometry.attributes[name];
        a.updateRange = { offset: first, count: end - first };
        a.needsUpdate = true;
      }
      it.boundsDirty = true;
    }
  }

  drop(id) {
    const it = this.items.get(id);
    if (!it) return;
    this.root.remove(it.mesh);
    it.mesh.geometry.dispose();
    it.mesh.material.dispose();
    this.items.delete(id);
  }

  // ---- what is drawn ---------------------------------------------------------------------

  /// Lights the meshes of the object at `path` (none: null).
  highlight(path) {
    this.selected = path;
    let shown = null;
    for (const it of this.items.values()) {
      const on = path != null && it.path === path;
      it.mesh.material.uniforms.highlight.value = on ? 1 : 0;
      if (on) shown = it.mesh;
    }
    this.outline.visible = !!shown;
    if (shown) {
      this.refreshBounds();
      this.scene.updateMatrixWorld();
      this.outline.setFromObject(shown);
    }
  }

  setMode(mode) {
    this.mode = mode;
    const orbit = mode === "orbit";
    this.root.matrix.copy(orbit ? MIRROR_Z : new THREE.Matrix4());
    this.root.matrixWorldNeedsUpdate = true;
    this.controls.enabled = orbit;
    this.frustum.visible = orbit && this.camera != null && this.camera.object != null;
    this.grid.visible = orbit;
    const key = orbit ? KEY.clone().applyMatrix4(MIRROR_Z) : KEY;
    for (const it of this.items.values()) {
      it.mesh.material.uniforms.keyLight.value.copy(key);
      it.mesh.material.uniforms.mirrored.value = orbit ? 1 : 0;
    }
    this.keyLight = key;
  }

  placeGrid() {
    const [x0, y0, z0, x1, , z1] = this.bounds;
    const size = Math.max(1, 2 * Math.max(x1 - x0, z1 - z0));
    this.grid.scale.setScalar(size / 10);
    this.grid.position.set((x0 + x1) / 2, y0, (z0 + z1) / 2);
    this.grid.updateMatrix();
  }

  /// The main camera's frustum as lines (in the orbit view), cut at a distance the scene spans.
  placeFrustum() {
    const inv = new THREE.Matrix4().getInverse(
      new THREE.Matrix4().multiplyMatrices(this.mainCamera.projectionMatrix, this.mainCamera.matrixWorldInverse)
    );
    const corner = (x, y, z) => new THREE.Vector3(x, y, z).applyMatrix4(inv);
    const near = [corner(-1, -1, -1), corner(1, -1, -1), corner(1, 1, -1), corner(-1, 1, -1)];
    const far = [corner(-1, -1, 1), corner(1, -1, 1), corner(1, 1, 1), corner(-1, 1, 1)];
    const reach = 3 * Math.max(1, this.radius());
    for (let i = 0; i < 4; i++) {
      const d = far[i].clone().sub(near[i]);
      if (d.length() > reach) far[i] = near[i].clone().add(d.setLength(reach));
    }
    const p = this.frustum.geometry.attributes.position;
    let k = 0;
    const line = (a, b) => {
      p.setXYZ(k++, a.x, a.y, a.z);
      p.setXYZ(k++, b.x, b.y, b.z);
    };
    for (let i = 0; i < 4; i++) {
      line(near[i], near[(i + 1) % 4]);
      line(far[i], far[(i + 1) % 4]);
      line(near[i], far[i]);
    }
    p.needsUpdate = true;
  }

  radius() {
    const [x0, y0, z0, x1, y1, z1] = this.bounds;
    return 0.5 * Math.hypot(x1 - x0, y1 - y0, z1 - z0);
  }

  /// Places the orbit camera where the whole scene shows, from above and in front (-z).
  frameAll() {
    const [x0, y0, z0, x1, y1, z1] = this.bounds;
    const centre = new THREE.Vector3((x0 + x1) / 2, (y0 + y1) / 2, -(z0 + z1) / 2);
    const r = Math.max(this.radius(), 0.1);
    const d = (1.1 * r) / Math.sin(THREE.Math.degToRad(this.orbitCamera.fov / 2));
    this.orbitCamera.position.copy(centre).add(new THREE.Vector3(0.45, 0.55, 1).normalize().multiplyScalar(d));
    this.orbitCamera.near = Math.max(0.001, d / 1000);
    this.orbitCamera.far = d + 100 * r;
    this.orbitCamera.updateProjectionMatrix();
    this.controls.target.copy(centre);
    this.controls.update();
    this.framed = true;
  }

  camera3() {
    return this.mode === "orbit" ? this.orbitCamera : this.mainCamera;
  }

  refreshBounds() {
    for (const it of this.items.values())
      if (it.boundsDirty) {
        it.mesh.geometry.computeBoundingSphere();
        it.mesh.geometry.computeBoundingBox();
        it.boundsDirty = false;
      }
  }

  resize(width, height) {
    this.renderer.setSize(width, height, false);
    this.orbitCamera.aspect = width / Math.max(1, height);
    this.orbitCamera.updateProjectionMatrix();
  }

  render() {
    this.refreshBounds();
    this.scene.updateMatrixWorld();
    for (const it of this.items.values())
      it.mesh.material.uniforms.worldNormalMatrix.value.getNormalMatrix(it.mesh.matrixWorld);
    if (this.outline.visible) this.outline.update();
    this.renderer.render(this.scene, this.camera3());
  }

  /// The path of the object whose mesh is under a point of the canvas (x, y from -1 to 1, y up),
  /// or null.
  pick(x, y) {
    this.refreshBounds();
    this.scene.updateMatrixWorld();
    const cam = this.camera3();
    const inv = new THREE.Matrix4().getInverse(new THREE.Matrix4().multiplyMatrices(cam.projectionMatrix, cam.matrixWorldInverse));
    const from = new THREE.Vector3(x, y, -1).applyMatrix4(inv);
    const to = new THREE.Vector3(x, y, 1).applyMatrix4(inv);
    const ray = new THREE.Raycaster(from, to.sub(from).normalize());
    const hits = ray.intersectObjects([...this.items.values()].map((it) => it.mesh));
    return hits.length ? hits[0].object.userData.path : null;
  }
}
