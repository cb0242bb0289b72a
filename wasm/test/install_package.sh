#!/usr/bin/env bash
# Packs the npm package as `npm pack` makes it for users, checks that it holds
# only what a user needs, installs the tarball into a scratch project and
# uses it there from node with an import.
#   install_package.sh PACKAGE_DIR SCRATCH_DIR
set -euo pipefail
package=$(cd "$1" && pwd)
scratch=$2
rm -rf "$scratch"
mkdir -p "$scratch/project"
cd "$scratch"

npm pack --silent "$package" >pack.txt
tarball=$(tail -n 1 pack.txt)
listed=$(tar -tzf "$tarball" | sed 's|^package/||' | sort | tr '\n' ' ')
expected="LICENSE README.md gfxeffects-simd128.mjs gfxeffects-simd128.wasm gfxeffects.d.ts gfxeffects.mjs gfxeffects.wasm index.js package.json "
if [ "$listed" != "$expected" ]; then
  echo "the package holds: $listed" >&2
  echo "expected:          $expected" >&2
  exit 1
fi

cd project
printf '{ "name": "scratch", "version": "0.0.0", "private": true, "type": "module" }\n' >package.json
npm install --silent --no-audit --no-fund "../$tarball"
cat >use.js <<'JS'
import createGfxEffects, { effects } from "gfxeffects";
import assert from "node:assert/strict";

for (const simd128 of [true, false]) {
  const gfx = await createGfxEffects({ simd128 });
  const image = { data: new Uint8ClampedArray([10, 20, 30, 255, 200, 100, 0, 128]), width: 2, height: 1 };
  const out = gfx.apply(image, [["invert"], ["flipH"]]);
  assert.deepEqual(Array.from(out.data), [55, 155, 255, 128, 245, 235, 225, 255]);
}
assert.equal(effects.length, 19);
console.log("the installed package works from an import");
JS
node use.js
