// The playground page: a picture, a chain of effects with a control for
// each argument, and before and after side by side. The effects run in
// worker.js; this thread only draws.
import { effects } from "./gfxeffects/index.js";

const $ = (id) => document.getElementById(id);
const byName = new Map(effects.map((e) => [e.name.toLowerCase(), e]));
// Looks good on the sample photograph.
const DEFAULT_CHAIN = "contrast:10,sharpen:1,softGlow:16";

let source = null;           // { data, width, height }, RGBA
let chain = [];              // [{ effect, args: [numbers] }]
let result = null;
let sent = 0;                // id of the last request sent
let running = false;
let pending = false;
let runStarted = 0;
let ticker = 0;

const worker = new Worker(new URL("./worker.js", import.meta.url), { type: "module" });

function setState(state, text) {
  document.body.dataset.state = state;
  $("status").textContent = text;
}

// "contrast:40,flipH,rgbNoise:40:1" <-> the chain.
function parseChain(text) {
  const steps = [];
  for (const part of text.split(",").filter(Boolean)) {
    const [name, ...values] = part.split(":");
    const effect = byName.get(name.toLowerCase()) || effects.find((e) => e.alias === name.toLowerCase());
    if (!effect) continue;
    steps.push({ effect, args: effect.args.map((a, i) => (values[i] !== undefined && values[i] !== "" ? Number(values[i]) : a.ui.value)) });
  }
  return steps;
}

function chainText() {
  return chain.map(({ effect, args }) => [effect.name, ...args].join(":")).join(",");
}

function hex(word) {
  return "#" + (word & 0xffffff).toString(16).padStart(6, "0");
}

function argumentControl(step, index) {
  const parameter = step.effect.args[index];
  const label = document.createElement("label");
  label.title = parameter.meaning;
  const caption = document.createElement("span");
  caption.textContent = parameter.name;
  label.append(caption);
  const changed = (value) => {
    step.args[index] = value;
    chainChanged();
  };
  if (parameter.ui.colour) {
    const colour = document.createElement("input");
    colour.type = "color";
    colour.value = hex(step.args[index]);
    const text = document.createElement("input");
    text.type = "text";
    text.value = "0x" + (step.args[index] >>> 0).toString(16).toUpperCase();
    colour.addEventListener("input", () => {
      const word = parseInt(colour.value.slice(1), 16) | (step.args[index] & 0xff000000);
      text.value = "0x" + (word >>> 0).toString(16).toUpperCase();
      changed(word >>> 0);
    });
    text.addEventListener("change", () => {
      const word = Number(text.value.trim());
      if (Number.isInteger(word) && word >= 0 && word <= 0xffffffff) {
        colour.value = hex(word);
        changed(word);
      }
    });
    label.append(colour, text);
    return label;
  }
  const { min, max, step: stride } = parameter.ui;
  const slider = document.createElement("input");
  Object.assign(slider, { type: "range", min, max, step: stride, value: step.args[index] });
  const number = document.createElement("input");
  Object.assign(number, { type: "number", min, max, step: parameter.kind === "number" ? "any" : 1, value: step.args[index] });
  slider.setAttribute("aria-label", `${step.effect.name} ${parameter.name}`);
  number.setAttribute("aria-label", `${step.effect.name} ${parameter.name}`);
  slider.addEventListener("input", () => {
    number.value = slider.value;
    changed(Number(slider.value));
  });
  number.addEventListener("change", () => {
    const value = Number(number.value);
    const whole = parameter.kind !== "number";
    if (number.value === "" || !Number.isFinite(value) || (whole && !Number.isInteger(value))) return;
    slider.value = String(Math.min(max, Math.max(min, value)));
    changed(value);
  });
  label.append(slider, number);
  return label;
}

function renderChain() {
  const list = $("chain");
  list.replaceChildren();
  chain.forEach((step, position) => {
    const item = $("step-template").content.firstElementChild.cloneNode(true);
    item.querySelector(".step-name").textContent = step.effect.name;
    item.querySelector(".step-summary").textContent = step.effect.summary;
    const args = item.querySelector(".step-args");
    step.effect.args.forEach((_, i) => args.append(argumentControl(step, i)));
    const move = (to) => {
      if (to < 0 || to >= chain.length) return;
      chain.splice(to, 0, chain.splice(position, 1)[0]);
      renderChain();
      chainChanged();
    };
    item.querySelector(".up").addEventListener("click", () => move(position - 1));
    item.querySelector(".down").addEventListener("click", () => move(position + 1));
    item.querySelector(".remove").addEventListener("click", () => {
      chain.splice(position, 1);
      renderChain();
      chainChanged();
    });
    list.append(item);
  });
}

function chainChanged() {
  history.replaceState(null, "", "?chain=" + chainText());
  run();
}

function draw(canvas, image) {
  canvas.width = image.width;
  canvas.height = image.height;
  canvas.getContext("2d").putImageData(new ImageData(image.data, image.width, image.height), 0, 0);
}

function run() {
  if (!source) return;
  if (running) {
    pending = true;
    return;
  }
  running = true;
  pending = false;
  runStarted = performance.now();
  const names = chain.map((s) => s.effect.name).join(", ") || "no effect";
  const show = () => setState("running", `Running ${names}… ${((performance.now() - runStarted) / 1000).toFixed(1)} s`);
  show();
  ticker = setInterval(show, 100);
  const image = { data: source.data.slice(), width: source.width, height: source.height };
  worker.postMessage({ id: ++sent, image, steps: chain.map(({ effect, args }) => [effect.name, ...args]) },
    [image.data.buffer]);
}

worker.onmessage = ({ data: message }) => {
  if (message.kind === "ready") {
    $("engine").textContent = message.simd128 ? "SIMD128" : "without SIMD128";
    return;
  }
  if (message.kind === "failed") {
    setState("error", `The module did not load: ${message.error}`);
    return;
  }
  clearInterval(ticker);
  running = false;
  if (pending) {
    run();
    return;
  }
  if (message.kind === "error") {
    setState("error", message.error);
    return;
  }
  result = message.image;
  draw($("after"), result);
  $("after").toBlob((blob) => {
    const link = $("download");
    if (link.href) URL.revokeObjectURL(link.href);
    link.href = URL.createObjectURL(blob);
    link.setAttribute("aria-disabled", "false");
  }, "image/png");
  setState("done", `Done in ${message.ms.toFixed(0)} ms (${chain.length} effect${chain.length === 1 ? "" : "s"}).`);
};

// The browser's own decoders, with no colour conversion, so that the words
// are the file's own.
async function load(blob) {
  setState("loading", "Reading the picture…");
  const bitmap = await createImageBitmap(blob, { premultiplyAlpha: "none", colorSpaceConversion: "none" });
  const canvas = $("before");
  canvas.width = bitmap.width;
  canvas.height = bitmap.height;
  const context = canvas.getContext("2d", { willReadFrequently: true });
  context.drawImage(bitmap, 0, 0);
  const pixels = context.getImageData(0, 0, bitmap.width, bitmap.height);
  source = { data: pixels.data, width: pixels.width, height: pixels.height };
  $("size").textContent = `${source.width} × ${source.height}`;
  bitmap.close();
  run();
}

async function loadSample() {
  const response = await fetch("nuthatch.png");
  await load(await response.blob());
}

function fail(error) {
  setState("error", `${error.name || "Error"}: ${error.message || error}`);
}

$("file").addEventListener("change", () => {
  const file = $("file").files[0];
  if (file) load(file).catch(fail);
});
$("sample").addEventListener("click", () => loadSample().catch(fail));
const target = $("drop-target");
target.addEventListener("dragover", (event) => {
  event.preventDefault();
  target.classList.add("dragging");
});
target.addEventListener("dragleave", () => target.classList.remove("dragging"));
target.addEventListener("drop", (event) => {
  event.preventDefault();
  target.classList.remove("dragging");
  const file = event.dataTransfer.files[0];
  if (file) load(file).catch(fail);
});

for (const effect of effects) {
  const option = document.createElement("option");
  option.value = effect.name;
  option.textContent = effect.name;
  $("new-effect").append(option);
}
$("add").addEventListener("click", () => {
  const effect = byName.get($("new-effect").value.toLowerCase());
  chain.push({ effect, args: effect.args.map((a) => a.ui.value) });
  renderChain();
  chainChanged();
});

// For tests and the curious: the result's RGBA bytes, base64.
window.playground = {
  resultBase64() {
    if (!result) return null;
    let text = "";
    for (let i = 0; i < result.data.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, result.data.subarray(i, i + 0x8000));
    }
    return btoa(text);
  },
  get chain() {
    return chainText();
  },
};

chain = parseChain(new URLSearchParams(location.search).get("chain") ?? DEFAULT_CHAIN);
renderChain();
loadSample().catch(fail);
