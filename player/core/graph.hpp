#pragma once
// State machines drawn as graphs (swplay graph, and the live page): states as nodes with
// their actions listed inside, transitions as edges labelled with their event, FINISHED edges
// drawn apart, global transitions from an "any state" node, unreachable states greyed. Graphviz
// (cgraph + gvc) builds and lays out the graph; the DOT text is the graph as built, before
// layout, so the same scene always gives the same bytes.
//
// Names in the graph: machine k of the list is "mK"; its states "mK_sJ" (J in state order),
// its start marker "mK_start", its "any state" node "mK_any"; the edge of transition I of state
// J is "mK_tJ_I" and of global transition I "mK_gI". The SVG carries them as element ids.

#include <iosfwd>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace swkit {

class Catalog;
class StateMachine;

/// How a graph is drawn. Full (swplay graph): left to right, each state listing its actions with
/// their first parameters. Page (the live page's panel): top to bottom, larger text, each state's
/// actions folded to a count (the page lists them in full when the state is clicked), so that a
/// machine of a dozen states stays readable at the size that fits the panel.
enum class GraphStyle { Full, Page };

/// Draws through the process's one Graphviz context. Graphviz is not safe to call from two
/// threads at once: every call takes the context's lock.
class GraphRenderer {
public:
  GraphRenderer();
  ~GraphRenderer();
  GraphRenderer(const GraphRenderer&) = delete;
  GraphRenderer& operator=(const GraphRenderer&) = delete;

  /// DOT text of the machines (one cluster each when there are several).
  std::string dot(const std::vector<const StateMachine*>& machines, GraphStyle style = GraphStyle::Full);
  /// SVG of the machines, laid out by Graphviz's dot engine.
  std::string svg(const std::vector<const StateMachine*>& machines, GraphStyle style = GraphStyle::Full);
  /// SVG of a graph given as DOT text (the live page lays out graphs it built earlier).
  std::string svgFromDot(const std::string& dot);

private:
  struct Context;
  Context* gv_;  ///< the process's one context, never freed
};

/// `swplay graph SCENE [--machine PATH] [--format svg|dot] [-o FILE]`.
void addGraphCommand(CLI::App& app, const Catalog& catalog, int& exitCode);
/// Writes the graph of a scene file's machines (or of the one whose source name or path is
/// `machine`); returns the exit status (0 written, 1 load error or no such machine).
int writeSceneGraph(const Catalog& catalog, const std::string& scene, const std::string& machine, bool svg,
                    std::ostream& out, std::ostream& err);

}  // namespace swkit
