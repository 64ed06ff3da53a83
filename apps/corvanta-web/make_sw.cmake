# Writes the page's service worker: sw.js with each file of the page and the SHA-256 of its bytes,
# and a build name made from them all (see sw.js).
#   cmake -DSOURCE=apps/corvanta-web/sw.js -DDIR=<page folder> "-DFILES=index.html;..." -P make_sw.cmake
set(list "")
set(all "")
foreach(name IN LISTS FILES)
  file(SHA256 "${DIR}/${name}" hash)
  string(APPEND list "\n  '${name}': '${hash}',")
  string(APPEND all "${name} ${hash}\n")
endforeach()
string(SHA256 build "${all}")
string(SUBSTRING "${build}" 0 16 build)
file(READ "${SOURCE}" sw)
string(REPLACE "{/* FILES */}" "{${list}\n}" sw "${sw}")
string(REPLACE "'/* BUILD */'" "'${build}'" sw "${sw}")
file(WRITE "${DIR}/sw.js.new" "${sw}")
file(RENAME "${DIR}/sw.js.new" "${DIR}/sw.js")
