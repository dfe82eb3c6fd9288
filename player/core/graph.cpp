/*
 * Turns state machines into Graphviz graphs and hands them back as DOT text or laid-out SVG. build
 * opens one directed graph, sets the default attributes and has addMachine draw each machine's
 * nodes and edges into it; writeDot or layOut then makes text of it. The renderer's calls hold the
 * shared context's lock from building or parsing the graph until it is closed. writeSceneGraph
 * loads a scene into an engine of its own, picks the machines and writes what the renderer
 * returns; addGraphCommand puts that behind a subcommand.
 */
#include "player/core/graph.hpp"

#include <graphviz/cgraph.h>
#include <graphviz/gvc.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>

#include <fmt/format.h>

#include "platform/engine/codec/utf8.hpp"
#include "platform/engine/engine.hpp"
#include "platform/fsm/catalog.hpp"
#include "platform/fsm/runtime.hpp"
#include "platform/fsm/scene_loader.hpp"
#include "platform/fsm/state_machine.hpp"
#include "player/core/validator.hpp"

namespace swkit {

// One Graphviz context serves the process and is never freed: Graphviz keeps state past
// gvFreeContext (its text layout's font cache points into the context that filled it), so a
// context made after another was freed reads freed memory when it lays out text. A run that
// restarts (a saved edit) makes a new renderer; it shares this context, and its lock.
struct GraphRenderer::Context {
  GVC_t* gvc = nullptr;
  std::mutex lock;
  // The static local is initialised once even when several threads arrive together. As it is only
  // a pointer, nothing destroys the context when the process exits.
  static Context& shared() {
    static Context* c = [] {
      auto* made = new Context;
      made->gvc = gvContext();
      return made;
    }();
    return *c;
  }
};

namespace {

// ---- labels -----------------------------------------------------------------------------------

constexpr size_t kMaxParams = 3;       // key parameters listed per action
// Counted in characters, not bytes, and the three dots are part of the count.
constexpr size_t kMaxValueChars = 24;  // longer values are cut with an ellipsis

/// Text made safe inside a Graphviz HTML-like label.
std::string htmlEscape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  // Going byte by byte is enough for UTF-8: no byte of a multi-byte character equals one of the
  // ASCII characters replaced here.
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\n':
        out += ' ';
        break;
      default:
        out += c;
    }
  }
  return out;
}

/// At most kMaxValueChars characters; the cut falls between characters, never inside one.
std::string cut(std::string s) {
  if (utf8Length(s) <= kMaxValueChars) return s;
  // Text of 24 characters is kept whole; text of 25 keeps its first 21 and gets three dots, so the
  // result is 24 again.
  s.resize(utf8PrefixBytes(s, kMaxValueChars - 3));
  return s + "...";
}

/// How a parameter's stored value reads in a node: constants as JSON, bindings as $name.
std::string valueText(const Json& v) {
  // A binding is an object whose single key is "var": {"var": "speed"} reads $speed, and a "var"
  // that is not a string, such as null, reads none. An object with further keys is shown as plain
  // JSON. Binding names are not cut.
  if (v.is_object() && v.size() == 1 && v.contains("var"))
    return v["var"].is_string() ? "$" + v["var"].get<std::string>() : std::string("none");
  if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
  // A string keeps its JSON quotes, which count towards the limit: one of 30 characters shows the
  // opening quote, 20 characters and the dots, without a closing quote.
  return cut(v.dump());
}

/// "FloatAdd" plus its first parameters as the scene file gives them ("add=45, everyFrame=true").
std::string actionText(std::string_view type, const Json* stored) {
  std::string params;
  size_t n = 0, more = 0;
  if (stored && stored->is_object())
    for (auto& [key, value] : stored->items()) {
      // The type already stands at the front of the line, and a comment is not a parameter, so
      // neither uses up a place.
      if (key == "type" || key == "comment") continue;
      // Parameters past the limit are only counted: with five of them the line ends "c=3, +2".
      if (n == kMaxParams) {
        ++more;
        continue;
      }
      params += (n++ ? ", " : "") + key + "=" + valueText(value);
    }
  if (more) params += fmt::format(", +{}", more);
  return params.empty() ? std::string(type) : std::string(type) + "  " + params;
}

// Finds the JSON of one action, checking the shape at every level, so an odd or shorter definition
// gives null and the action is listed by its type alone. The pointer points into `d` and is good
// only while `d` lives unchanged.
const Json* storedAction(const Json& d, size_t state, size_t action) {
  if (!d.is_object() || !d.contains("states") || !d["states"].is_array() || state >= d["states"].size())
    return nullptr;
  const Json& s = d["states"][state];
  if (!s.is_object() || !s.contains("actions") || !s["actions"].is_array() || action >= s["actions"].size())
    return nullptr;
  return &s["actions"][action];
}

// Builds the node's label as an HTML-like table: a title row, then one row per action (Full) or a
// single row with their count (Page, left out when there are none). Names and parameters go
// through htmlEscape, since a bare < or & in them would be read as markup.
std::string stateLabel(const StateMachine& m, const Json& definition, size_t index, bool start,
                       bool unreachable, GraphStyle style) {
  const State& s = *m.states()[index];
  const bool page = style == GraphStyle::Page;
  // The page's smallest text is 12 pt, so that at the smallest scale it shows a graph (0.7) it
  // is still 11 px.
  const char* small = page ? R"(<FONT POINT-SIZE="12")" : R"(<FONT POINT-SIZE="9")";
  std::string title = htmlEscape(s.name);
  // `small` is a FONT tag left open on purpose, so that each use can add a COLOR or close it
  // directly with >.
  if (start) title += std::string(" ") + small + R"( COLOR="#2f855a">start</FONT>)";
  if (unreachable) title += std::string(" ") + small + ">unreachable</FONT>";
  std::string html = R"(<TABLE BORDER="0" CELLBORDER="0" CELLSPACING="0" CELLPADDING="2">)";
  html += "<TR><TD><B>" + title + "</B></TD></TR>";
  if (page) {
    if (!s.actions.empty())
      html +=
          std::string(R"(<TR><TD>)") + small + R"( COLOR="#64748b">)" +
          (s.actions.size() == 1 ? std::string("1 action") : fmt::format("{} actions", s.actions.size())) +
          "</FONT></TD></TR>";
    return html + "</TABLE>";
  }
  // Position `a` picks both the live action and its stored JSON, so the definition must list
  // states and actions in the same order as the machine.
  for (size_t a = 0; a < s.actions.size(); ++a)
    html += R"(<TR><TD ALIGN="LEFT"><FONT POINT-SIZE="9">)" +
            htmlEscape(actionText(s.actions[a]->typeName(), storedAction(definition, index, a))) +
            "</FONT></TD></TR>";
  return html + "</TABLE>";
}

// ---- building ---------------------------------------------------------------------------------

void set(void* obj, const char* name, const std::string& value) {
  // agsafeset declares the attribute, empty by default, when the graph does not know it yet; plain
  // agset fails on an undeclared one. The casts are there because cgraph takes char*.
  agsafeset(obj, const_cast<char*>(name), const_cast<char*>(value.c_str()), const_cast<char*>(""));
}

// agstrdup_html marks the string as HTML, without which the label would show its tags as text. The
// reference taken here is given back only after the attribute has been set.
void setHtml(Agraph_t* g, void* obj, const char* name, const std::string& html) {
  char* h = agstrdup_html(g, const_cast<char*>(html.c_str()));
  agsafeset(obj, const_cast<char*>(name), h, const_cast<char*>(""));
  agstrfree(g, h);
}

// Sets the attributes on the root graph, so they hold for nodes and edges in the clusters too,
// unless one sets its own value.
void defaults(Agraph_t* g, GraphStyle style) {
  auto a = [g](int kind, const char* name, const char* value) {
    agattr(g, kind, const_cast<char*>(name), const_cast<char*>(value));
  };
  const bool page = style == GraphStyle::Page;
  a(AGRAPH, "rankdir", page ? "TB" : "LR");
  a(AGRAPH, "bgcolor", "transparent");
  a(AGRAPH, "fontname", "Helvetica");
  a(AGRAPH, "nodesep", page ? "0.3" : "0.35");
  a(AGRAPH, "ranksep", page ? "0.3" : "0.55");
  a(AGNODE, "shape", "box");
  a(AGNODE, "style", "rounded,filled");
  a(AGNODE, "fillcolor", "#ffffff");
  a(AGNODE, "color", "#64748b");
  a(AGNODE, "fontcolor", "#1e293b");
  a(AGNODE, "fontname", "Helvetica");
  a(AGNODE, "fontsize", page ? "15" : "12");
  a(AGNODE, "margin", "0.1,0.04");
  a(AGNODE, "penwidth", "1.2");
  a(AGEDGE, "fontname", "Helvetica");
  a(AGEDGE, "fontsize", page ? "13" : "10");
  a(AGEDGE, "color", "#64748b");
  a(AGEDGE, "fontcolor", "#334155");
  a(AGEDGE, "arrowsize", "0.7");
}

// Draws machine `k` into `g`, which is the root itself or the machine's cluster; `root` serves
// only for the label strings. States come first, because the start marker and the edges look up
// their nodes.
void addMachine(Agraph_t* root, Agraph_t* g, const StateMachine& m, size_t k, GraphStyle style) {
  // Clusters share one set of node names, and asking for an existing name returns the existing
  // node, so without the prefix the first states of two machines would become one node.
  const std::string prefix = "m" + std::to_string(k);
  std::vector<size_t> unreachable = unreachableStates(m);
  const auto& states = m.states();
  const Json definition = m.definition();
  std::vector<Agnode_t*> nodes;
  for (size_t j = 0; j < states.size(); ++j) {
    const bool start = states[j].get() == m.startState();
    const bool greyed = std::find(unreachable.begin(), unreachable.end(), j) != unreachable.end();
    std::string name = prefix + "_s" + std::to_string(j);
    Agnode_t* n = agnode(g, const_cast<char*>(name.c_str()), 1);
    set(n, "id", name);
    setHtml(root, n, "label", stateLabel(m, definition, j, start, greyed, style));
    std::string cls = "state";
    if (start) {
      cls += " start";
      set(n, "penwidth", "2.2");
      set(n, "color", "#2f855a");
    }
    // Runs after the start styling, so the grey colour replaces a colour set there.
    if (greyed) {
      cls += " unreachable";
      set(n, "style", "rounded,filled,dashed");
      set(n, "fillcolor", "#eef1f4");
      set(n, "color", "#a0aab6");
      set(n, "fontcolor", "#8a94a3");
    }
    set(n, "class", cls);
    // One node per state in the same order: the lookup below relies on nodes[j] belonging to
    // states[j].
    nodes.push_back(n);
  }
  auto index = [&](const State* s) -> Agnode_t* {
    for (size_t j = 0; j < states.size(); ++j)
      if (states[j].get() == s) return nodes[j];
    // A target that is null or not among the machine's states has no node, and callers then draw
    // no edge.
    return nullptr;
  };
  auto edge = [&](Agnode_t* from, Agnode_t* to, const std::string& id, int event, bool global) {
    // With a null key in a graph that is not strict, each call makes a new edge, so two
    // transitions between the same states on different events both show.
    Agedge_t* e = agedge(g, from, to, nullptr, 1);
    set(e, "id", id);
    set(e, "label", " " + m.eventName(event) + " ");
    std::string cls = global ? "transition global" : "transition";
    if (event == StateMachine::kFinished) {
      cls += " finished";
      set(e, "color", "#2563eb");
      set(e, "fontcolor", "#2563eb");
      set(e, "penwidth", "1.8");
    }
    if (global) set(e, "style", "dashed");
    set(e, "class", cls);
  };
  // The start marker is a small dot with an edge to the start state; a machine without a start
  // state gets none.
  if (Agnode_t* s = index(m.startState())) {
    std::string name = prefix + "_start";
    Agnode_t* mark = agnode(g, const_cast<char*>(name.c_str()), 1);
    set(mark, "id", name);
    set(mark, "shape", "circle");
    set(mark, "style", "filled");
    set(mark, "fillcolor", "#2f855a");
    set(mark, "color", "#2f855a");
    set(mark, "label", "");
    set(mark, "width", "0.14");
    set(mark, "class", "start-mark");
    Agedge_t* e = agedge(g, mark, s, nullptr, 1);
    set(e, "id", name + "_edge");
    set(e, "color", "#2f855a");
    set(e, "class", "start-edge");
  }
  // `i` also counts transitions that are skipped for want of a target, so an id keeps the
  // transition's own index: the third transition of state 1 in machine 0 is m0_t1_2 either way.
  for (size_t j = 0; j < states.size(); ++j)
    for (size_t i = 0; i < states[j]->transitions.size(); ++i) {
      const Transition& t = states[j]->transitions[i];
      if (Agnode_t* to = index(t.target))
        edge(nodes[j], to, fmt::format("{}_t{}_{}", prefix, j, i), t.event, false);
    }
  const auto& global = m.globalTransitions();
  // The "any state" node appears only when the machine has global transitions, so that it never
  // stands alone for want of them.
  if (!global.empty()) {
    std::string name = prefix + "_any";
    Agnode_t* any = agnode(g, const_cast<char*>(name.c_str()), 1);
    set(any, "id", name);
    set(any, "label", "any state");
    set(any, "style", "rounded,dashed");
    set(any, "fontcolor", "#64748b");
    set(any, "class", "any-state");
    for (size_t i = 0; i < global.size(); ++i)
      if (Agnode_t* to = index(global[i].target))
        edge(any, to, fmt::format("{}_g{}", prefix, i), global[i].event, true);
  }
}

// The caller owns the returned graph and must close it. Agdirected is not strict, which lets
// parallel edges stand.
Agraph_t* build(const std::vector<const StateMachine*>& machines, GraphStyle style) {
  Agraph_t* g = agopen(const_cast<char*>("machines"), Agdirected, nullptr);
  defaults(g, style);
  for (size_t k = 0; k < machines.size(); ++k) {
    Agraph_t* target = g;
    // A single machine is drawn straight into the root, without a frame or title. The dot engine
    // draws a box only around subgraphs whose names begin with "cluster", hence the name.
    if (machines.size() > 1) {
      std::string name = "cluster_m" + std::to_string(k);
      target = agsubg(g, const_cast<char*>(name.c_str()), 1);
      set(target, "label", machines[k]->sourceName());
      set(target, "style", "rounded");
      set(target, "color", "#cbd5e1");
      set(target, "fontcolor", "#475569");
    }
    addMachine(g, target, *machines[k], k, style);
  }
  return g;
}

std::string writeDot(Agraph_t* g) {
  char* buf = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&buf, &len);
  if (!f) throw std::runtime_error("cannot write the graph");
  agwrite(g, f);
  // Closing the stream brings `buf` and `len` up to date, so it has to come before they are read.
  // The buffer was allocated by the C library and is released with free.
  std::fclose(f);
  std::string out(buf, len);
  std::free(buf);
  return out;
}

}  // namespace

// ---- rendering --------------------------------------------------------------------------------

GraphRenderer::GraphRenderer() : gv_(&Context::shared()) {}

GraphRenderer::~GraphRenderer() = default;

std::string GraphRenderer::dot(const std::vector<const StateMachine*>& machines, GraphStyle style) {
  // Building, writing and closing all call cgraph, so the lock covers the whole body, not just the
  // layout.
  std::lock_guard<std::mutex> l(gv_->lock);
  Agraph_t* g = build(machines, style);
  std::string out = writeDot(g);
  agclose(g);
  return out;
}

namespace {
// Takes over `g` and closes it on success and on a failed layout alike, so the caller must not
// touch it afterwards. The caller must also hold the context's lock.
std::string layOut(GVC_t* gvc, Agraph_t* g) {
  if (gvLayout(gvc, g, "dot") != 0) {
    agclose(g);
    throw std::runtime_error("Graphviz could not lay out the graph");
  }
  char* data = nullptr;
  unsigned int len = 0;
  gvRenderData(gvc, g, "svg", &data, &len);
  std::string out = data ? std::string(data, len) : std::string();
  gvFreeRenderData(data);
  // The layout hangs on the graph's nodes and edges, so it is freed while the graph is still open.
  gvFreeLayout(gvc, g);
  agclose(g);
  return out;
}
}  // namespace

std::string GraphRenderer::svg(const std::vector<const StateMachine*>& machines, GraphStyle style) {
  std::lock_guard<std::mutex> l(gv_->lock);
  return layOut(gv_->gvc, build(machines, style));
}

std::string GraphRenderer::svgFromDot(const std::string& dot) {
  std::lock_guard<std::mutex> l(gv_->lock);
  Agraph_t* g = agmemread(dot.c_str());
  // agmemread gives null for text it cannot parse; there is nothing to close then.
  if (!g) throw std::runtime_error("not a graph");
  return layOut(gv_->gvc, g);
}

// ---- swplay graph -----------------------------------------------------------------------------

namespace {
// Goes depth first, an object's own machines before its children's. This order becomes the K in
// the graph's names.
void collectMachines(const SceneObject& o, std::vector<const StateMachine*>& out) {
  for (const Component* c : o.components())
    if (auto* m = dynamic_cast<const StateMachine*>(c)) out.push_back(m);
  for (const SceneObject* ch : o.children()) collectMachines(*ch, out);
}
}  // namespace

int writeSceneGraph(const Catalog& catalog, const std::string& scene, const std::string& machine, bool svg,
                    std::ostream& out, std::ostream& err) {
  // The scene is loaded but no frame is run, so the machines are drawn as loaded. The pointers
  // collected below belong to this engine, which has to outlive the drawing.
  Engine engine(&catalog);
  try {
    loadSceneFile(engine, catalog, scene);
  } catch (const LoadError& e) {
    err << "error: " << e.what() << '\n';
    return 1;
  }
  std::vector<const StateMachine*> all, chosen;
  for (const SceneObject* o : engine.roots()) collectMachines(*o, all);
  // An empty `machine` takes all of them. A source name takes every machine that carries it, while
  // an object path takes only the one that findMachine gives for that object with an empty name.
  for (const StateMachine* m : all)
    if (machine.empty() || m->sourceName() == machine ||
        (m->owner() && m->owner()->path() == machine && m == Runtime::findMachine(m->owner(), "")))
      chosen.push_back(m);
  if (chosen.empty()) {
    err << "error: " << scene << ": "
        << (machine.empty() ? std::string("the scene has no state machine") : "no state machine " + machine)
        << '\n';
    return 1;
  }
  GraphRenderer r;
  try {
    // The text is complete before anything reaches `out`, so a failed layout writes only the error
    // line.
    out << (svg ? r.svg(chosen) : r.dot(chosen));
  } catch (const std::exception& e) {
    err << "error: " << e.what() << '\n';
    return 1;
  }
  return 0;
}

void addGraphCommand(CLI::App& app, const Catalog& catalog, int& exitCode) {
  auto* cmd = app.add_subcommand("graph", "Draw the state machines of a scene as a graph (DOT or SVG)");
  // CLI11 fills these strings during parsing, after this function has returned. The callback's
  // copies of the pointers keep them alive; `catalog` and `exitCode` are held by reference and
  // must outlive the parsing.
  auto scene = std::make_shared<std::string>();
  auto machine = std::make_shared<std::string>();
  auto format = std::make_shared<std::string>("svg");
  auto output = std::make_shared<std::string>();
  cmd->add_option("scene", *scene, "Scene file (JSON)")->required()->type_name("SCENE");
  cmd->add_option("--machine", *machine,
                  "Only this machine: its source name (\"Pipe/Bender\") or its object's path")
      ->type_name("PATH");
  cmd->add_option("--format", *format, "svg (laid out by Graphviz) or dot (the graph before layout)")
      ->check(CLI::IsMember({"svg", "dot"}))
      ->type_name("svg|dot");
  cmd->add_option("-o,--output", *output, "Write to this file instead of the standard output")
      ->type_name("FILE");
  cmd->callback([=, &catalog, &exitCode] {
    if (output->empty()) {
      exitCode = writeSceneGraph(catalog, *scene, *machine, *format == "svg", std::cout, std::cerr);
      return;
    }
    // The text is gathered first and the file opened only on success, so a scene that does not
    // load leaves an existing file as it was.
    std::ostringstream text;
    exitCode = writeSceneGraph(catalog, *scene, *machine, *format == "svg", text, std::cerr);
    if (exitCode != 0) return;
    std::ofstream f(*output, std::ios::trunc | std::ios::binary);
    f << text.str();
    // Flushing brings out errors still held in the buffer, and a file that could not be opened
    // fails here as well.
    if (!f.flush()) {
      std::cerr << "error: " << *output << ": cannot write the file\n";
      exitCode = 1;
    }
  });
}

}  // namespace swkit
