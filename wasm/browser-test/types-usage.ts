// Compiled with tsc --noEmit against the built package's declarations: a
// use of every part of the interface, so that a declaration that does not
// fit the code's documented use fails the stage.
import createGfxEffects, { effects, simd128Supported, type GfxEffects, type RgbaImage, type Step } from "../npm";

async function use(): Promise<unknown[]> {
  const gfx: GfxEffects = await createGfxEffects({ simd128: simd128Supported() });
  const image = { data: new Uint8ClampedArray(16), width: 2, height: 2 };
  const steps: Step[] = [["contrast", 15], ["sharpen", 1], ["flipH"], ["fill", "0xFF8000"], ["rgbNoise", 40, 1]];
  const out: { data: Uint8ClampedArray; width: number; height: number } = gfx.apply(image, steps);
  const plain: RgbaImage = gfx.apply({ data: new Uint8Array(4), width: 1, height: 1 }, []);
  const buffer = gfx.allocate(2, 2);
  const words: Uint32Array = buffer.words;
  const attached: boolean = buffer.attach();
  const result: 0 | 1 = gfx.initEffects(2, 2, buffer.pointer);
  gfx.gfxContrast(40);
  gfx.gfxRGBNoise(40, 1.5);
  gfx.gfxSoftGlow(60);
  gfx.gfxDeInit();
  buffer.free();
  const names: string[] = effects.map((e) => e.name + (e.args[0]?.kind ?? ""));
  return [out.width, plain.height, words.length, attached, result, names.length, gfx.simd128];
}

void use();
