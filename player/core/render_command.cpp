// swplay render SCENE [--frame N | --frames A:B[:STEP]] [--camera NAME] [--size WxH] -o FILE.png|DIR/
//
// Runs the scene to each frame asked for and draws it offscreen (platform/render/offscreen.hpp)
// as the camera sees it: the named camera, else the main camera, else a view that frames every
// mesh. Pictures are written whole or not at all (a temporary file renamed over the target).

#include <unistd.h>
#include <charconv>
#include <cstdio>
#include <iostream>
#include <span>

#include <fmt/format.h>

#include "platform/engine/camera.hpp"
#include "platform/engine/codec/codec_error.hpp"
#include "platform/engine/scene_object.hpp"
#include "platform/fsm/scene_loader.hpp"
#include "platform/render/draw_list.hpp"
#include "platform/render/offscreen.hpp"
#include "platform/render/view.hpp"
#include "platform/save/save_error.hpp"
#include "platform/save/save_file.hpp"
#include "player/core/picture_commands.hpp"
#include "player/core/player.hpp"

namespace swkit {

namespace {

// True only when the whole text is one int in range: "12a" stops at the "a" and fails, as do "+5"
// and " 5". "-3" parses, so callers check the range themselves.
bool parseInt(std::string_view s, int& out) {
  if (s.empty()) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size();
}

bool endsWithSlash(const std::string& s) { return !s.empty() && (s.back() == '/'); }

std::string lower(std::string s) {
  // The unsigned char cast matters because tolower is undefined for negative chars, which bytes
  // above 127 can be.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The camera an object (by path, else by name) carries, enabled or not.
Camera* cameraOf(Engine& e, const std::string& name) {
  SceneObject* o = e.findPath(name);
  if (!o) o = e.find(name);
  return o ? o->component<Camera>() : nullptr;
}

void warn(Engine& e, std::string text) {
  e.log.write({e.frame(), LogLevel::Warning, "render", std::move(text), {}});
}

// Where the picture is seen from this frame; a camera that cannot make a picture is reported
// once (`reported`) and the framing view stands in. The framing view is fixed at the first
// picture that needs it, so a sequence does not follow the meshes as they move.
RenderView viewFor(Engine& e, const std::string& cameraName, const DrawList& list, int w, int h,
                   bool& reported, std::optional<RenderView>& framed) {
  // Fills the caller's `framed` on first use and returns that same view for later pictures.
  auto framing = [&] {
    if (!framed) framed = framingView(list, w, h);
    return *framed;
  };
  // Looked up again for each picture, since the object can disappear while the scene runs. With no
  // name given, having no main camera is normal and brings no warning.
  Camera* cam = cameraName.empty() ? Camera::mainCamera(e) : cameraOf(e, cameraName);
  if (!cam) {
    if (!cameraName.empty() && !reported) {
      warn(e, fmt::format("the camera \"{}\" is gone; the picture frames the scene instead", cameraName));
      reported = true;
    }
    return framing();
  }
  std::string problem = cameraProblem(*cam, w, h);
  if (!problem.empty()) {
    // `reported` is shared with the missing-camera case above, so a sequence logs at most one of
    // these warnings.
    if (!reported)
      warn(e, fmt::format("the camera \"{}\" cannot make a picture: {}; the picture frames the scene instead",
                          cam->sceneObject().name(), problem));
    reported = true;
    return framing();
  }
  return cameraView(*cam, w, h);
}

}  // namespace

// Splits at the first x or X: "1280x720" gives 1280 and 720, while "1280x720x2" fails because
// "720x2" is not a number. On false, `width` and `height` may already have been changed.
bool parsePictureSize(const std::string& text, int& width, int& height, std::string& why) {
  size_t x = text.find_first_of("xX");
  if (x == std::string::npos || !parseInt(std::string_view(text).substr(0, x), width) ||
      !parseInt(std::string_view(text).substr(x + 1), height)) {
    why = "--size \"" + text + "\": expected WxH, such as 1280x720";
    return false;
  }
  if (width < 1 || height < 1 || width > kMaxPictureSide || height > kMaxPictureSide) {
    why = fmt::format("--size {}: each side is 1 to {} pixels", text, kMaxPictureSide);
    return false;
  }
  return true;
}

// For "0:120:10" the colons are at 1 and 5, so the middle part is 5 - 1 - 1 = 3 characters, "120",
// and the step is 10. For "5:9" there is no second colon: the last frame takes the rest of the
// text and the step stays 1. A fourth part ends up in the step's text and fails there.
bool parseFrameRange(const std::string& text, int& first, int& last, int& step, std::string& why) {
  std::string_view s(text);
  size_t a = s.find(':');
  size_t b = a == std::string_view::npos ? a : s.find(':', a + 1);
  step = 1;
  bool ok =
      a != std::string_view::npos && parseInt(s.substr(0, a), first) &&
      parseInt(s.substr(a + 1, b == std::string_view::npos ? std::string_view::npos : b - a - 1), last) &&
      (b == std::string_view::npos || parseInt(s.substr(b + 1), step));
  if (!ok) {
    why = "--frames \"" + text + "\": expected A:B or A:B:STEP, such as 0:120:10";
    return false;
  }
  if (first < 0 || last < first || step < 1) {
    why = "--frames " + text + ": frames from A to B (0 <= A <= B) every STEP (1 or more)";
    return false;
  }
  return true;
}

// Returns 0 when all pictures are written, 2 for a usage error and 1 when loading, creating the
// renderer or writing fails. A run of one picture and a sequence share the same loop.
int renderPictures(const Catalog& catalog, const RenderArgs& args, std::ostream& out, std::ostream& err) {
  // ---- usage, before anything is loaded or written
  auto usage = [&](const std::string& why) { return usageError(err, why); };
  int width = 0, height = 0, first = 0, last = 0, step = 1;
  std::string why;
  if (!args.size.empty() && !parsePictureSize(args.size, width, height, why)) return usage(why);
  const bool sequence = !args.frames.empty();
  if (sequence && args.frame) return usage("--frame and --frames do not go together");
  if (sequence && !parseFrameRange(args.frames, first, last, step, why)) return usage(why);
  if (args.frame && *args.frame < 0) return usage("--frame: a frame is 0 or more");
  std::error_code ec;
  // A trailing slash means a folder even if none exists, so a mistyped DIR/ is refused below
  // rather than taken for a file name. The error_code overload makes a failed lookup count as "not
  // a directory" instead of throwing.
  const bool toFolder = endsWithSlash(args.output) || std::filesystem::is_directory(args.output, ec);
  if (toFolder && !std::filesystem::is_directory(args.output, ec))
    return usage("-o " + args.output + ": the folder does not exist");
  if (!toFolder) {
    if (sequence) return usage("--frames writes a picture per frame: -o names a folder (DIR/)");
    if (lower(std::filesystem::path(args.output).extension().string()) != ".png")
      return usage("-o " + args.output + ": a picture is a .png file (or DIR/ for a folder)");
    if (!parentFolderExists(args.output))
      return usage("-o " + args.output + ": the folder it goes in does not exist");
  }

  SceneAtFrame scene(catalog, err);
  if (!loadSceneOrReport(scene, args, err)) return 1;
  Engine& engine = scene.engine();
  // Checked once the scene is loaded but before it runs to a frame, so an object that appears only
  // in later frames is not accepted here.
  if (!args.camera.empty() && !cameraOf(engine, args.camera))
    return usage("--camera " + args.camera + ": the scene has no object of that name with a Camera");
  // Without --size the scene's screen decides. If either side is out of range both are replaced,
  // so 0x720 becomes 1280x720.
  if (args.size.empty()) {
    width = engine.screen.width;
    height = engine.screen.height;
    if (width < 1 || height < 1 || width > kMaxPictureSide || height > kMaxPictureSide)
      width = 1280, height = 720;
  }
  // A single picture is the range from a frame to itself; with `step` still 1, the loop runs once.
  if (!sequence) first = last = args.frame.value_or(scene.defaultFrame());

  std::string error;
  std::unique_ptr<OffscreenRenderer> renderer = OffscreenRenderer::create(width, height, error);
  if (!renderer) {
    err << "error: cannot draw pictures: " << error << '\n';
    return 1;
  }
  // Integer division drops the partial step: 0:25:10 gives 25 / 10 + 1 = 3 pictures, for frames 0,
  // 10 and 20.
  const int count = (last - first) / step + 1;
  // Padding to the width of the last frame, at least 4, makes file names sort in frame order:
  // frame 10 is 0010 when the last is 120, and 00010 when it is 12000.
  const int digits = std::max(4, static_cast<int>(std::to_string(last).size()));
  const std::string stem = args.scene.stem().string();
  // Rewriting the line needs a terminal and `err` being std::cerr itself; a caller that passes
  // another stream gets plain lines.
  const bool tty = isatty(STDERR_FILENO) != 0 && &err == &std::cerr;
  bool reported = false;
  std::optional<RenderView> framed;
  DrawList list;
  int written = 0;
  // Frames only go up, so one engine is carried on from picture to picture instead of reloading
  // the scene.
  for (int frame = first; frame <= last; frame += step) {
    scene.runTo(frame);
    drawScene(engine, list);
    // Must follow drawScene, because the framing view is worked out from the filled list.
    RenderView view = viewFor(engine, args.camera, list, width, height, reported, framed);
    codec::Image image = renderer->draw(list, view);
    std::filesystem::path file =
        toFolder ? std::filesystem::path(args.output) / fmt::format("{}_{:0{}}.png", stem, frame, digits)
                 : std::filesystem::path(args.output);
    // The picture is encoded in memory before the file is touched. A failure ends the run, and
    // pictures already written stay.
    try {
      std::vector<std::uint8_t> png = codec::encodePng(image);
      save::writeFileAtomically(file, png);
    } catch (const std::exception& e) {
      err << "error: cannot write " << file.string() << ": " << e.what() << '\n';
      return 1;
    }
    ++written;
    if (count > 1) {
      // One line that counts up on a terminal; a line every tenth of the way (and at the end) elsewhere.
      std::string line = fmt::format("render: {}/{} pictures (frame {})", written, count, frame);
      // With 120 pictures a plain line comes every 12; with fewer than 10, count / 10 is 0 and the
      // max keeps the remainder from dividing by zero.
      if (tty)
        err << '\r' << line << (written == count ? "\n" : "") << std::flush;
      else if (written == count || written % std::max(1, count / 10) == 0)
        err << line << '\n';
    }
  }
  out << fmt::format("render: {} picture{} of {}x{} to {}\n", written, written == 1 ? "" : "s", width, height,
                     args.output);
  return 0;
}

// Adds what the scene-at-a-frame commands share, with `own` adding the command's options between
// --frame and --output. The callback keeps a reference to `args`, so it must live until parsing is
// over.
void addSceneFrameCommand(CLI::App& app, const SceneFrameCommand& words, SceneFrameArgs& args,
                          const std::function<void(CLI::App&)>& own, std::function<void()> run) {
  auto* cmd = app.add_subcommand(words.name, words.description);
  // Shared pointers, because CLI11 writes to these after this function has returned.
  auto scene = std::make_shared<std::string>();
  auto frame = std::make_shared<int>(0);
  cmd->add_option("scene", *scene, "Scene file (JSON)")->required()->type_name("SCENE");
  auto* frameOption = cmd->add_option("--frame", *frame, words.frameHelp)->type_name("N");
  own(*cmd);
  cmd->add_option("-o,--output", args.output, words.outputHelp)->required()->type_name(words.outputType);
  args.roots.addOptions(*cmd);
  cmd->callback([&args, scene, frame, frameOption, run = std::move(run)] {
    args.scene = *scene;
    // Tests whether the option was given, not its value, so "--frame 0" differs from leaving it
    // out, which keeps `args.frame` empty.
    if (*frameOption) args.frame = *frame;
    run();
  });
}

// Turns only a LoadError into a message and false; other exceptions pass on to the caller.
bool loadSceneOrReport(SceneAtFrame& scene, const SceneFrameArgs& args, std::ostream& err) {
  try {
    scene.load(args.scene, args.roots);
    return true;
  } catch (const LoadError& e) {
    err << "error: " << e.what() << '\n';
    return false;
  }
}

int usageError(std::ostream& err, const std::string& why) {
  err << "error: " << why << '\n';
  return 2;
}

void addRenderCommand(CLI::App& app, const Catalog& catalog, int& exitCode) {
  // The run callback holds this pointer, which keeps the arguments alive for the references that
  // the options and the shared callback have to them.
  auto args = std::make_shared<RenderArgs>();
  addSceneFrameCommand(
      app,
      {"render", "Draw pictures of a scene at chosen frames (PNG, headless)",
       "The frame to draw (default: the scene's last, else 0)", "FILE.png, or DIR/ for one picture per frame",
       "FILE.png|DIR/"},
      *args,
      [&a = *args](CLI::App& cmd) {
        cmd.add_option("--frames", a.frames,
                       "Frames A to B (inclusive), every STEP: A:B[:STEP]; -o is then a folder")
            ->type_name("RANGE");
        cmd.add_option("--camera", a.camera, "The object whose camera looks (default: the main camera)")
            ->type_name("NAME");
        cmd.add_option("--size", a.size, "Picture size WxH (default: the scene's screen)")->type_name("WxH");
      },
      [args, &catalog, &exitCode] { exitCode = renderPictures(catalog, *args, std::cout, std::cerr); });
}

}  // namespace swkit
