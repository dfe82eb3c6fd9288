// Small helpers every panel uses: finding and making elements, the message at the bottom, values
// as the page shows them.

export const $ = (s) => document.querySelector(s);

export function el(tag, cls, text) {
  const e = document.createElement(tag);
  if (cls) e.className = cls;
  if (text !== undefined) e.textContent = text;
  return e;
}

let toastTimer = 0;
/// Shows `text` at the bottom of the page: an error for 4 s, or a confirmation (`ok`) for 1.2 s.
export function toast(text, ok) {
  const m = $("#message");
  m.textContent = text;
  m.className = ok ? "ok" : "";
  m.style.display = "block";
  clearTimeout(toastTimer);
  toastTimer = setTimeout(() => (m.style.display = "none"), ok ? 1200 : 4000);
}

// Floats travel as doubles (0.800000011920929): shown with the digits a float has.
export function round(v) {
  if (typeof v === "number" && !Number.isInteger(v)) return Number(v.toPrecision(7));
  return Array.isArray(v) ? v.map(round) : v;
}

export function show(v) {
  return JSON.stringify(round(v));
}

/// `fn` at most once every `ms`: at once when it last ran long enough ago, else when that time is
/// up or at the first call after it, whichever comes first. Work that a stream of batches asks for
/// then lands in the frames those batches draw anyway, not in frames of its own.
export function atMostEvery(ms, fn) {
  let last = -Infinity;
  let timer = 0;
  const run = () => {
    clearTimeout(timer);
    timer = 0;
    last = performance.now();
    fn();
  };
  return () => {
    const wait = last + ms - performance.now();
    if (wait <= 0) run();
    else if (!timer) timer = setTimeout(run, wait);
  };
}
