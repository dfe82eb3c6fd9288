// The widget toolkit's visible widgets over the main camera's view, where they stand on the
// screen (docs/live_page.md: a widget's place and box): labels with their text, sprites,
// sliders, scroll bars, popup lists and buttons as their boxes in their colours. The selected
// object's widgets are outlined.

const ACCENT = "#fbbf24";

function rgba(c, alpha) {
  const k = (v) => Math.round(255 * Math.min(1, Math.max(0, v)));
  return "rgba(" + k(c[0]) + "," + k(c[1]) + "," + k(c[2]) + "," + alpha * (c[3] === undefined ? 1 : c[3]) + ")";
}

/// The widget's box on a canvas of `size` showing a screen of `screen` pixels: [x, y, w, h],
/// top-left corner first (the screen counts y up from the bottom).
export function boxOf(w, screen, size) {
  const sx = size[0] / screen[0];
  const sy = size[1] / screen[1];
  return [(w.x - w.w / 2) * sx, (screen[1] - w.y - w.h / 2) * sy, w.w * sx, w.h * sy];
}

/// Draws `widgets` (records by id) on the 2D context `g` of a canvas of `size`.
export function drawWidgets(g, widgets, screen, size, selected) {
  g.clearRect(0, 0, size[0], size[1]);
  for (const w of widgets.values()) {
    const [x, y, bw, bh] = boxOf(w, screen, size);
    g.save();
    g.lineWidth = 1.5;
    g.strokeStyle = rgba(w.color, 0.9);
    g.fillStyle = rgba(w.color, 0.3);
    if (w.kind === "label") {
      g.fillStyle = rgba(w.color, 1);
      g.font = Math.max(8, 0.75 * bh) + "px 'DejaVu Sans', sans-serif";
      g.textBaseline = "middle";
      g.textAlign = "center";
      g.fillText(w.text || "", x + bw / 2, y + bh / 2, Math.max(bw, 8));
    } else if (w.kind === "slider" || w.kind === "scrollbar") {
      g.fillRect(x, y, bw, bh);
      g.strokeRect(x, y, bw, bh);
      g.fillStyle = rgba(w.color, 0.85);
      const v = Math.min(1, Math.max(0, w.value || 0));
      if (w.kind === "slider") g.fillRect(x, y, bw * v, bh);
      else g.fillRect(x, y + (bh - bh * 0.2) * (1 - v), bw, bh * 0.2);
    } else {
      g.fillRect(x, y, bw, bh);
      g.strokeRect(x, y, bw, bh);
      const text = w.kind === "sprite" ? w.sprite : w.kind === "popup" ? (w.items || [])[0] || "" : "";
      if (text) {
        g.fillStyle = rgba(w.color, 1);
        g.font = Math.max(8, Math.min(14, bh / 3)) + "px 'DejaVu Sans', sans-serif";
        g.textAlign = "center";
        g.textBaseline = "middle";
        g.fillText(text, x + bw / 2, y + bh / 2, bw);
      }
      if (w.enabled === false) {
        g.strokeStyle = "rgba(100,116,139,0.9)";
        g.beginPath();
        g.moveTo(x, y + bh);
        g.lineTo(x + bw, y);
        g.stroke();
      }
    }
    if (selected != null && w.path === selected) {
      g.strokeStyle = ACCENT;
      g.lineWidth = 2;
      g.strokeRect(x - 2, y - 2, bw + 4, bh + 4);
    }
    g.restore();
  }
}

/// The topmost widget under a canvas point, or null.
export function widgetAt(widgets, screen, size, px, py) {
  let found = null;
  for (const w of widgets.values()) {
    const [x, y, bw, bh] = boxOf(w, screen, size);
    if (px >= x && px <= x + bw && py >= y && py <= y + bh) found = w;
  }
  return found;
}
