# cmake -DCXX=compiler -DFLAGS=dir-of-response-files -DWORK=scratch-dir -P planted_includes.cmake
#
# Each case: the library a file is planted in, the header it includes, and whether that must build.
set(cases
  # The programs' words are below everything that says something, and see nothing of it.
  "vk_translation platform/screen.h no"
  "vk_translation files/output_file.h no"
  "vk_platform translation/translation.h yes"
  "vk_output_file translation/translation.h yes"
  # The machine knows nothing above it.
  "vk_platform figures/monster.h no"
  "vk_platform files/output_file.h no"
  "vk_platform show/show_state.h no"
  "vk_platform platform/screen.h yes"
  # What the show lends its scenes and the saucer is its state and key rules, nothing else of show/.
  "vk_show_state show/show.h no"
  "vk_show_state platform/keyboard.h yes"
  "vk_figures scenes/scenes.h no"
  "vk_figures show/scene_keys.h no"
  "vk_figures show/show_state.h yes"
  "vk_scenes show/show.h no"
  "vk_scenes show/demo.h no"
  "vk_scenes show/key_rules.h yes"
  "vk_scenes figures/saucer.h yes"
  "vk_show kept/show_file.h no"
  "vk_show files/png_file.h no"
  "vk_show scenes/scenes.h yes"
  # Kept shows and files stand between the programs and the machine.
  "vk_kept show/show.h no"
  "vk_kept files/output_file.h no"
  "vk_kept platform/key_names.h yes"
  "vk_output_file platform/screen.h no"
  "vk_png_file kept/show_file.h no"
  "vk_png_file platform/screen.h yes"
  # The programs do not include one another.
  "vk_tools window/sdl_host.h no"
  "vk_tools web/web_key_mapping.h no"
  "vk_tools kept/show_file.h yes"
  "vk_window_host tools/video.h no"
  "vk_window_host web/web_key_mapping.h no"
  "vk_window_host show/show.h yes"
  "vk_web window/key_mapping.h no"
  "vk_web tools/render_options.h no"
  "vk_web show/scene_keys.h yes")

file(REMOVE_RECURSE ${WORK})
set(failures 0)
foreach(case ${cases})
  string(REPLACE " " ";" case ${case})
  list(GET case 0 library)
  list(GET case 1 header)
  list(GET case 2 expected)
  set(source ${WORK}/${library}/planted.cpp)
  file(WRITE ${source} "#include \"${header}\"\n")
  execute_process(COMMAND ${CXX} -std=c++20 -fsyntax-only @${FLAGS}/${library}.rsp ${source}
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(expected STREQUAL "yes" AND NOT status EQUAL 0)
    message(SEND_ERROR "${library}: including ${header} must build, and does not:\n${output}")
    math(EXPR failures "${failures} + 1")
  elseif(expected STREQUAL "no" AND status EQUAL 0)
    message(SEND_ERROR "${library}: including ${header} runs upward, and builds")
    math(EXPR failures "${failures} + 1")
  elseif(expected STREQUAL "no" AND NOT output MATCHES "${header}")
    # It must fail because the header is out of reach, not for another reason.
    message(SEND_ERROR "${library}: including ${header} fails, but not for want of the header:\n${output}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures} of the planted includes went the wrong way")
endif()
