// Sending the selected machine one of the events its transitions handle.

import { control } from "../api.js";
import { $, el, toast } from "../dom.js";
import { on } from "../events.js";
import { state } from "../state.js";

on("select", ({ machine }) => {
  if (!machine) return;
  const sel = $("#event-select");
  sel.textContent = "";
  for (const ev of machine.events) {
    const o = el("option", "", ev);
    o.value = ev;
    sel.append(o);
  }
});
on("scene", () => {
  if (state.mode === "trace") $("#send-event").disabled = true;
});

$("#send-event").onclick = async () => {
  const ev = $("#event-select").value;
  if (state.selected == null || !ev) return;
  const r = await control({ op: "event", machine: state.selected, event: ev });
  if (r) toast(ev + " sent", true);
};
