# Sourced (not run) by every script that runs Node.js or npm: the one place that decides which
# node the project uses. Where the system's Node.js is older than 22, scripts/install-deps.sh
# installs Node.js 22 from the npm registry into tools/node/node_modules/ (pinned in
# tools/node/package-lock.json); when that node is there it comes first on the PATH, else the
# system's node is used as it is. npm stays the system's (the registry's node package has none),
# but its script starts with "env node", so it too runs on the node chosen here.
# Debian's emscripten does not look at the PATH: it compiles with the node its configuration
# names (em-config NODE_JS), which may stay the system's.
corvanta_node_bin=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tools/node/node_modules/.bin
if [[ -x $corvanta_node_bin/node && ":$PATH:" != *":$corvanta_node_bin:"* ]]; then
  export PATH=$corvanta_node_bin:$PATH
fi
unset corvanta_node_bin
