// Runs the chains off the page's thread, so that a long effect never
// freezes the page. One request at a time, in the order they come.
import createGfxEffects from "./gfxeffects/index.js";

const ready = createGfxEffects();
ready.then(
  (gfx) => self.postMessage({ kind: "ready", simd128: gfx.simd128 }),
  (error) => self.postMessage({ kind: "failed", error: `${error.name}: ${error.message}` }));

self.onmessage = async ({ data: { id, image, steps } }) => {
  const gfx = await ready;
  const start = performance.now();
  try {
    const out = gfx.apply(image, steps);
    self.postMessage({ kind: "result", id, ms: performance.now() - start,
      image: { data: out.data, width: out.width, height: out.height } }, [out.data.buffer]);
  } catch (error) {
    self.postMessage({ kind: "error", id, error: `${error.name}: ${error.message}` });
  }
};
