# Writes the service worker with the page's version: the program's version and a digest of every file
# the worker keeps, so any change to one of them names a new cache.
#   cmake -DSITE=dir -DTEMPLATE=sw.js.in -DVERSION=1.0.0 "-DFILES=a;b" -P stamp_worker.cmake
set(digests "")
set(listed "\"./\"")
foreach(file ${FILES})
  file(SHA256 ${SITE}/${file} digest)
  string(APPEND digests "${digest}")
  string(APPEND listed ", \"${file}\"")
endforeach()
string(SHA256 digest "${digests}")
string(SUBSTRING "${digest}" 0 12 digest)
set(VK_PAGE_VERSION "${VERSION}-${digest}")
set(VK_PAGE_FILES "${listed}")
string(RANDOM LENGTH 12 suffix)
set(temporary ${SITE}/.sw.js.${suffix})
configure_file(${TEMPLATE} ${temporary} @ONLY)
file(RENAME ${temporary} ${SITE}/sw.js)
