#!/usr/bin/env bash
# Builds the page: the library and the renderer compiled to WebAssembly with
# Debian's emscripten (emcc), and the one self-contained file
# build-web/peltrix.html that holds it with the page's scripts and styles.
#   bash web/build.sh            (from anywhere; PELTRIX_JOBS sets the jobs, 2 by default)
# Objects are kept in build-web/obj and rebuilt when a source or any header
# is newer than they are.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
root=$(pwd)
out=$root/build-web
obj=$out/obj
jobs=${PELTRIX_JOBS:-2}
mkdir -p "$obj"

# The package's cache is prebuilt and read-only; its optimiser needs
# Debian's acorn.
unset EM_CACHE
export NODE_PATH=/usr/share/nodejs

# The version header the CMake build writes, from the same template and
# project version.
cmake -DOUT="$obj/include/peltrix/version.h" -P "$root/cmake/version.cmake"

cxxflags=(-std=c++20 -fexceptions -Wall -Wextra -Wno-unused-command-line-argument -I"$root/src" -I"$root/include"
  -I"$obj/include")
# What runs for every event and every byte (the list passes, the writer, the
# channel reader, the pipeline, the buffered text and the player) is
# optimised for speed; the rest, most of the code and little of the time
# (the options, the messages, the song text's reader, the editable export
# and the matching of a re-save), for size, which keeps the page within
# 1.5 MB.
export PELTRIX_HOT='^(src/(events|asm|play)/|src/midi/(channel|midi_input|conductor)|src/core/pipeline|src/base/text_out)'
sources=()
for s in src/base/*.cpp src/driver/*.cpp src/midi/*.cpp src/events/*.cpp src/asm/*.cpp src/core/*.cpp src/text/*.cpp src/play/*.cpp src/edit/*.cpp src/library/*.cpp src/render/*.cpp web/binding.cpp; do
  sources+=("$s")
done

newest_header=$(find src include web "$obj/include" -name '*.h' -printf '%T@\n' | sort -n | tail -n 1)
stale=()
objects=()
for s in "${sources[@]}"; do
  o=$obj/$(tr / _ <<<"${s%.cpp}").o
  objects+=("$o")
  if [[ ! -f $o || $s -nt $o ]] || awk -v h="$newest_header" -v t="$(stat -c %Y "$o")" 'BEGIN { exit !(h > t) }'; then
    stale+=("$s")
  fi
done
compile() {
  local s=$1 o level=-Os
  o=$2/$(tr / _ <<<"${s%.cpp}").o
  shift 2
  if [[ $s =~ $PELTRIX_HOT ]]; then level=-O2; fi
  em++ "$level" "$@" -c "$s" -o "$o"
}
export -f compile
if ((${#stale[@]} > 0)); then
  printf '%s\n' "${stale[@]}" | xargs -P "$jobs" -I{} bash -c 'compile "$@"' _ {} "$obj" "${cxxflags[@]}"
fi

exports='["_pt_convert","_pt_render","_pt_edit","_pt_options","_pt_render_options","_pt_tempo_map","_pt_text_words","_pt_command_line","_pt_key_names","_pt_field","_pt_field_size","_malloc","_free"]'
em++ -O2 -fexceptions "${objects[@]}" -o "$out/module.js" \
  -sENVIRONMENT=web,worker -sALLOW_MEMORY_GROWTH=1 -sMODULARIZE=1 -sEXPORT_NAME=PeltrixModule \
  -sEXPORTED_FUNCTIONS="$exports" -sEXPORTED_RUNTIME_METHODS='["HEAPU8"]'

# The sound-font synthesiser (spessasynth_core, from the npm registry at the
# version web/package-lock.json fixes) and its worker, bundled by esbuild into
# one script that the page starts as a Worker from its own text.
if [[ ! -d $root/web/node_modules/spessasynth_core || $root/web/package-lock.json -nt $root/web/node_modules/.package-lock.json ]]; then
  # The registry is reached over the network, which may fail for a moment:
  # tried three times before the build gives up.
  for attempt in 1 2 3; do
    (cd "$root/web" && npm ci --no-audit --no-fund --fetch-retries=4 >"$out/npm.log" 2>&1) && break
    if ((attempt == 3)); then
      cat "$out/npm.log" >&2
      exit 1
    fi
    sleep 10
  done
fi
(cd "$root/web" && npx --no-install esbuild soundfont_worker.js --bundle --minify --format=iife --platform=browser \
  --legal-comments=none --log-level=warning --outfile="$out/soundfont_worker.js") || exit 1

# The page: web/index.html with its styles and scripts written into it, as
# a page opened from disk loads no other file.
python3 - "$root/web" "$out" <<'PY'
import sys, pathlib
web, out = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
page = (web / "index.html").read_text()
def script(path):
    # "</script" inside a script would end it early.
    return "<script>\n" + path.read_text().replace("</script", "<\\/script") + "\n</script>"
# The WebAssembly goes in as text and is handed to the module as bytes, so
# that loading it makes no request at all, not even for a data: URL.
import base64
wasm = base64.b64encode((out / "module.wasm").read_bytes()).decode()
(out / "wasm.js").write_text('var PELTRIX_WASM = "' + wasm + '";\n')
# The worker's code as a string the page hands to a Blob.
import json
worker = json.dumps((out / "soundfont_worker.js").read_text()).replace("</", "<\\/")
(out / "worker.js").write_text("var PELTRIX_SF_WORKER = " + worker + ";\n")
# The module's loader as a function whose text also starts the page's
# Worker (web/api.js), so that the page holds it once.
(out / "module_source.js").write_text(
    "function peltrixModuleSource() {\n" + (out / "module.js").read_text() + "\nreturn PeltrixModule;\n}\n"
    "var PeltrixModule = peltrixModuleSource();\n")
scripts = [out / "wasm.js", out / "module_source.js", out / "worker.js"] + [
    web / n for n in ("api.js", "roll.js", "synth.js", "tempo_map.js", "soundfont.js", "page.js")]
page = page.replace("<!-- styles -->", "<style>\n" + (web / "style.css").read_text() + "</style>")
# The licences of what the page bundles, with their notices.
import html
notices = []
for name in ("spessasynth_core", "stb-vorbis"):
    pkg = web / "node_modules" / name
    meta = json.loads((pkg / "package.json").read_text())
    notices.append("<h3>%s %s (%s)</h3>\n<pre>%s</pre>" % (
        html.escape(name), html.escape(meta["version"]), html.escape(meta.get("license", "")),
        html.escape((pkg / "LICENSE").read_text())))
page = page.replace("<!-- licences -->", "\n".join(notices))
page = page.replace("<!-- scripts -->", "\n".join(script(p) for p in scripts))
(out / "peltrix.html").write_text(page)
PY
size=$(stat -c %s "$out/peltrix.html")
echo "built $out/peltrix.html ($size bytes)"
if ((size > 1536 * 1024)); then
  echo "the page is larger than 1.5 MB" >&2
  exit 1
fi
