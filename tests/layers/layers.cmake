# Includes run one way because each folder's library sees only the folders below it: a file planted in a
# folder, including a header of a folder above, must not build with that library's include path, and one
# including what the folder may include must. The compiler is handed each library's include path as the
# build hands it, through a response file made when the build is generated.
set(vk_layer_libraries vk_translation vk_platform vk_show_state vk_figures vk_scenes vk_show vk_kept vk_output_file
    vk_png_file vk_tools vk_window_host vk_web)
foreach(library ${vk_layer_libraries})
  file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/layers/${library}.rsp
       CONTENT "-I$<JOIN:$<TARGET_PROPERTY:${library},INCLUDE_DIRECTORIES>,\n-I>\n")
endforeach()
add_test(NAME layers.upward_includes_do_not_build
         COMMAND ${CMAKE_COMMAND} -DCXX=${CMAKE_CXX_COMPILER} -DFLAGS=${CMAKE_CURRENT_BINARY_DIR}/layers
                 -DWORK=${CMAKE_CURRENT_BINARY_DIR}/layers/planted -P ${CMAKE_CURRENT_SOURCE_DIR}/layers/planted_includes.cmake)
set_tests_properties(layers.upward_includes_do_not_build PROPERTIES TIMEOUT 120 LABELS unit)
