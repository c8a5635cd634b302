# The web build (under Emscripten's toolchain): the page in site/, which any static web server can serve
# as it is, and the headless show for node. Emscripten's JavaScript optimiser needs Debian's acorn,
# which Debian installs as a node module outside node's own search path.
set(VK_NODE_MODULES /usr/share/nodejs CACHE PATH "Where Debian's node modules (acorn) are installed")
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=${VK_NODE_MODULES})
set(VK_SITE ${PROJECT_BINARY_DIR}/site)

# ---- The page: emcc writes only the .js and the .wasm (its own .html step is not used); the page is ours.
# It catches no exception: a show the viewer starts again is left where it stands, and the next plays in a
# module of its own (web/main.cpp), and nothing on its way throws. So it is built without exception
# catching, which spares every call that might throw its wrapper through JavaScript and the landing pad
# after it, and spares Asyncify as many imports to instrument for. The libraries it plays are compiled
# again for it so, from the same sources: all but the programs' throwing stop of a show, for which the
# page has its own (web/kept_page.cpp). A throw left on the page's way would end it, said on the page.
set(VK_PAGE_SOURCES)
set(VK_PAGE_INCLUDES)
set(VK_PAGE_DEFINITIONS)
foreach(library vk_translation vk_platform vk_show_state vk_figures vk_scenes vk_show vk_kept vk_web vk_version_header)
  foreach(property SOURCES INTERFACE_INCLUDE_DIRECTORIES COMPILE_DEFINITIONS)
    get_target_property(values ${library} ${property})
    if(values AND property STREQUAL "SOURCES")
      list(APPEND VK_PAGE_SOURCES ${values})
    elseif(values AND property STREQUAL "COMPILE_DEFINITIONS")
      list(APPEND VK_PAGE_DEFINITIONS ${values})
    elseif(values)
      list(APPEND VK_PAGE_INCLUDES ${values})
    endif()
  endforeach()
endforeach()
list(REMOVE_ITEM VK_PAGE_SOURCES platform/stop_show.cpp)
add_library(vk_page_code STATIC ${VK_PAGE_SOURCES})
target_include_directories(vk_page_code PUBLIC ${VK_PAGE_INCLUDES})
target_compile_definitions(vk_page_code PRIVATE ${VK_PAGE_DEFINITIONS})
add_dependencies(vk_page_code vk_version)
add_executable(vorkandelita-web web/main.cpp web/web_host.cpp web/kept_page.cpp)
target_link_libraries(vorkandelita-web PRIVATE vk_page_code)
set_target_properties(vk_page_code vorkandelita-web PROPERTIES VK_NO_EXCEPTION_CATCHING ON)
target_compile_options(vk_page_code PRIVATE -fno-rtti)
target_compile_options(vorkandelita-web PRIVATE -fno-rtti)
set_target_properties(vorkandelita-web PROPERTIES OUTPUT_NAME vorkandelita RUNTIME_OUTPUT_DIRECTORY ${VK_SITE})
# What the host asks of the browser and the page is in web_host.js; its two sleeps unwind the stack.
target_link_options(vorkandelita-web PRIVATE -sASYNCIFY -sASYNCIFY_STACK_SIZE=16384 -sENVIRONMENT=web
                    -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=8MB "SHELL:--js-library ${PROJECT_SOURCE_DIR}/web/web_host.js"
                    "SHELL:--js-library ${PROJECT_SOURCE_DIR}/web/kept_page_lib.js"
                    "-sASYNCIFY_IMPORTS=['vk_js_sleep_or_key','vk_js_show_ended']")
# Smaller: Asyncify leaves alone the functions that never reach a sleep but make indirect calls (or, in
# the video module, calls that may throw), which it would otherwise instrument (web/asyncify_remove.txt says which and why: their
# list, comments left out, one a line as emcc reads it); the optimiser works for size, and emmalloc
# stands in for dlmalloc: the show allocates little, and mostly at its start.
file(STRINGS ${PROJECT_SOURCE_DIR}/web/asyncify_remove.txt VK_ASYNCIFY_LINES REGEX "^(page|video|both) ")
foreach(module page video)
  set(names "")
  foreach(line ${VK_ASYNCIFY_LINES})
    if(line MATCHES "^(${module}|both) +(.+)$")
      string(APPEND names "${CMAKE_MATCH_2}\n")
    endif()
  endforeach()
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/asyncify_remove_${module}.list CONTENT "${names}" @ONLY)
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/web/asyncify_remove.txt)
target_link_options(vorkandelita-web PRIVATE -sASYNCIFY_REMOVE=@${PROJECT_BINARY_DIR}/asyncify_remove_page.list
                    -Oz -sMALLOC=emmalloc -sDYNAMIC_EXECUTION=0 -sTEXTDECODER=2 -sSUPPORT_ERRNO=0)
# 64-bit integers cross to JavaScript as BigInts, as every browser with WebAssembly's BigInt integration
# passes them (2020 on; Safari from 15), without the wrappers that split them in two 32-bit halves.
target_link_options(vorkandelita-web PRIVATE -sWASM_BIGINT)
# Emscripten's deferral of full screen and pointer-lock requests to a user gesture is for its own calls
# for them, which the page does not make (its full screen is web_host.js's, from the viewer's key).
target_link_options(vorkandelita-web PRIVATE -sHTML5_SUPPORT_DEFERRING_USER_SENSITIVE_REQUESTS=0)
# Then Debian's binaryen once more, until nothing more comes off: a few KB the link's own pass leaves;
# and its script minified as the page's own are (below).
find_program(VK_WASM_OPT wasm-opt REQUIRED)
find_program(VK_ESBUILD esbuild REQUIRED)
set(VK_MINIFY ${VK_ESBUILD} --minify --target=es2017 --log-level=warning)
add_custom_command(TARGET vorkandelita-web POST_BUILD
                   COMMAND ${VK_WASM_OPT} -Oz --converge ${VK_SITE}/vorkandelita.wasm -o ${VK_SITE}/.vorkandelita.wasm.new
                   COMMAND ${CMAKE_COMMAND} -E rename ${VK_SITE}/.vorkandelita.wasm.new ${VK_SITE}/vorkandelita.wasm
                   COMMAND ${VK_MINIFY} ${VK_SITE}/vorkandelita.js --outfile=${VK_SITE}/.vorkandelita.js.new
                   COMMAND ${CMAKE_COMMAND} -E rename ${VK_SITE}/.vorkandelita.js.new ${VK_SITE}/vorkandelita.js
                   VERBATIM)
set_target_properties(vorkandelita-web PROPERTIES LINK_DEPENDS
                      "${PROJECT_SOURCE_DIR}/web/web_host.js;${PROJECT_SOURCE_DIR}/web/kept_page_lib.js;${PROJECT_BINARY_DIR}/asyncify_remove_page.list")

# What the page's buttons, taps and gamepad call.
target_link_options(vorkandelita-web PRIVATE "-sEXPORTED_FUNCTIONS=_main,_vk_page_queue_key,_vk_page_set_paused,\
_vk_page_paused,_vk_page_leave,_vk_page_save_picture,_vk_page_key_down")
# A module for each show, from the one compiled program: vorkandelita.js defines the factory Vorkandelita,
# each call of which is a new instance with a memory of its own. Inside the factory the script's names are
# local, so the minifier shortens them too.
target_link_options(vorkandelita-web PRIVATE -sMODULARIZE=1 -sEXPORT_NAME=Vorkandelita)
# A smaller script around the module: it reads from the page's Module object only what page.js sets there,
# and exports of the runtime only the run dependency that holds the first show until the page's words are
# there.
target_link_options(vorkandelita-web PRIVATE "-sEXPORTED_RUNTIME_METHODS=[addRunDependency,removeRunDependency]"
                    "-sINCOMING_MODULE_JS_API=[arguments,print,printErr,instantiateWasm,preRun,onRuntimeInitialized,onAbort]")
# The video module's script in a function of its own, handed its worker's Module object, for the same
# shorter names.
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/glue_scope_open.js CONTENT "(function (Module) {\n")
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/glue_scope_close.js CONTENT "})(self.Module);\n")

# ---- The video module, for "Save as video": the kept show played again headlessly in the video worker
# (web/video_worker.js), each of its pictures waiting for the encoder (an Asyncify import). It is loaded
# only when a video is asked for.
add_executable(vorkandelita-video web/video_show.cpp)
target_link_libraries(vorkandelita-video PRIVATE vk_web)
set_target_properties(vorkandelita-video PROPERTIES OUTPUT_NAME vorkandelita-video RUNTIME_OUTPUT_DIRECTORY ${VK_SITE}
                      LINK_DEPENDS "${PROJECT_SOURCE_DIR}/web/video_lib.js;${PROJECT_BINARY_DIR}/asyncify_remove_video.list")
target_link_options(vorkandelita-video PRIVATE -sASYNCIFY -sENVIRONMENT=worker -sALLOW_MEMORY_GROWTH=1 --no-entry
                    "SHELL:--js-library ${PROJECT_SOURCE_DIR}/web/video_lib.js" "-sASYNCIFY_IMPORTS=['vk_js_video_picture']"
                    -sASYNCIFY_REMOVE=@${PROJECT_BINARY_DIR}/asyncify_remove_video.list
                    -Oz -sMALLOC=emmalloc -sDYNAMIC_EXECUTION=0 -sSUPPORT_ERRNO=0 -sWASM_BIGINT
                    -sEXPORTED_FUNCTIONS=_vk_video_play,_malloc,_free -sEXPORTED_RUNTIME_METHODS=ccall)
target_link_options(vorkandelita-video PRIVATE "SHELL:--extern-pre-js ${PROJECT_BINARY_DIR}/glue_scope_open.js"
                    "SHELL:--extern-post-js ${PROJECT_BINARY_DIR}/glue_scope_close.js")
set_property(TARGET vorkandelita-video APPEND PROPERTY LINK_DEPENDS
             ${PROJECT_BINARY_DIR}/glue_scope_open.js ${PROJECT_BINARY_DIR}/glue_scope_close.js)
add_custom_command(TARGET vorkandelita-video POST_BUILD
                   COMMAND ${VK_MINIFY} ${VK_SITE}/vorkandelita-video.js --outfile=${VK_SITE}/.vorkandelita-video.js.new
                   COMMAND ${CMAKE_COMMAND} -E rename ${VK_SITE}/.vorkandelita-video.js.new ${VK_SITE}/vorkandelita-video.js
                   VERBATIM)

# The muxers the video worker writes its file with, as the lock file pins them, from the npm registry
# into this build directory, and served as the packages ship them; their licences go with them.
find_program(VK_NPM_FOR_BUILD npm REQUIRED)
set(VK_PAGE_NPM ${PROJECT_BINARY_DIR}/page-npm)
set(VK_MUXERS mp4-muxer webm-muxer)
set(VK_MUXER_OUTPUTS)
set(VK_MUXER_COPIES)
foreach(muxer ${VK_MUXERS})
  list(APPEND VK_MUXER_OUTPUTS ${VK_SITE}/${muxer}.js)
  list(APPEND VK_MUXER_COPIES COMMAND ${CMAKE_COMMAND} -E copy ${VK_PAGE_NPM}/node_modules/${muxer}/build/${muxer}.js ${VK_SITE}/${muxer}.js)
endforeach()
add_custom_command(
  OUTPUT ${VK_MUXER_OUTPUTS} ${VK_SITE}/copyright.txt
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VK_PAGE_NPM}
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/web/package.json ${PROJECT_SOURCE_DIR}/web/package-lock.json ${VK_PAGE_NPM}
  COMMAND ${CMAKE_COMMAND} -E chdir ${VK_PAGE_NPM} ${CMAKE_COMMAND} -E env npm_config_update_notifier=false
          ${VK_NPM_FOR_BUILD} ci --omit=dev --ignore-scripts --cache ${PROJECT_BINARY_DIR}/npm-cache --no-audit --no-fund
  ${VK_MUXER_COPIES}
  COMMAND ${CMAKE_COMMAND} -DOUTPUT=${VK_SITE}/copyright.txt -DOURS=${PROJECT_SOURCE_DIR}/LICENSE
          -DMODULES=${VK_PAGE_NPM}/node_modules "-DMUXERS=${VK_MUXERS}" -P ${PROJECT_SOURCE_DIR}/web/page_copyright.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/web/package.json ${PROJECT_SOURCE_DIR}/web/package-lock.json
          ${PROJECT_SOURCE_DIR}/web/page_copyright.cmake ${PROJECT_SOURCE_DIR}/LICENSE
  COMMENT "Installing the page's muxers from npm" VERBATIM)

# Where the site is served (https://example.org/cartoon/): link previews need the preview picture's
# absolute address, so without it the page carries only the tags that need none.
set(VK_SITE_URL "" CACHE STRING "The site's address, for the page's link preview tags (empty: those tags left out)")
set(VK_PAGE_FILES index.html page.css page.js manifest.webmanifest save_picture.js video_worker.js)
# The page's words in other languages, from the programs' catalogues.
find_program(VK_BUILD_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
file(STRINGS ${PROJECT_SOURCE_DIR}/po/LINGUAS VK_LANGUAGES REGEX "^[^#]")
set(VK_PO_FILES ${PROJECT_SOURCE_DIR}/po/LINGUAS)
foreach(lang ${VK_LANGUAGES})
  list(APPEND VK_PO_FILES ${PROJECT_SOURCE_DIR}/po/${lang}.po)
endforeach()
# Two files a language, fetched only by a viewer who reads it: words-LANG.json at the first load, and
# words-LANG-later.json (the words said only after later actions) at the first need of one.
set(VK_WORDS_FILES)
foreach(lang ${VK_LANGUAGES})
  list(APPEND VK_WORDS_FILES words-${lang}.json words-${lang}-later.json)
endforeach()
list(TRANSFORM VK_WORDS_FILES PREPEND ${VK_SITE}/ OUTPUT_VARIABLE VK_WORDS_OUTPUTS)
add_custom_command(OUTPUT ${VK_WORDS_OUTPUTS}
                   COMMAND ${VK_BUILD_PYTHON} ${PROJECT_SOURCE_DIR}/web/page_words.py ${PROJECT_SOURCE_DIR}/po ${VK_SITE}
                   DEPENDS ${PROJECT_SOURCE_DIR}/web/page_words.py ${VK_PO_FILES}
                   COMMENT "Writing the page's words in other languages" VERBATIM)
set(VK_PAGE_OUTPUTS)
# The page's scripts and style sheet go out minified by Debian's esbuild: without comments and spaces,
# with short local names and shorter syntax, no newer than the language of 2017 (the browsers that have
# WebAssembly); the rest as it is. The modules' Emscripten scripts likewise, after their link.
foreach(file ${VK_PAGE_FILES})
  if(file STREQUAL "page.js")
    # The page's script goes out with the kept shows' buttons (kept_show.js) after it, as one file: a
    # request fewer at the first load, and gzip finds the words the two share.
    add_custom_command(OUTPUT ${VK_SITE}/page.js
                       COMMAND ${CMAKE_COMMAND} -E cat ${PROJECT_SOURCE_DIR}/web/page.js ${PROJECT_SOURCE_DIR}/web/kept_show.js
                               > ${PROJECT_BINARY_DIR}/page.both.js
                       COMMAND ${VK_MINIFY} ${PROJECT_BINARY_DIR}/page.both.js --outfile=${VK_SITE}/.page.js.new
                       COMMAND ${CMAKE_COMMAND} -E rm ${PROJECT_BINARY_DIR}/page.both.js
                       COMMAND ${CMAKE_COMMAND} -E rename ${VK_SITE}/.page.js.new ${VK_SITE}/page.js
                       DEPENDS ${PROJECT_SOURCE_DIR}/web/page.js ${PROJECT_SOURCE_DIR}/web/kept_show.js VERBATIM)
  elseif(file MATCHES "\\.(js|css)$")
    add_custom_command(OUTPUT ${VK_SITE}/${file}
                       COMMAND ${VK_MINIFY} ${PROJECT_SOURCE_DIR}/web/${file} --outfile=${VK_SITE}/.${file}.new
                       COMMAND ${CMAKE_COMMAND} -E rename ${VK_SITE}/.${file}.new ${VK_SITE}/${file}
                       DEPENDS ${PROJECT_SOURCE_DIR}/web/${file} VERBATIM)
  elseif(file STREQUAL "index.html")
    add_custom_command(OUTPUT ${VK_SITE}/${file}
                       COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/web/${file} -DOUTPUT=${VK_SITE}/${file}
                               -DSITE_URL=${VK_SITE_URL} "-DLANGUAGES=en;${VK_LANGUAGES}" -P ${PROJECT_SOURCE_DIR}/web/page_tags.cmake
                       DEPENDS ${PROJECT_SOURCE_DIR}/web/${file} ${PROJECT_SOURCE_DIR}/web/page_tags.cmake
                               ${PROJECT_SOURCE_DIR}/po/LINGUAS VERBATIM)
  else()
    add_custom_command(OUTPUT ${VK_SITE}/${file}
                       COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/web/${file} ${VK_SITE}/${file}
                       DEPENDS ${PROJECT_SOURCE_DIR}/web/${file})
  endif()
  list(APPEND VK_PAGE_OUTPUTS ${VK_SITE}/${file})
endforeach()
list(APPEND VK_PAGE_OUTPUTS ${VK_WORDS_OUTPUTS})

# The saucer's icons for the manifest and the favicon, drawn by the desktop's icon maker, a tool of the
# build machine (cmake/build_machine_tools.cmake).
# The favicon is the manifest's own 192-pixel icon, which a browser fetches anyway, so one file serves both.
set(VK_ICON_SIZES 192 512)
set(VK_ICON_OUTPUTS)
set(VK_ICON_COPIES)
foreach(size ${VK_ICON_SIZES})
  list(APPEND VK_ICON_OUTPUTS ${VK_SITE}/icon-${size}.png)
  list(APPEND VK_ICON_COPIES COMMAND ${CMAKE_COMMAND} -E copy
       ${PROJECT_BINARY_DIR}/icons/hicolor/${size}x${size}/apps/vorkandelita.png ${VK_SITE}/icon-${size}.png)
endforeach()
add_custom_command(
  OUTPUT ${VK_ICON_OUTPUTS} ${VK_SITE}/preview.png
  COMMAND ${VK_NATIVE_BUILD}/make_icons ${PROJECT_BINARY_DIR}/icons
  ${VK_ICON_COPIES}
  # The link preview's picture: the title scene, its monsters up and the title shown, by the renderer.
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${PROJECT_BINARY_DIR}/preview
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/preview
  COMMAND ${VK_NATIVE_BUILD}/vorkandelita-render --keys 3:x --snap 5 --until 6 --out ${PROJECT_BINARY_DIR}/preview
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_BINARY_DIR}/preview/frame-0005.000.png ${VK_SITE}/preview.png
  DEPENDS ${VK_NATIVE_BUILD}/make_icons ${VK_NATIVE_BUILD}/vorkandelita-render vk_build_machine_tools
  COMMENT "Drawing the page's icons with the icon maker, and its preview with the renderer" VERBATIM)

# The service worker, named by a digest of the files it keeps, minified as the page's scripts are.
set(VK_KEPT_FILES index.html page.css page.js ${VK_WORDS_FILES} save_picture.js manifest.webmanifest vorkandelita.js vorkandelita.wasm
    icon-192.png icon-512.png video_worker.js vorkandelita-video.js vorkandelita-video.wasm mp4-muxer.js
    webm-muxer.js copyright.txt)
add_custom_command(
  OUTPUT ${VK_SITE}/sw.js
  COMMAND ${CMAKE_COMMAND} -DSITE=${VK_SITE} -DTEMPLATE=${PROJECT_SOURCE_DIR}/web/sw.js.in
          -DVERSION=${PROJECT_VERSION} "-DFILES=${VK_KEPT_FILES}" -P ${PROJECT_SOURCE_DIR}/web/stamp_worker.cmake
  COMMAND ${VK_MINIFY} ${VK_SITE}/sw.js --outfile=${VK_SITE}/.sw.js.new
  COMMAND ${CMAKE_COMMAND} -E rename ${VK_SITE}/.sw.js.new ${VK_SITE}/sw.js
  DEPENDS ${VK_PAGE_OUTPUTS} ${VK_ICON_OUTPUTS} ${VK_MUXER_OUTPUTS} vorkandelita-web vorkandelita-video
          ${PROJECT_SOURCE_DIR}/web/sw.js.in
          ${PROJECT_SOURCE_DIR}/web/stamp_worker.cmake
  COMMENT "Writing the service worker" VERBATIM)
add_custom_target(vorkandelita-page ALL DEPENDS ${VK_PAGE_OUTPUTS} ${VK_ICON_OUTPUTS} ${VK_MUXER_OUTPUTS} ${VK_SITE}/sw.js)

# ---- The headless show under node, for the picture comparison with the native build.
if(TARGET vorkandelita-show-hashes)
  # Optimised for size as the page is, so the comparison covers what that does to the pictures.
  target_link_options(vorkandelita-show-hashes PRIVATE -sENVIRONMENT=node -sEXIT_RUNTIME=1 -Oz -sMALLOC=emmalloc)
  set_target_properties(vorkandelita-show-hashes PROPERTIES CXX_LINKER_LAUNCHER "${CMAKE_CXX_LINKER_LAUNCHER}")
endif()
if(NOT BUILD_TESTING)
  return()
endif()

# ---- Tests: the same pictures as the native build, and the page played in Debian's chromium.
find_program(VK_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
find_program(VK_NODE NAMES node nodejs REQUIRED)
find_program(VK_NPM npm REQUIRED)

add_test(NAME web.same_pictures_as_native
         COMMAND ${VK_SYSTEM_PYTHON} ${PROJECT_SOURCE_DIR}/tests/web/same_pictures.py ${PROJECT_SOURCE_DIR}
                 ${VK_NATIVE_BUILD} $<TARGET_FILE:vorkandelita-show-hashes>)
set_tests_properties(web.same_pictures_as_native PROPERTIES LABELS web TIMEOUT 900 RESOURCE_LOCK vk_native_build)

# Playwright, as pinned in the lock file, from the npm registry into this build directory; it must not
# fetch a browser of its own.
set(VK_WEB_TEST_DIR ${PROJECT_BINARY_DIR}/web-test)
configure_file(tests/web/package.json ${VK_WEB_TEST_DIR}/package.json COPYONLY)
configure_file(tests/web/package-lock.json ${VK_WEB_TEST_DIR}/package-lock.json COPYONLY)
add_test(NAME web.playwright_installed
         COMMAND ${CMAKE_COMMAND} -E env PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm_config_update_notifier=false
                 ${VK_NPM} ci --cache ${PROJECT_BINARY_DIR}/npm-cache --no-audit --no-fund
         WORKING_DIRECTORY ${VK_WEB_TEST_DIR})
set_tests_properties(web.playwright_installed PROPERTIES LABELS web TIMEOUT 600 FIXTURES_SETUP vk_playwright)

# In parts that run side by side, each with a browser of its own, the longest (the layouts at every size,
# the keyboard's play) alone; the links replay the keyboard's show, so they go with it. Their screenshots,
# each part's named apart, land in one folder, as the README says.
foreach(parts layout keyboard,links gamepad,language,release touch,sharpness,failures,offline,restarts)
  string(REGEX REPLACE ",.*" "" first ${parts})
  add_test(NAME web.page_in_chromium.${first}
           COMMAND ${CMAKE_COMMAND} -E env VK_BROWSER_TEST_ONLY=${parts}
                   ${VK_NODE} ${PROJECT_SOURCE_DIR}/tests/web/browser_test.js ${VK_SITE} ${VK_WEB_TEST_DIR}/node_modules
                   ${PROJECT_BINARY_DIR}/web-shots ${VK_NATIVE_BUILD}/key_words)
  set_tests_properties(web.page_in_chromium.${first} PROPERTIES LABELS web TIMEOUT 900 FIXTURES_REQUIRED vk_playwright
                       ENVIRONMENT PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 COST 60)
endforeach()

# Kept shows: saved, linked, and the link replayed in a second browser and by the native renderer, which
# is built for it in the build machine's tree (cmake/build_machine_tools.cmake). Two builds never run in
# that tree at once: within this run the resource lock says so, beside other runs the tree's own lock.
add_test(NAME web.native_renderer
         COMMAND ${VK_FLOCK} ${VK_NATIVE_LOCK} sh -c "${VK_NATIVE_CONFIGURE_IF_NEEDED} && ${CMAKE_COMMAND} --build '${VK_NATIVE_BUILD}' --target vorkandelita-render")
set_tests_properties(web.native_renderer PROPERTIES LABELS web TIMEOUT 600 FIXTURES_SETUP vk_native_renderer
                     RESOURCE_LOCK vk_native_build)
add_test(NAME web.kept_show_in_chromium
         COMMAND ${VK_NODE} ${PROJECT_SOURCE_DIR}/tests/web/kept_show_test.js ${VK_SITE} ${VK_WEB_TEST_DIR}/node_modules
                 ${PROJECT_BINARY_DIR}/kept-show ${VK_NATIVE_BUILD}/vorkandelita-render)
set_tests_properties(web.kept_show_in_chromium PROPERTIES LABELS web TIMEOUT 900 COST 100
                     FIXTURES_REQUIRED "vk_playwright;vk_native_renderer" ENVIRONMENT PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1)

# "Save as video" and "Share" on a phone: the videos the page makes, decoded by Debian's ffmpeg and
# compared with the native renderer's snapshots of the same kept shows.
find_program(VK_FFPROBE ffprobe REQUIRED)
add_test(NAME web.video_in_chromium
         COMMAND ${VK_NODE} ${PROJECT_SOURCE_DIR}/tests/web/video_test.js ${VK_SITE} ${VK_WEB_TEST_DIR}/node_modules
                 ${PROJECT_BINARY_DIR}/video-test ${VK_NATIVE_BUILD}/vorkandelita-render)
set_tests_properties(web.video_in_chromium PROPERTIES LABELS web TIMEOUT 900 COST 70
                     FIXTURES_REQUIRED "vk_playwright;vk_native_renderer" ENVIRONMENT PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1)
