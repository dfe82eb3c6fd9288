/*
 * Draws a draw list into an image without a window, using an OpenGL 3.3 context on EGL's software
 * device. create builds the context, framebuffers, shaders and buffers once; draw then reuses them
 * for each picture, uploading one item at a time. Samples are drawn into a multisampled
 * framebuffer, resolved into a plain one and read back from there. Both create and draw leave the
 * renderer's context current on the calling thread.
 */
#include "platform/render/offscreen.hpp"

#include <cstring>
#include <vector>

#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <glm/gtc/type_ptr.hpp>

#include "platform/render/draw_list.hpp"
#include "platform/render/view.hpp"

namespace swkit {

namespace {

// The colour and depth storage must use the same sample count, or the framebuffer is incomplete.
constexpr int kSamples = 4;

// Locations 0 and 1 must match the attribute pointers set in create. The normal gets w = 0, so the
// matrix's translation column has no effect on it; the fragment shader normalises it, since
// interpolation changes its length.
constexpr const char* kVertexShader = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
uniform mat4 world;
uniform mat4 normalMatrix;
uniform mat4 viewProjection;
out vec3 worldNormal;
out vec3 worldPosition;
void main() {
  vec4 w = world * vec4(position, 1.0);
  worldPosition = w.xyz;
  worldNormal = (normalMatrix * vec4(normal, 0.0)).xyz;
  gl_Position = viewProjection * w;
}
)";

// Both sides lit: a back face takes the mirrored normal. A triangle without normals (zero) is
// lit as if it faced the eye.
constexpr const char* kFragmentShader = R"(#version 330 core
in vec3 worldNormal;
in vec3 worldPosition;
uniform vec3 color;
uniform vec3 eye;
out vec4 fragment;
void main() {
  vec3 toEye = normalize(eye - worldPosition);
  float len = length(worldNormal);
  vec3 n = len > 0.0 ? worldNormal / len : toEye;
  if (!gl_FrontFacing) n = -n;
  vec3 key = normalize(vec3(-0.35, 0.85, -0.4));
  float light = 0.28 + 0.52 * max(dot(n, key), 0.0) + 0.30 * max(dot(n, toEye), 0.0);
  fragment = vec4(min(color * light, vec3(1.0)), 1.0);
}
)";

}  // namespace

// Owns every EGL and OpenGL object of one renderer. Names start at 0, which the glDelete calls
// ignore, so the destructor can also clean up after a create that stopped halfway.
struct OffscreenRenderer::Gl {
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
  int width = 0, height = 0;
  GLuint msFbo = 0, msColor = 0, msDepth = 0, fbo = 0, color = 0;
  GLuint program = 0, vao = 0, positions = 0, normals = 0, indices = 0;
  GLint uWorld = -1, uNormal = -1, uViewProjection = -1, uColor = -1, uEye = -1;

  ~Gl() {
    if (context != EGL_NO_CONTEXT) {
      // Deletes act on the current context, and another renderer's may be current now; names are
      // only meaningful within their own context.
      eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context);
      GLuint buffers[] = {positions, normals, indices};
      glDeleteBuffers(3, buffers);
      glDeleteVertexArrays(1, &vao);
      glDeleteProgram(program);
      GLuint rbs[] = {msColor, msDepth, color};
      glDeleteRenderbuffers(3, rbs);
      GLuint fbos[] = {msFbo, fbo};
      glDeleteFramebuffers(2, fbos);
      // Released first, because EGL puts off destroying a context for as long as it is current.
      eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      eglDestroyContext(display, context);
    }
    // The display stays initialised: EGL keeps one per device for the whole process (the next
    // renderer initialises the same one again), and terminating it would unload the driver.
  }
};

namespace {

// Looks for the device that advertises software rendering, so that pictures need neither a
// graphics card nor a display server. The extension is asked of EGL_NO_DISPLAY, because listing
// devices comes before any display exists.
EGLDisplay softwareDisplay(std::string& error) {
  if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_EXT_device_enumeration")) {
    error = "EGL cannot list its devices (no EGL_EXT_device_enumeration): is Mesa's libegl installed?";
    return EGL_NO_DISPLAY;
  }
  EGLDeviceEXT devices[16];
  EGLint count = 0;
  // A failed query counts as no devices and ends in the error below the loop. At most 16 devices
  // are looked at.
  if (!eglQueryDevicesEXT(16, devices, &count)) count = 0;
  for (EGLint i = 0; i < count; ++i) {
    const char* ext = eglQueryDeviceStringEXT(devices[i], EGL_EXTENSIONS);
    if (ext && std::strstr(ext, "EGL_MESA_device_software"))
      return eglGetPlatformDisplayEXT(EGL_PLATFORM_DEVICE_EXT, devices[i], nullptr);
  }
  error = "EGL has no software device (Mesa's llvmpipe, package libgl1-mesa-dri)";
  return EGL_NO_DISPLAY;
}

// Returns 0 and sets error on failure, with the log cut to fit the buffer. On success the caller
// owns the shader and must delete it.
GLuint compile(GLenum kind, const char* source, std::string& error) {
  GLuint s = glCreateShader(kind);
  glShaderSource(s, 1, &source, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    error = std::string("a shader did not compile: ") + log;
    glDeleteShader(s);
    return 0;
  }
  return s;
}

}  // namespace

OffscreenRenderer::OffscreenRenderer() : gl_(std::make_unique<Gl>()) {}
OffscreenRenderer::~OffscreenRenderer() = default;

// Each failure sets error and returns null; the unique_ptr then destroys the half-built renderer,
// and ~Gl frees what was made so far. The steps depend on their order: display, API, context, then
// the OpenGL calls, which need a current context.
std::unique_ptr<OffscreenRenderer> OffscreenRenderer::create(int width, int height, std::string& error) {
  if (width < 1 || height < 1 || width > kMaxPictureSide || height > kMaxPictureSide) {
    error = "a picture is 1 to " + std::to_string(kMaxPictureSide) + " pixels on each side";
    return nullptr;
  }
  std::unique_ptr<OffscreenRenderer> r(new OffscreenRenderer());
  Gl& g = *r->gl_;
  g.width = width;
  g.height = height;
  g.display = softwareDisplay(error);
  if (g.display == EGL_NO_DISPLAY) return nullptr;
  EGLint major = 0, minor = 0;
  if (!eglInitialize(g.display, &major, &minor)) {
    g.display = EGL_NO_DISPLAY;
    error = "EGL did not start on the software device";
    return nullptr;
  }
  // eglCreateContext makes a context for the bound API, and EGL's default is OpenGL ES, so this
  // must come first.
  if (!eglBindAPI(EGL_OPENGL_API)) {
    error = "EGL offers no desktop OpenGL";
    return nullptr;
  }
  // Version 3.3 core matches the "#version 330 core" line of both shaders.
  const EGLint attrs[] = {EGL_CONTEXT_MAJOR_VERSION,
                          3,
                          EGL_CONTEXT_MINOR_VERSION,
                          3,
                          EGL_CONTEXT_OPENGL_PROFILE_MASK,
                          EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                          EGL_NONE};
  // No config and no surfaces: all drawing goes to framebuffer objects, so the context needs no
  // window or pbuffer format.
  g.context = eglCreateContext(g.display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attrs);
  if (g.context == EGL_NO_CONTEXT || !eglMakeCurrent(g.display, EGL_NO_SURFACE, EGL_NO_SURFACE, g.context)) {
    error = "EGL made no OpenGL 3.3 context without a surface";
    return nullptr;
  }
  r->rendererName_ = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
  // The driver's own limit may be lower than kMaxPictureSide, so the size is checked again once it
  // can be asked.
  if (width > maxSize || height > maxSize) {
    error = "the renderer draws at most " + std::to_string(maxSize) + " pixels on a side";
    return nullptr;
  }

  // The multisampled picture drawn into, and the one it resolves to for reading.
  glGenFramebuffers(1, &g.msFbo);
  glBindFramebuffer(GL_FRAMEBUFFER, g.msFbo);
  glGenRenderbuffers(1, &g.msColor);
  glBindRenderbuffer(GL_RENDERBUFFER, g.msColor);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, kSamples, GL_RGBA8, width, height);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, g.msColor);
  glGenRenderbuffers(1, &g.msDepth);
  glBindRenderbuffer(GL_RENDERBUFFER, g.msDepth);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, kSamples, GL_DEPTH_COMPONENT24, width, height);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, g.msDepth);
  // The status is that of the framebuffer bound now, so it must be read before the second one is
  // bound.
  bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  // glReadPixels cannot read a multisampled framebuffer, hence this plain copy. It has no depth,
  // since only colour is resolved into it.
  glGenFramebuffers(1, &g.fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, g.fbo);
  glGenRenderbuffers(1, &g.color);
  glBindRenderbuffer(GL_RENDERBUFFER, g.color);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, g.color);
  complete = complete && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  // The error check catches storage calls that failed, for instance for lack of memory.
  if (!complete || glGetError() != GL_NO_ERROR) {
    error = "OpenGL made no " + std::to_string(width) + "x" + std::to_string(height) +
            " picture (out of memory?)";
    return nullptr;
  }

  GLuint vs = compile(GL_VERTEX_SHADER, kVertexShader, error);
  // Skipped when the vertex shader failed, which keeps its message in error.
  GLuint fs = vs ? compile(GL_FRAGMENT_SHADER, kFragmentShader, error) : 0;
  if (!fs) {
    if (vs) glDeleteShader(vs);
    return nullptr;
  }
  g.program = glCreateProgram();
  glAttachShader(g.program, vs);
  glAttachShader(g.program, fs);
  glLinkProgram(g.program);
  // Deleting an attached shader only marks it; it goes away with the program.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint linked = 0;
  glGetProgramiv(g.program, GL_LINK_STATUS, &linked);
  if (!linked) {
    error = "the shaders did not link";
    return nullptr;
  }
  g.uWorld = glGetUniformLocation(g.program, "world");
  g.uNormal = glGetUniformLocation(g.program, "normalMatrix");
  g.uViewProjection = glGetUniformLocation(g.program, "viewProjection");
  g.uColor = glGetUniformLocation(g.program, "color");
  g.uEye = glGetUniformLocation(g.program, "eye");

  glGenVertexArrays(1, &g.vao);
  // The core profile draws only with a vertex array bound. It records the attribute set-up and the
  // index buffer binding that follow, so draw has only to bind it again.
  glBindVertexArray(g.vao);
  glGenBuffers(1, &g.positions);
  glGenBuffers(1, &g.normals);
  glGenBuffers(1, &g.indices);
  glBindBuffer(GL_ARRAY_BUFFER, g.positions);
  // The pointer remembers the buffer bound at this moment, not its contents. That is why draw can
  // refill the same buffers for each item without setting the attributes again.
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vector3), nullptr);
  glEnableVertexAttribArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, g.normals);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vector3), nullptr);
  glEnableVertexAttribArray(1);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.indices);
  // The engine's fronts are clockwise; no face is culled (open meshes show their inside).
  glFrontFace(GL_CW);
  glDisable(GL_CULL_FACE);
  glEnable(GL_DEPTH_TEST);
  // Where two surfaces have equal depth, the one drawn first stays, so list order decides.
  glDepthFunc(GL_LESS);
  return r;
}

// Returns a picture of the size given to create, 4 bytes per pixel. The background's alpha is
// ignored: the picture is cleared to opaque, and the shader writes alpha 1 too.
codec::Image OffscreenRenderer::draw(const DrawList& list, const RenderView& view, Color background) {
  Gl& g = *gl_;
  // Another renderer may have made its own context current since the last call.
  eglMakeCurrent(g.display, EGL_NO_SURFACE, EGL_NO_SURFACE, g.context);
  // Bound on each call, because create and the end of draw leave the plain framebuffer bound.
  glBindFramebuffer(GL_FRAMEBUFFER, g.msFbo);
  glViewport(0, 0, g.width, g.height);
  glClearColor(background.r, background.g, background.b, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glUseProgram(g.program);
  glBindVertexArray(g.vao);
  // Applied right to left: world space to eye space, then to clip space.
  const Matrix4 viewProjection = view.projection * view.view;
  glUniformMatrix4fv(g.uViewProjection, 1, GL_FALSE, glm::value_ptr(viewProjection));
  glUniform3f(g.uEye, view.eye.x, view.eye.y, view.eye.z);
  for (const DrawItem& item : list.items) {
    if (item.triangles.empty()) continue;
    const Matrix4 nm = normalMatrix(item);
    glUniformMatrix4fv(g.uWorld, 1, GL_FALSE, glm::value_ptr(item.world));
    glUniformMatrix4fv(g.uNormal, 1, GL_FALSE, glm::value_ptr(nm));
    // The shader multiplies this by a light of 0.28 to 1.10 (0.28 + 0.52 + 0.30) and caps the
    // result at 1: a red of 0.91 in full light gives 1.001, stored as 1.
    glUniform3f(g.uColor, item.color.r, item.color.g, item.color.b);
    // A mirroring transform turns clockwise fronts counter-clockwise on the screen.
    glFrontFace(glm::determinant(item.world) < 0 ? GL_CCW : GL_CW);
    glBindBuffer(GL_ARRAY_BUFFER, g.positions);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(item.vertices.size_bytes()), item.vertices.data(),
                 GL_STREAM_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, g.normals);
    if (item.normals.size() == item.vertices.size()) {
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(item.normals.size_bytes()), item.normals.data(),
                   GL_STREAM_DRAW);
    } else {
      // Zero normals make the shader light the surface as if it faced the eye. Without this upload
      // the buffer would still hold the normals of an earlier item, perhaps fewer than this one
      // has vertices.
      std::vector<Vector3> none(item.vertices.size(), Vector3(0));
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(none.size() * sizeof(Vector3)), none.data(),
                   GL_STREAM_DRAW);
    }
    // The index buffer isn't bound here because its binding belongs to the vertex array bound
    // above.
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(item.triangles.size_bytes()),
                 item.triangles.data(), GL_STREAM_DRAW);
    // The count is of indices, not triangles, and GL_UNSIGNED_INT matches the 32-bit indices of
    // the list.
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(item.triangles.size()), GL_UNSIGNED_INT, nullptr);
  }
  // Resolve the samples, then read the rows (OpenGL's bottom row first) into a top-first image.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, g.msFbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, g.fbo);
  // Resolving samples needs source and target rectangles of equal size, which holds because create
  // gave both framebuffers the same one.
  glBlitFramebuffer(0, 0, g.width, g.height, 0, 0, g.width, g.height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  // The blit read from the multisampled framebuffer, so reading is switched to the resolved one
  // before glReadPixels.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, g.fbo);
  codec::Image image;
  image.width = g.width;
  image.height = g.height;
  // Four bytes per pixel without padding: a picture 100 wide has rows of 400 bytes.
  const size_t row = static_cast<size_t>(g.width) * 4;
  std::vector<std::uint8_t> pixels(row * static_cast<size_t>(g.height));
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, g.width, g.height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  image.rgba.resize(pixels.size());
  // Row y comes from row height - 1 - y: with a height of 3, rows 0, 1, 2 are taken from 2, 1, 0.
  for (int y = 0; y < g.height; ++y)
    std::memcpy(image.rgba.data() + static_cast<size_t>(y) * row,
                pixels.data() + static_cast<size_t>(g.height - 1 - y) * row, row);
  return image;
}

}  // namespace swkit
