// What happens on the page, for the panels to follow. A panel subscribes in its module with
// on(NAME, handler); the page's core emits:
//   "scene"     the scene arrived (/api/scene), or a trace added machines to it
//   "select"    the selected machine or object changed (the graph is loaded after it)
//   "status"    the run's status: { frame, paused, ended, speed, late }
//   "moved"     machines changed state (state.active): the ids of those that did, or none for all
//   "timeline"  the timeline changed (state.timeline)
//   "watch"     the selected machine's actions and the selected object's dump changed (state.watch)
//   "offline"   the server stopped answering (api.js shows the banner and disables the controls)
// Handlers run in the order they subscribed; no panel relies on another having run first.

const handlers = new Map();

export function on(name, handler) {
  if (!handlers.has(name)) handlers.set(name, []);
  handlers.get(name).push(handler);
}

export function emit(name, detail) {
  for (const h of handlers.get(name) || []) h(detail);
}
