# The web build (under Emscripten's toolchain): the page in site/, which any static web server can serve
# as it is, and the headless show for node. Emscripten's JavaScript optimiser needs Debian's acorn,
# which Debian installs as a node module outside node's own search path.
set(VK_NODE_MODULES /usr/share/nodejs CACHE PATH "Where Debian's node modules (acorn) are installed")
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=${VK_NODE_MODULES})
set(VK_SITE ${PROJECT_BINARY_DIR}/site)

# ---- The page: emcc writes only the .js and the .wasm (its own .html step is not used); the page is ours.
add_executable(vorkandelita-web web/main.cpp web/web_host.cpp web/web_key_mapping.cpp)
target_link_libraries(vorkandelita-web PRIVATE vk_show)
set_target_properties(vorkandelita-web PROPERTIES OUTPUT_NAME vorkandelita RUNTIME_OUTPUT_DIRECTORY ${VK_SITE})
# What the host asks of the browser and the page is in web_host.js; its two sleeps unwind the stack.
target_link_options(vorkandelita-web PRIVATE -sASYNCIFY -sASYNCIFY_STACK_SIZE=16384 -sENVIRONMENT=web
                    -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=8MB --js-library ${PROJECT_SOURCE_DIR}/web/web_host.js
                    "-sASYNCIFY_IMPORTS=['vk_js_sleep_or_key','vk_js_show_ended']")
set_target_properties(vorkandelita-web PROPERTIES LINK_DEPENDS ${PROJECT_SOURCE_DIR}/web/web_host.js)

set(VK_PAGE_FILES index.html page.css page.js)
set(VK_PAGE_OUTPUTS)
foreach(file ${VK_PAGE_FILES})
  add_custom_command(OUTPUT ${VK_SITE}/${file}
                     COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/web/${file} ${VK_SITE}/${file}
                     DEPENDS ${PROJECT_SOURCE_DIR}/web/${file})
  list(APPEND VK_PAGE_OUTPUTS ${VK_SITE}/${file})
endforeach()
add_custom_target(vorkandelita-page ALL DEPENDS ${VK_PAGE_OUTPUTS})

# ---- The headless show under node, for the picture comparison with the native build.
if(TARGET vorkandelita-show-hashes)
  target_link_options(vorkandelita-show-hashes PRIVATE -sENVIRONMENT=node -sEXIT_RUNTIME=1)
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
         COMMAND ${VK_SYSTEM_PYTHON} ${PROJECT_SOURCE_DIR}/web/test/same_pictures.py ${PROJECT_SOURCE_DIR}
                 ${PROJECT_BINARY_DIR}/native $<TARGET_FILE:vorkandelita-show-hashes>)
set_tests_properties(web.same_pictures_as_native PROPERTIES LABELS web TIMEOUT 900)

# Playwright, as pinned in the lock file, from the npm registry into this build directory; it must not
# fetch a browser of its own.
set(VK_WEB_TEST_DIR ${PROJECT_BINARY_DIR}/web-test)
configure_file(web/package.json ${VK_WEB_TEST_DIR}/package.json COPYONLY)
configure_file(web/package-lock.json ${VK_WEB_TEST_DIR}/package-lock.json COPYONLY)
add_test(NAME web.playwright_installed
         COMMAND ${CMAKE_COMMAND} -E env PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm_config_update_notifier=false
                 ${VK_NPM} ci --cache ${PROJECT_BINARY_DIR}/npm-cache --no-audit --no-fund
         WORKING_DIRECTORY ${VK_WEB_TEST_DIR})
set_tests_properties(web.playwright_installed PROPERTIES LABELS web TIMEOUT 600 FIXTURES_SETUP vk_playwright)

add_test(NAME web.page_in_chromium
         COMMAND ${VK_NODE} ${PROJECT_SOURCE_DIR}/web/test/browser_test.js ${VK_SITE} ${VK_WEB_TEST_DIR}/node_modules
                 ${PROJECT_BINARY_DIR}/web-shots)
set_tests_properties(web.page_in_chromium PROPERTIES LABELS web TIMEOUT 900 FIXTURES_REQUIRED vk_playwright
                     ENVIRONMENT PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1)
