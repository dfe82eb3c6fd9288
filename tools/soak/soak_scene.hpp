#pragma once
// The soak scene: N state machines on their own objects. Most run every-frame actions of every
// action family (all deformer members, the camera and pointer actions, the widget and text
// actions, the mesh and sample components, beside a screen-fit UI root); a few rest in a Wait and
// then do a round of persistence (hashtable and list save and load, preferences, web upload and
// download), content-pack (load from a file and over HTTP, unload) or widget-notification work.
//
// Every machine is called "Soak" and sits on a root object named after its kind and index
// ("Deform12", "Hash3"). A periodic machine counts its finished rounds in its float variable
// "rounds" and rests in its state "Idle".

#include <map>
#include <string>
#include <vector>

#include "platform/engine/reflect.hpp"
#include "platform/fsm/catalog.hpp"

namespace swkit::soak {

/// What the soak runs.
struct SoakConfig {
  /// State machines in the scene, periodic ones included.
  int machines = 5000;
  /// Frames to run.
  int frames = 10000;
  /// Frame after which memory and allocations are in their steady state.
  int warmup = 1000;
  /// Seconds per frame.
  float dt = 1.0f / 60.0f;
  /// Machines of each periodic kind (0: every machine runs every-frame work).
  int periodicCopies = 2;
  /// MoveTargetDemo samples (their routine chain starts a new routine every 3.6 s).
  int movers = 2;
  /// Seconds a periodic machine rests between two rounds.
  float restSeconds = 2;
  /// Frames between memory readings (besides the ones after warm-up and at the end).
  int sampleEvery = 1000;
  /// Every pack machine frees only the pack's data (UnloadAssetBundleCompressedContents) instead
  /// of the pack with its assets (UnloadAssetBundle); otherwise half of them do.
  bool compressedUnload = false;
  /// The periodic kinds that use the network and content packs (web, pack-file, pack-http); without
  /// them a run depends on nothing but its frames, so two runs give the same bytes.
  bool network = true;
  /// Threads for the machines' passes (the engine's --threads).
  int threads = 1;
};

/// Where the periodic machines send their network work.
struct SoakEndpoints {
  std::string webUrl;                          ///< the KB2.php endpoint of the web transfers
  std::string packUrl;                         ///< a content pack over HTTP
  std::string packFile = "soak_props.swpack";  ///< the same pack beside the scene (file:// URL)
};

/// One machine of the scene and what it is expected to do.
struct MachinePlan {
  std::string object;  ///< root object that carries the machine
  std::string kind;    ///< "deform", "drag", ..., "hash", "pack-http", ...
  bool periodic = false;
  /// Every-frame machines: the state they keep running in ("" when it follows the input, as the
  /// plane drag does). Periodic machines: the state they rest in.
  std::string state;
};

/// The scene document and its machines, in scene order.
struct SoakScene {
  Json doc;
  std::vector<MachinePlan> machines;
  /// Machines by kind.
  std::map<std::string, int> countByKind;
  /// Every-frame SetUVFiltered actions: each copies its mesh's UV array once per frame.
  int uvCopiesPerFrame = 0;
};

/// Input the scene is driven with, repeating every `kInputPeriod` frames: MouseLeft is held from
/// frame 10 to 70 of each period (Space is pressed when it is let go), one finger touches from 80
/// to 110, the pointer circles the screen's centre on every frame, and the buttons of the
/// notification machines are pressed at 30 and let go at 40.
inline constexpr int kInputPeriod = 120;
inline constexpr int kMouseDown = 10, kMouseUp = 70, kTouchDown = 80, kTouchUp = 110;
inline constexpr int kButtonDown = 30, kButtonUp = 40;

/// Builds the scene for `config`. The deformer machines take the deformer members from the
/// catalog, six per machine in catalog order, so every member runs on some machine.
SoakScene buildSoakScene(const SoakConfig& config, const Catalog& catalog, const SoakEndpoints& endpoints);

/// The content pack the pack machines load: "Crate" (main asset, with a machine that logs one
/// line) and "Lamp" (an object with a child).
std::string soakPackBytes();

}  // namespace swkit::soak
