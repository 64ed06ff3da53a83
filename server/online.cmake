# Online play, in the emscripten build (included by the top-level CMakeLists.txt after the page's
# list, apps/corvanta-web/web.cmake, whose libraries and folders it uses):
#   - the game server's copy of the core: the same game as the page's, built for Node.js as one
#     module a server process loads once (server/src/game-core.mjs), every room holding a game
#     of its own in it;
#   - the page's online client: online.js and the Colyseus SDK (colyseus.js, from npm
#     @colyseus/sdk), which the page loads only when a match is opened or joined.
#
# The module's loader would fetch the .wasm (game-core.mjs hands it the bytes), and by default
# installs process-wide handlers for uncaught exceptions and rejections, once per instance: the
# server keeps its own. A room's game is about 0.36 MB, so memory grows as rooms open, up to the
# 4 GB a 32-bit WebAssembly memory can address.
set(CORVANTA_SERVER_CORE_DIR "${CMAKE_BINARY_DIR}/server" CACHE PATH
    "Where the server's game module (corvanta-node.js and .wasm) is put")

add_executable(corvanta-node "${CMAKE_SOURCE_DIR}/server/core/room_game.cpp")
target_link_libraries(corvanta-node PRIVATE corvanta-replaylib)
set_target_properties(corvanta-node PROPERTIES SUFFIX ".js"
  RUNTIME_OUTPUT_DIRECTORY "${CORVANTA_SERVER_CORE_DIR}")
target_link_options(corvanta-node PRIVATE
  -sMODULARIZE=1 -sEXPORT_NAME=CorvantaNode -sENVIRONMENT=node
  -sNODEJS_CATCH_EXIT=0 -sNODEJS_CATCH_REJECTION=0
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=33554432 -sMAXIMUM_MEMORY=4GB
  -sFILESYSTEM=1 "-sEXPORTED_RUNTIME_METHODS=['FS','cwrap','UTF8ToString']"
  "--js-library=${CMAKE_SOURCE_DIR}/apps/corvanta-web/fluidsynth_bridge.js")
# The module is CommonJS, whatever package.json a folder above it names.
file(WRITE "${CORVANTA_SERVER_CORE_DIR}/package.json" "{ \"type\": \"commonjs\" }\n")

# Files of the page like the others (web.cmake copies them, and its service worker keeps them).
list(APPEND PAGE_FILES "${WEB_SRC}/online.js" "${WEB_SRC}/heartbeat.js" "${WEB_SRC}/lobby.js" "${WEB_SRC}/account.js" "${WEB_SRC}/records.js"
  "${WEB_SRC}/rejoin.mjs"
  "${CORVANTA_NODE_MODULES}/@colyseus/sdk/dist/colyseus.js")
