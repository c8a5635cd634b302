# The programs the build runs (the font converter, the icon maker, the key table's words, the renderer)
# are targets of this project. When the build makes code for another machine (the web build under
# Emscripten), they come from one native build tree of the same project beside it, in ${VK_NATIVE_BUILD}:
# configured once with the build machine's compiler, and built there by one step, so that tree tracks
# their sources and two builds never run in it at once. The steps that run a tool depend on
# vk_build_machine_tools and name the tool by its path.
# Another tree of this source that builds these targets may lend them instead (cmake/run-tests hands the
# optimised test tree, build/, which builds them all anyway): that tree is configured already, and is
# not configured again here. Every step that builds in the tree, here and in the tests, takes its lock
# (.build-lock, with flock), since two builds never run in one tree at once; that tree's own package
# test takes it as well.
set(VK_NATIVE_BUILD ${PROJECT_BINARY_DIR}/native CACHE PATH "The native tree of this source that builds the build machine's tools")
set(VK_NATIVE_LOCK ${VK_NATIVE_BUILD}/.build-lock)
find_program(VK_FLOCK flock REQUIRED)
# key_words: the browser test reads the page's key lines from the table's words; the renderer draws the
# page's link preview.
set(VK_BUILD_MACHINE_TOOLS font_to_source make_icons key_words vorkandelita-render)
set(VK_BUILD_MACHINE_PATHS)
foreach(tool ${VK_BUILD_MACHINE_TOOLS})
  list(APPEND VK_BUILD_MACHINE_PATHS ${VK_NATIVE_BUILD}/${tool})
endforeach()
# The options the picture comparison needs of that tree too (web/web.cmake), so the two never undo each
# other's; the web tests build the native renderer in it as well.
set(VK_NATIVE_CONFIGURE ${CMAKE_COMMAND} -E env --unset=CC --unset=CXX ${CMAKE_COMMAND} -S ${PROJECT_SOURCE_DIR}
    -B ${VK_NATIVE_BUILD} -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF -DVK_SHOW_HASHES=ON
    -DVK_INSTALL=OFF)
string(REPLACE ";" " " VK_NATIVE_CONFIGURE_LINE "${VK_NATIVE_CONFIGURE}")
# A tree with a cache is left as it is configured, as long as it builds the picture comparison's driver
# (with the tests or VK_SHOW_HASHES); else only that option is added, which changes nothing else in it.
set(vk_cache ${VK_NATIVE_BUILD}/CMakeCache.txt)
set(VK_NATIVE_CONFIGURE_IF_NEEDED "if [ ! -f '${vk_cache}' ]; then ${VK_NATIVE_CONFIGURE_LINE} >/dev/null; \
elif ! grep -Eq '^(BUILD_TESTING|VK_SHOW_HASHES):BOOL=ON$' '${vk_cache}'; then \
${CMAKE_COMMAND} -S ${PROJECT_SOURCE_DIR} -B '${VK_NATIVE_BUILD}' -DVK_SHOW_HASHES=ON >/dev/null; fi")
string(REPLACE ";" " " VK_BUILD_MACHINE_TOOLS_LINE "${VK_BUILD_MACHINE_TOOLS}")
add_custom_target(vk_build_machine_tools
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VK_NATIVE_BUILD}
  COMMAND ${VK_FLOCK} ${VK_NATIVE_LOCK} sh -c "${VK_NATIVE_CONFIGURE_IF_NEEDED} && ${CMAKE_COMMAND} --build '${VK_NATIVE_BUILD}' --target ${VK_BUILD_MACHINE_TOOLS_LINE}"
  BYPRODUCTS ${VK_BUILD_MACHINE_PATHS}
  COMMENT "Building the build machine's tools in ${VK_NATIVE_BUILD}" VERBATIM)
