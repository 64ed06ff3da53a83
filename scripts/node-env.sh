# Sourced (not run) by every script that runs Node.js or npm: the one place that decides which
# node the project uses. Where the system's Node.js is older than 22, scripts/install-deps.sh
# installs Node.js 22 from the npm registry into tools/node/node_modules/ (pinned in
# tools/node/package-lock.json); when that node is there it comes first on the PATH, else the
# system's node is used as it is. npm stays the system's (the registry's node package has none),
# but its script starts with "env node", so it too runs on the node chosen here.
# Debian's emscripten does not look at the PATH: it compiles with the node its configuration
# names (em-config NODE_JS), which may stay the system's.
#
# CORVANTA_NODE_BIN is the folder of the project's node: the package for this machine's processor
# (npm skips the other). Its path is spelled out rather than taken from node_modules/.bin, where
# some npm versions (Debian 12's) link no program named node.
case $(uname -m) in
  x86_64) corvanta_arch=x64 ;;
  aarch64 | arm64) corvanta_arch=arm64 ;;
  *) corvanta_arch=$(uname -m) ;;
esac
corvanta_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
CORVANTA_NODE_BIN=$corvanta_root/tools/node/node_modules/node-linux-$corvanta_arch/bin
unset corvanta_arch corvanta_root
if [[ -x $CORVANTA_NODE_BIN/node && ":$PATH:" != *":$CORVANTA_NODE_BIN:"* ]]; then
  export PATH=$CORVANTA_NODE_BIN:$PATH
fi
