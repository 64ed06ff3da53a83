# The browser build, included by the top-level CMakeLists.txt when configured with emcmake:
# the game core and the replay library as WebAssembly, the page around them, and the browser
# benchmark. Configure with -DCORVANTA_WEB_DIR=<folder> to choose where the page goes.
#
# FluidSynth is not linked here: the page loads FluidSynth compiled to WebAssembly (npm
# js-synthesizer's libfluidsynth) on the first M, and the core's MIDI file check calls it through
# fluidsynth_bridge.js. Only FluidSynth's headers are needed to compile that check.

set(WEB_SRC "${CMAKE_SOURCE_DIR}/apps/corvanta-web")
# Link-time optimisation: the computer's turn takes about 8 % less time in the browser, and the
# WebAssembly is smaller. (-Oz and -Os halve the speed of the turn for a quarter less WebAssembly.)
add_compile_options(-flto)
add_link_options(-flto)
set(CORVANTA_WEB_DIR "${CMAKE_SOURCE_DIR}/build-web" CACHE PATH "Where the page is put together")
set(CORVANTA_NODE_MODULES "${WEB_SRC}/node_modules" CACHE PATH "npm ci's node_modules for the page")
set(CORVANTA_SOUNDFONT "/usr/share/sounds/sf2/TimGM6mb.sf2" CACHE FILEPATH "General MIDI soundfont")
set(CORVANTA_SOUNDFONT_COPYRIGHT "/usr/share/doc/timgm6mb-soundfont/copyright" CACHE FILEPATH
    "The soundfont's licence")
set(LIBFLUIDSYNTH_JS "${CORVANTA_NODE_MODULES}/js-synthesizer/externals/libfluidsynth-2.3.0.js")
set(LIBFLUIDSYNTH_LICENSE "${CORVANTA_NODE_MODULES}/js-synthesizer/externals/LICENSE.fluidsynth.txt")
find_program(CORVANTA_NODE node REQUIRED)

# Header-only libraries from the host: the emscripten toolchain looks only in its own sysroot,
# and the host's /usr/include as a whole would shadow emscripten's C library.
set(WEB_INCLUDE "${CMAKE_BINARY_DIR}/host-include")
if(NOT EXISTS /usr/include/stb/stb_image.h OR NOT EXISTS /usr/include/fluidsynth.h)
  message(FATAL_ERROR "The browser build needs the packages libstb-dev and libfluidsynth-dev")
endif()
file(COPY /usr/include/fluidsynth.h /usr/include/fluidsynth DESTINATION "${WEB_INCLUDE}")

# The shipped font cut down to the ASCII the game draws (tools/subset_font.py): the whole font
# would be more than half of the WebAssembly. tests/platform/web_font_test.cpp holds the cut to it.
set(FONT_FILE "${CMAKE_SOURCE_DIR}/assets/RobotoCondensed-ASCII.ttf")
set(FONT_CPP "${CMAKE_BINARY_DIR}/generated/embedded_font.cpp")
add_custom_command(OUTPUT "${FONT_CPP}"
  COMMAND ${CMAKE_COMMAND} -DFONT_FILE=${FONT_FILE} -DOUT=${FONT_CPP} -P "${WEB_SRC}/embed_font.cmake"
  DEPENDS "${FONT_FILE}" "${WEB_SRC}/embed_font.cmake" VERBATIM)

# The desktop's synthesiser (FluidSynth linked natively) has no place in the browser.
list(REMOVE_ITEM CORE_SOURCES "${CMAKE_SOURCE_DIR}/src/platform/fluid_player.cpp")
add_library(corvanta-core STATIC ${CORE_SOURCES} "${FONT_CPP}")
target_include_directories(corvanta-core PUBLIC src /usr/include/stb)
target_include_directories(corvanta-core PRIVATE "${WEB_INCLUDE}")

add_library(corvanta-replaylib STATIC ${REPLAY_SOURCES})
target_link_libraries(corvanta-replaylib PUBLIC corvanta-core)

set(WEB_LINK_OPTIONS
  -sMODULARIZE=1 -sENVIRONMENT=web,worker -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=33554432
  -sFILESYSTEM=1 "-sEXPORTED_RUNTIME_METHODS=['FS','cwrap','UTF8ToString']")

# The game: entry points for the page's script, one WebAssembly file beside it.
add_executable(corvanta-web "${WEB_SRC}/web_main.cpp" "${WEB_SRC}/web_player.cpp")
target_link_libraries(corvanta-web PRIVATE corvanta-replaylib)
set_target_properties(corvanta-web PROPERTIES OUTPUT_NAME corvanta-core SUFFIX ".js"
  RUNTIME_OUTPUT_DIRECTORY "${CORVANTA_WEB_DIR}")
target_link_options(corvanta-web PRIVATE ${WEB_LINK_OPTIONS} -sEXPORT_NAME=CorvantaModule
  "--js-library=${WEB_SRC}/fluidsynth_bridge.js")
set_property(TARGET corvanta-web APPEND PROPERTY LINK_DEPENDS "${WEB_SRC}/fluidsynth_bridge.js")
add_custom_command(TARGET corvanta-web POST_BUILD
  COMMAND "${CORVANTA_NODE}" "${WEB_SRC}/minify.mjs" "$<TARGET_FILE:corvanta-web>" VERBATIM)

# Everything else the page needs, copied only when it changed.
set(PAGE_FILES
  "${WEB_SRC}/index.html" "${WEB_SRC}/corvanta.js" "${WEB_SRC}/corvanta-music.js"
  "${CMAKE_SOURCE_DIR}/assets/corv1.bmp" "${CMAKE_SOURCE_DIR}/assets/corv2.bmp"
  "${CMAKE_SOURCE_DIR}/assets/corv3.bmp" "${CMAKE_SOURCE_DIR}/assets/corv4.bmp"
  "${CMAKE_SOURCE_DIR}/assets/corvanti.mid" "${CMAKE_SOURCE_DIR}/assets/RobotoCondensed-LICENSE.txt"
  "${LIBFLUIDSYNTH_LICENSE}" "${CORVANTA_SOUNDFONT}")
# Phones, the installable app and replay links.
list(APPEND PAGE_FILES
  "${WEB_SRC}/panel.js" "${WEB_SRC}/turns.js" "${WEB_SRC}/fit.js" "${WEB_SRC}/aim.js" "${WEB_SRC}/touch.js" "${WEB_SRC}/viewer.js" "${WEB_SRC}/analysis.js" "${WEB_SRC}/analysis-worker.js" "${WEB_SRC}/offline.js"
  "${WEB_SRC}/howto.html" "${WEB_SRC}/howto.js"
  "${WEB_SRC}/corvanta.webmanifest" "${CMAKE_SOURCE_DIR}/assets/icons/corvanta-48.png"
  "${CMAKE_SOURCE_DIR}/assets/icons/corvanta-128.png" "${CMAKE_SOURCE_DIR}/assets/icons/corvanta-256.png")
# How to play: its pictures are drawn by the page's game from these kept scripts.
file(GLOB HOWTO_SCRIPTS CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/docs/howto/howto-*.txt")
list(APPEND PAGE_FILES ${HOWTO_SCRIPTS})
# The files are copied, and the service worker written, once the whole list is known: at the end
# of the configuration, since server/online.cmake adds the online client's files to PAGE_FILES.
function(corvanta_page_folder)
  set(outputs)
  set(names corvanta-core.js corvanta-core.wasm TimGM6mb-copyright.txt libfluidsynth-2.3.0.js
      libfluidsynth-2.3.0.wasm)
  foreach(f ${PAGE_FILES})
    get_filename_component(name "${f}" NAME)
    list(APPEND names "${name}")
    add_custom_command(OUTPUT "${CORVANTA_WEB_DIR}/${name}"
      COMMAND ${CMAKE_COMMAND} -E copy "${f}" "${CORVANTA_WEB_DIR}/${name}"
      DEPENDS "${f}" VERBATIM)
    list(APPEND outputs "${CORVANTA_WEB_DIR}/${name}")
  endforeach()
  add_custom_command(OUTPUT "${CORVANTA_WEB_DIR}/TimGM6mb-copyright.txt"
    COMMAND ${CMAKE_COMMAND} -E copy "${CORVANTA_SOUNDFONT_COPYRIGHT}"
            "${CORVANTA_WEB_DIR}/TimGM6mb-copyright.txt"
    DEPENDS "${CORVANTA_SOUNDFONT_COPYRIGHT}" VERBATIM)
  list(APPEND outputs "${CORVANTA_WEB_DIR}/TimGM6mb-copyright.txt")
  # FluidSynth with its WebAssembly in a file of its own rather than as base64 in the script.
  add_custom_command(OUTPUT "${CORVANTA_WEB_DIR}/libfluidsynth-2.3.0.js" "${CORVANTA_WEB_DIR}/libfluidsynth-2.3.0.wasm"
    COMMAND "${CORVANTA_NODE}" "${WEB_SRC}/split_synth.mjs" "${LIBFLUIDSYNTH_JS}" "${CORVANTA_WEB_DIR}"
    DEPENDS "${LIBFLUIDSYNTH_JS}" "${WEB_SRC}/split_synth.mjs" "${WEB_SRC}/minify.mjs" VERBATIM)
  list(APPEND outputs "${CORVANTA_WEB_DIR}/libfluidsynth-2.3.0.js" "${CORVANTA_WEB_DIR}/libfluidsynth-2.3.0.wasm")
  # The service worker, written after every other file of the page: it holds their hashes.
  add_custom_command(OUTPUT "${CORVANTA_WEB_DIR}/sw.js"
    COMMAND ${CMAKE_COMMAND} "-DSOURCE=${WEB_SRC}/sw.js" "-DDIR=${CORVANTA_WEB_DIR}" "-DFILES=${names}"
            -P "${WEB_SRC}/make_sw.cmake"
    DEPENDS ${outputs} "$<TARGET_FILE:corvanta-web>" "${WEB_SRC}/sw.js" "${WEB_SRC}/make_sw.cmake"
    VERBATIM)
  add_custom_target(corvanta-web-page ALL DEPENDS ${outputs} "${CORVANTA_WEB_DIR}/sw.js")
  add_dependencies(corvanta-web-page corvanta-web)
endfunction()
cmake_language(DEFER CALL corvanta_page_folder)

# The computer turn over the benchmark corpus, timed inside the browser (not part of the page).
set(BENCH_DIR "${CMAKE_BINARY_DIR}/bench-page")
add_executable(corvanta-web-bench EXCLUDE_FROM_ALL "${CMAKE_SOURCE_DIR}/bench/web/computer_turn.cpp")
target_include_directories(corvanta-web-bench PRIVATE tests bench)
target_link_libraries(corvanta-web-bench PRIVATE corvanta-replaylib)
target_compile_definitions(corvanta-web-bench PRIVATE CORVANTA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
set_target_properties(corvanta-web-bench PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY "${BENCH_DIR}")
target_link_options(corvanta-web-bench PRIVATE ${WEB_LINK_OPTIONS} -sEXPORT_NAME=CorvantaBench
  "--js-library=${WEB_SRC}/fluidsynth_bridge.js"
  "--embed-file=${CMAKE_SOURCE_DIR}/assets@${CMAKE_SOURCE_DIR}/assets"
  "--embed-file=${CMAKE_SOURCE_DIR}/bench/corpus@${CMAKE_SOURCE_DIR}/bench/corpus"
  "--embed-file=${CMAKE_SOURCE_DIR}/bench/expert@${CMAKE_SOURCE_DIR}/bench/expert")
