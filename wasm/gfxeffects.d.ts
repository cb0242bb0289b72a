// Type declarations for the gfxeffects package.

/** RGBA bytes, 4 per pixel, row 0 on top: an ImageData or any object of this shape. */
export interface RgbaImage {
  data: Uint8ClampedArray | Uint8Array;
  width: number;
  height: number;
}

/** An effect name (matched without regard to case; "sepia" is also taken) and its arguments. */
export type Step =
  | [name: "cls" | "invert" | "grayscale" | "sephia" | "sepia" | "flipH" | "flipV" | "flipHV" | "emboss" |
    "sobelGradient" | "monochrome" | (string & {})]
  | [name: "fill" | "colorAnd", word: number | string]
  | [name: "pruneColor" | "brightness" | "blur" | "sharpen" | "softGlow", integer: number | string]
  | [name: "contrast", amount: number | string]
  | [name: "rgbNoise", level: number | string, seed: number | string]
  | [name: string, ...args: Array<number | string>];

export type ArgumentKind = "integer" | "word" | "number";

export interface EffectArgument {
  readonly name: string;
  /** integer: a signed 32-bit integer; word: 0 to 0xFFFFFFFF; number: a finite single-precision number. */
  readonly kind: ArgumentKind;
  readonly meaning: string;
  /** A sensible range for a control; any value of the kind is accepted. */
  readonly ui: { readonly min?: number; readonly max?: number; readonly step?: number; readonly value: number;
    readonly colour?: boolean };
}

export interface EffectInfo {
  readonly name: string;
  readonly alias: string | null;
  readonly summary: string;
  readonly args: readonly EffectArgument[];
  /** How the effect moves the alpha plane: only the flips do. */
  readonly alpha: "flipH" | "flipV" | "flipHV" | null;
  /** The name of its C function. */
  readonly export: string;
}

/** The effects in the order gfxfx --list shows them. */
export const effects: readonly EffectInfo[];

/** True when this engine runs WebAssembly SIMD128. */
export function simd128Supported(): boolean;

/** Words of the module's memory, handed out by allocate(). */
export interface PixelBuffer {
  /** Byte offset of the first word in the module's memory. */
  readonly pointer: number;
  readonly width: number;
  readonly height: number;
  /** width x height. */
  readonly length: number;
  /**
   * The words, 0x00RRGGBB. Growing the module's memory detaches every view
   * of the old memory; this getter makes a new view when that has happened,
   * so read it again after a call that may allocate (initEffects, softGlow,
   * apply, allocate) instead of keeping an old one.
   */
  readonly words: Uint32Array;
  /** initEffects(width, height, pointer) === 1. */
  attach(): boolean;
  /** Releases the words (detaching them first if they are attached). */
  free(): void;
}

export interface GfxEffects {
  /** Whether the SIMD128 module was loaded. */
  readonly simd128: boolean;
  readonly effects: readonly EffectInfo[];

  /**
   * Runs the chain on a copy of `image` and returns a new image of the same
   * kind (an ImageData for an ImageData); `image` is not changed. Alpha is
   * kept and moved by the flips, as gfxfx does. A wrong image, effect name,
   * argument count or argument is a TypeError or RangeError naming it, and
   * nothing runs. An attachment made with initEffects is restored afterwards.
   */
  apply<T extends RgbaImage>(image: T, steps: readonly Step[]): T;

  /** Words in the module's memory, for the functions below. */
  allocate(width: number, height: number): PixelBuffer;

  /**
   * The C interface, for words kept in the module's memory. initEffects
   * returns 1 or 0 as in C; a pointer to words outside the module's memory
   * is a RangeError. Integer arguments must be 32-bit integers (TypeError,
   * RangeError otherwise); float arguments take any number.
   */
  initEffects(width: number, height: number, pointer: number): 0 | 1;
  gfxDeInit(): void;
  gfxCls(): void;
  gfxFill(value: number): void;
  gfxColorAnd(mask: number): void;
  gfxInvert(): void;
  gfxPruneColor(bits: number): void;
  gfxBrightness(delta: number): void;
  gfxContrast(amount: number): void;
  gfxGrayscale(): void;
  gfxSephia(): void;
  gfxRGBNoise(level: number, seed: number): void;
  gfxFlipH(): void;
  gfxFlipV(): void;
  gfxFlipHV(): void;
  gfxBlur(passes: number): void;
  gfxSharpen(passes: number): void;
  gfxEmboss(): void;
  gfxSobelGradient(): void;
  gfxSoftGlow(size: number): void;
  gfxMonochrome(): void;
}

export interface CreateOptions {
  /** true: the SIMD128 module (a RangeError where the engine lacks it); false: the baseline one. */
  simd128?: boolean;
}

/** Loads the module, in browsers, Web Workers and node 18 or later. */
export default function createGfxEffects(options?: CreateOptions): Promise<GfxEffects>;
export { createGfxEffects };
