# Sourced by the web's build scripts: what Debian's emscripten needs to run.
#
# emcc runs its JavaScript optimiser with node and needs Debian's node
# modules (acorn), which a machine's own node does not know where to find;
# node 20 then needs --no-experimental-fetch to load a wasm file from disk.
for folder in /usr/share/nodejs /usr/lib/nodejs; do
    [ -d "$folder/acorn" ] && export NODE_PATH="$folder${NODE_PATH:+:$NODE_PATH}" && break
done
export NODE_OPTIONS="--no-experimental-fetch${NODE_OPTIONS:+ $NODE_OPTIONS}"
