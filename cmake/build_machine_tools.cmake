# The programs the build runs (the font converter, the icon maker, the key table's words, the renderer)
# are targets of this project. When the build makes code for another machine (the web build under
# Emscripten), they come from one native build tree of the same project beside it, in ${VK_NATIVE_BUILD}:
# configured once with the build machine's compiler, and built there by one step, so that tree tracks
# their sources and two builds never run in it at once. The steps that run a tool depend on
# vk_build_machine_tools and name the tool by its path.
set(VK_NATIVE_BUILD ${PROJECT_BINARY_DIR}/native)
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
add_custom_target(vk_build_machine_tools
  COMMAND sh -c "[ -f '${VK_NATIVE_BUILD}/CMakeCache.txt' ] || ${VK_NATIVE_CONFIGURE_LINE} >/dev/null"
  COMMAND ${CMAKE_COMMAND} --build ${VK_NATIVE_BUILD} --target ${VK_BUILD_MACHINE_TOOLS}
  BYPRODUCTS ${VK_BUILD_MACHINE_PATHS}
  COMMENT "Building the build machine's tools in ${VK_NATIVE_BUILD}" VERBATIM)
