// A 1280x720 picture of examples/deformers.json at frame 60, as `swplay render` makes it (the
// scene drawn into its draw list, the offscreen renderer, the PNG encoded and written atomically),
// beside an anchor: a minimal offscreen OpenGL program of its own (its own EGL context on the same
// software device, one shader, the same 4x multisampled picture) that draws the same triangles
// with the same per-object matrices into the same size, reads the pixels back and writes the PNG
// with the same encoder, written durably as the player writes it (temporary file, fsync, rename,
// fsync of the folder) in plain calls. Wall-clock time, because llvmpipe draws on its own threads.
// The two run in pairs, order swapped every time; the ratio is the median of the pairs' ratios.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <glm/gtc/type_ptr.hpp>

#include "bench/median_reporter.hpp"
#include "catalog/builtin_catalog.hpp"
#include "platform/engine/camera.hpp"
#include "platform/engine/codec/png.hpp"
#include "platform/engine/engine.hpp"
#include "platform/fsm/scene_loader.hpp"
#include "platform/render/draw_list.hpp"
#include "platform/render/offscreen.hpp"
#include "platform/render/view.hpp"
#include "platform/save/save_file.hpp"

namespace {

using namespace swkit;
// Both sides take their size from these two: the anchor's renderbuffers, viewport, blit and
// readback, and the offscreen renderer. The size in the label that main prints is plain text and
// has to be changed by hand with them.
constexpr int kWidth = 1280, kHeight = 720;

// The environment variable wins whenever it is set, and the path compiled in is used only when it
// is not.
std::filesystem::path sourceDir() {
  const char* d = std::getenv("SWKIT_SOURCE_DIR");
  return d ? d : SWKIT_SOURCE_DIR_DEFAULT;
}

// The minimal program: one context, one framebuffer, one program, three buffers.
struct Anchor {
  // Geometry flattened for upload: three floats a vertex without padding, which the 12-byte stride
  // set in start() relies on, and 32-bit indices to match GL_UNSIGNED_INT. Position and normal of
  // a vertex share one index.
  struct Object {
    std::vector<float> positions, normals;
    std::vector<std::uint32_t> indices;
    Matrix4 world, normalMatrix;
    float color[3];
  };
  std::vector<Object> objects;
  Matrix4 viewProjection{1.0f};
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
  // msFbo is the multisampled target the triangles are drawn into. fbo holds one sample a pixel
  // and exists because glReadPixels cannot read a multisampled framebuffer.
  GLuint msFbo = 0, fbo = 0, program = 0, vao = 0, buffers[3] = {};
  GLint uWorld = -1, uNormal = -1, uVp = -1, uColor = -1;

  // Has to succeed before picture() is called. Attribute layout, winding and depth test are
  // context state, so they are set once here and picture() only binds what it needs. Returns false
  // when no software device gives a display.
  bool start() {
    EGLDeviceEXT devices[16];
    EGLint n = 0;
    eglQueryDevicesEXT(16, devices, &n);
    // Stops at the first software device that yields a display. With no devices n stays 0, the
    // loop does not run, and the check below returns false.
    for (EGLint i = 0; i < n && display == EGL_NO_DISPLAY; ++i) {
      const char* e = eglQueryDeviceStringEXT(devices[i], EGL_EXTENSIONS);
      if (e && std::strstr(e, "EGL_MESA_device_software"))
        display = eglGetPlatformDisplayEXT(EGL_PLATFORM_DEVICE_EXT, devices[i], nullptr);
    }
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) return false;
    // EGL's default API is OpenGL ES, so desktop OpenGL has to be chosen before the context is
    // created, or the core profile attributes would not apply.
    eglBindAPI(EGL_OPENGL_API);
    const EGLint attrs[] = {EGL_CONTEXT_MAJOR_VERSION,
                            3,
                            EGL_CONTEXT_MINOR_VERSION,
                            3,
                            EGL_CONTEXT_OPENGL_PROFILE_MASK,
                            EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                            EGL_NONE};
    // Neither a config nor a surface is needed, because all drawing goes to framebuffer objects.
    context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attrs);
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) return false;
    GLuint rb[3];
    glGenRenderbuffers(3, rb);
    glGenFramebuffers(1, &msFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, msFbo);
    glBindRenderbuffer(GL_RENDERBUFFER, rb[0]);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, 4, GL_RGBA8, kWidth, kHeight);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb[0]);
    glBindRenderbuffer(GL_RENDERBUFFER, rb[1]);
    // The depth buffer needs the same sample count as the colour buffer, or the framebuffer would
    // be incomplete.
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, 4, GL_DEPTH_COMPONENT24, kWidth, kHeight);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, rb[1]);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glBindRenderbuffer(GL_RENDERBUFFER, rb[2]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kWidth, kHeight);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb[2]);
    // The normal is extended with w = 0 so that a translation in the matrix cannot shift it, while
    // the position uses w = 1 so that it does move.
    const char* vs =
        "#version 330 core\nlayout(location=0) in vec3 p; layout(location=1) in vec3 n;"
        "uniform mat4 world, normalMatrix, vp; out vec3 wn;"
        "void main(){ wn=(normalMatrix*vec4(n,0)).xyz; gl_Position=vp*world*vec4(p,1); }";
    // Normals of back faces are flipped, so both sides of a surface are lit. Brightness runs from
    // 0.3 to 1.0: a dot product of 0.5 gives 0.3 + 0.7 * 0.5 = 0.65, and a surface turned away
    // from the light stays at 0.3.
    const char* fs =
        "#version 330 core\nin vec3 wn; uniform vec3 color; out vec4 o;"
        "void main(){ vec3 n=normalize(wn); if(!gl_FrontFacing) n=-n;"
        " o=vec4(color*(0.3+0.7*max(dot(n,normalize(vec3(-0.35,0.85,-0.4))),0.0)),1); }";
    program = glCreateProgram();
    for (auto [kind, src] : {std::pair{GL_VERTEX_SHADER, vs}, {GL_FRAGMENT_SHADER, fs}}) {
      GLuint s = glCreateShader(kind);
      glShaderSource(s, 1, &src, nullptr);
      glCompileShader(s);
      glAttachShader(program, s);
      // Only marks the shader for deletion; it lives on while it is attached to the program.
      glDeleteShader(s);
    }
    glLinkProgram(program);
    uWorld = glGetUniformLocation(program, "world");
    uNormal = glGetUniformLocation(program, "normalMatrix");
    uVp = glGetUniformLocation(program, "vp");
    uColor = glGetUniformLocation(program, "color");
    glGenVertexArrays(1, &vao);
    // The vertex array records the attribute pointers and the index buffer binding made below, so
    // binding it again in picture() restores them all.
    glBindVertexArray(vao);
    glGenBuffers(3, buffers);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    // The pointer captures the buffer bound to GL_ARRAY_BUFFER at this moment, so each bind must
    // come before its own pointer call. The stride is 3 floats * 4 bytes = 12.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
    glEnableVertexAttribArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[1]);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
    glEnableVertexAttribArray(1);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[2]);
    // Clockwise triangles count as front faces. Culling is not enabled, so this only decides
    // gl_FrontFacing in the fragment shader.
    glFrontFace(GL_CW);
    glEnable(GL_DEPTH_TEST);
    return true;
  }

  void picture(const std::filesystem::path& file) {
    // The offscreen renderer draws between two calls and may leave another context current on this
    // thread.
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context);
    glBindFramebuffer(GL_FRAMEBUFFER, msFbo);
    glViewport(0, 0, kWidth, kHeight);
    glClearColor(0.15f, 0.17f, 0.2f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glUseProgram(program);
    glBindVertexArray(vao);
    glUniformMatrix4fv(uVp, 1, GL_FALSE, glm::value_ptr(viewProjection));
    for (const Object& o : objects) {
      glUniformMatrix4fv(uWorld, 1, GL_FALSE, glm::value_ptr(o.world));
      glUniformMatrix4fv(uNormal, 1, GL_FALSE, glm::value_ptr(o.normalMatrix));
      glUniform3fv(uColor, 1, o.color);
      glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(o.positions.size() * 4), o.positions.data(),
                   GL_STREAM_DRAW);
      glBindBuffer(GL_ARRAY_BUFFER, buffers[1]);
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(o.normals.size() * 4), o.normals.data(),
                   GL_STREAM_DRAW);
      // No bind is needed here: the bound vertex array already holds buffers[2] as its index
      // buffer.
      glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(o.indices.size() * 4), o.indices.data(),
                   GL_STREAM_DRAW);
      glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(o.indices.size()), GL_UNSIGNED_INT, nullptr);
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, msFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    // Resolves the four samples of each pixel into one. A multisampled blit needs source and
    // destination rectangles of the same size.
    glBlitFramebuffer(0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    codec::Image img;
    img.width = kWidth;
    img.height = kHeight;
    std::vector<std::uint8_t> rows(static_cast<size_t>(kWidth) * kHeight * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Waits until the drawing is finished, so the time llvmpipe spends on its threads falls inside
    // the measured picture.
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    img.rgba.resize(rows.size());
    const size_t row = static_cast<size_t>(kWidth) * 4;
    // OpenGL returns the bottom row first and the image starts at the top, so the rows are
    // reversed: row 0 takes row 719, and row 719 takes row 0.
    for (int y = 0; y < kHeight; ++y)
      std::memcpy(img.rgba.data() + static_cast<size_t>(y) * row,
                  rows.data() + static_cast<size_t>(kHeight - 1 - y) * row, row);
    std::vector<std::uint8_t> png = codec::encodePng(img);
    // The same durable write as the player's: a temporary file, fsync, rename, fsync of the
    // folder, in plain calls.
    const std::string temp = file.string() + ".tmp";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    size_t done = 0;
    // write() may accept fewer bytes than asked for, so each pass continues from what is already
    // written.
    while (fd >= 0 && done < png.size()) {
      ssize_t n = ::write(fd, png.data() + done, png.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::fsync(fd);
    ::close(fd);
    ::rename(temp.c_str(), file.c_str());
    // Syncing the file covers its contents only; the new name left by the rename is an entry of
    // the folder, which needs its own sync.
    int folder = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::fsync(folder);
    ::close(folder);
  }
};

// The scene at frame 60 and both ways of picturing it.
struct Rig {
  Engine engine{&builtinCatalog()};
  std::unique_ptr<OffscreenRenderer> renderer;
  Anchor anchor;
  DrawList list;
  std::filesystem::path dir = std::filesystem::temp_directory_path() / "swkit-render-bench";
  // Becomes true only at the end of the constructor, so an early return leaves it false and the
  // benchmark skips.
  bool ok = false;

  Rig() {
    std::filesystem::create_directories(dir);
    loadSceneFile(engine, builtinCatalog(), sourceDir() / "examples/deformers.json");
    // Sixty steps of 1/60 s bring the scene to frame 60. Nothing steps the engine afterwards, so
    // every picture shows the same state.
    for (int i = 0; i < 60; ++i) engine.step(1.0f / 60.0f);
    std::string error;
    renderer = OffscreenRenderer::create(kWidth, kHeight, error);
    if (!renderer || !anchor.start()) {
      std::fprintf(stderr, "no offscreen OpenGL: %s\n", error.c_str());
      return;
    }
    drawScene(engine, list);
    anchor.viewProjection = [&] {
      RenderView v = framingView(list, kWidth, kHeight);
      return v.projection * v.view;
    }();
    // Copied out once during setup, so the anchor's timed part has no conversion work, while
    // swkitPicture() rebuilds its draw list each time.
    for (const DrawItem& item : list.items) {
      Anchor::Object o;
      for (const Vector3& v : item.vertices) o.positions.insert(o.positions.end(), {v.x, v.y, v.z});
      for (const Vector3& n : item.normals) o.normals.insert(o.normals.end(), {n.x, n.y, n.z});
      o.indices.assign(item.triangles.begin(), item.triangles.end());
      o.world = item.world;
      o.normalMatrix = normalMatrix(item);
      o.color[0] = item.color.r, o.color[1] = item.color.g, o.color[2] = item.color.b;
      anchor.objects.push_back(std::move(o));
    }
    ok = true;
  }
  ~Rig() { std::filesystem::remove_all(dir); }

  // What swplay render does for one picture, once the scene stands at its frame.
  void swkitPicture() {
    drawScene(engine, list);
    // The scene's main camera decides the view when there is one. The fallback is the framing
    // view, from which the anchor's matrix was made.
    Camera* cam = Camera::mainCamera(engine);
    RenderView view = cam ? cameraView(*cam, kWidth, kHeight) : framingView(list, kWidth, kHeight);
    codec::Image image = renderer->draw(list, view);
    save::writeFileAtomically(dir / "swkit.png", codec::encodePng(image));
  }
};

double wallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void BM_DeformersPicture(benchmark::State& st) {
  // Built on the first call and shared by all repetitions, so loading and setup stay outside the
  // timed loop.
  static Rig rig;
  if (!rig.ok) {
    st.SkipWithError("no offscreen OpenGL");
    return;
  }
  double ts = 0, ta = 0;
  bool anchorFirst = false;
  for (auto _ : st) {
    for (int half = 0; half < 2; ++half) {
      // With anchorFirst false, half 0 gives true == false, so swkit draws first and the anchor
      // second; with it true the order is reversed.
      const bool anchor = (half == 0) == anchorFirst;
      const double t0 = wallSeconds();
      anchor ? rig.anchor.picture(rig.dir / "anchor.png") : rig.swkitPicture();
      (anchor ? ta : ts) += wallSeconds() - t0;
    }
    // Swapping spreads whatever one picture leaves behind for the next, such as cache contents or
    // pending disk work, over both sides.
    anchorFirst = !anchorFirst;
  }
  // A ratio of the totals over the repetition's pairs: 0.9 s against 0.6 s gives 1.5.
  st.counters["ratio"] = ta > 0 ? ts / ta : 0;
  st.counters["swkit_ms"] = 1e3 * ts / static_cast<double>(st.iterations());
  st.counters["anchor_ms"] = 1e3 * ta / static_cast<double>(st.iterations());
  st.counters["triangles"] = static_cast<double>(rig.list.triangleCount());
}
// The iteration count is even so that each order runs equally often, 10 times in 20. The time
// reported for an iteration covers both pictures of a pair.
BENCHMARK(BM_DeformersPicture)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  swkit::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The name has to match the registered benchmark, and the call has to follow the run that fills
  // the reporter.
  reporter.printPaired("BM_DeformersPicture", "swplay render's picture / minimal OpenGL program, 1280x720",
                       "<= 1.5x");
  benchmark::Shutdown();
  return 0;
}
