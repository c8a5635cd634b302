# The window host: its key table and picture scaling without a display, and the real window under a private Xvfb.
add_executable(vk_window_unit_tests window/key_mapping_test.cpp window/picture_saving_test.cpp window/picture_scaler_test.cpp
               window/window_icon_test.cpp window/buffer_catch_up_test.cpp window/keep_show_test.cpp
               window/show_clock_test.cpp window/window_title_test.cpp window/full_screen_test.cpp)
target_link_libraries(vk_window_unit_tests PRIVATE vk_window_host PkgConfig::SDL2 GTest::gtest GTest::gtest_main)
vk_precompile_gtest(vk_window_unit_tests)
gtest_discover_tests(vk_window_unit_tests DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES LABELS unit ${VK_ONE_CORE})

find_package(X11 REQUIRED)
add_executable(x11_probe window/x11_probe.cpp)
target_link_libraries(x11_probe PRIVATE X11::X11 X11::Xfixes)

# Played once, in the optimised build: what a sanitizer could find in these the shorter cases reach too. A
# close is one event handler whichever scene plays (the show stopped in each scene is checked headless under
# the sanitizers), the held keys are one path in three orders, and the titles are set by every case.
set(VK_WINDOW_OPTIMISED_ONLY close_marquee close_credit close_approach close_beam close_walk close_last_line
    close_drift titles_follow_scenes held_keys_x_escape_b held_keys_b_x_escape)
# The longest cases start first (the figure is their seconds here, roughly).
set(VK_WINDOW_COST_save_picture 50)
set(VK_WINDOW_COST_key_flood 25)
set(VK_WINDOW_COST_held_keys_escape_b_x 20)
set(VK_WINDOW_COST_held_keys_b_x_escape 20)
set(VK_WINDOW_COST_held_keys_x_escape_b 20)
set(VK_WINDOW_COST_minimised_pause 20)
set(VK_WINDOW_COST_pause_beam 20)
set(VK_WINDOW_COST_titles_follow_scenes 15)
set(VK_WINDOW_COST_fullscreen_f11 15)
set(VK_WINDOW_COST_wayland_play 15)
function(vk_window_test_labels name)
  set(labels window)
  if(name IN_LIST VK_WINDOW_OPTIMISED_ONLY)
    list(APPEND labels optimised-only)
  endif()
  set_tests_properties(window.${name} PROPERTIES LABELS "${labels}")
  if(DEFINED VK_WINDOW_COST_${name})
    set_tests_properties(window.${name} PROPERTIES COST ${VK_WINDOW_COST_${name}})
  endif()
endfunction()

foreach(window_case no_display scaled_and_sharp scaled_large_screen close_monsters close_marquee close_credit
        close_flight close_approach close_beam close_walk close_last_line close_drift signal_TERM signal_INT
        signal_HUP signals_silent_display signal_server_stopped two_signals closed_descriptors display_dies
        key_flood fullscreen_without_wm sharp_fit_small_screen without_shared_memory huge_window
        huge_window_without_shared_memory fullscreen_f11 pause_beam minimised_pause save_picture quit_keys
        start_again titles_follow_scenes demo_title replay_stopped compose_table)
  add_test(NAME window.${window_case}
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/window/window_test.sh ${window_case}
                   $<TARGET_FILE:vorkandelita> $<TARGET_FILE:x11_probe> $<TARGET_FILE:key_words>
                   $<TARGET_FILE:vorkandelita-render>)
  set_tests_properties(window.${window_case} PROPERTIES TIMEOUT 180
                       ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/window/lsan.supp:print_suppressions=0")
  vk_window_test_labels(${window_case})
endforeach()

# A held key counts once: keys held through the X server's auto-repeat in the title, the flight and the beam.
find_program(VK_WINDOW_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
foreach(held_path escape_b_x x_escape_b b_x_escape)
  add_test(NAME window.held_keys_${held_path}
           COMMAND ${VK_WINDOW_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/window/held_keys.py $<TARGET_FILE:vorkandelita>
                   ${held_path} ${CMAKE_CURRENT_BINARY_DIR}/held-keys-${held_path})
  set_tests_properties(window.held_keys_${held_path} PROPERTIES TIMEOUT 300
                       ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/window/lsan.supp:print_suppressions=0")
  vk_window_test_labels(held_keys_${held_path})
endforeach()

# The window on a Wayland display: Weston with its software renderer, nested in Xvfb for a seat, and its
# headless back end, which has none. Under the sanitizers leaks are not looked for here: SDL draws the
# window through Mesa's OpenGL, whose drivers are unloaded at exit, so what they keep cannot be told
# from the program's own memory (the X11 tests run the same host code with leak checks).
foreach(wayland_case play no_seat absent)
  add_test(NAME window.wayland_${wayland_case}
           COMMAND ${VK_WINDOW_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/window/wayland.py $<TARGET_FILE:vorkandelita> ${wayland_case})
  set_tests_properties(window.wayland_${wayland_case} PROPERTIES TIMEOUT 300
                       ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1")
  vk_window_test_labels(wayland_${wayland_case})
endforeach()

# The demo as a screen saver, drawing into a window the test makes, named as XScreenSaver names it and
# by the option; SIGTERM ends it.
add_executable(saver_window window/saver_window.cpp)
target_link_libraries(saver_window PRIVATE X11::X11)
foreach(how environment option root root-window missing)
  add_test(NAME window.screen_saver_${how}
           COMMAND ${VK_WINDOW_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/window/screen_saver.py $<TARGET_FILE:vorkandelita>
                   $<TARGET_FILE:saver_window> ${how})
  set_tests_properties(window.screen_saver_${how} PROPERTIES TIMEOUT 180
                       ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/window/lsan.supp:print_suppressions=0")
  vk_window_test_labels(screen_saver_${how})
endforeach()

# Every way a show ends (keys, a close, a destroyed window, a lost display, the stop signals, a new show,
# its own end) at moments all through the show, each kept file replayed by the renderer and in the
# window: one test per ending, each with displays of its own, so they run side by side; they are the
# longest of the window's tests and so start first. A show mostly sleeps (the ten of an ending together
# take about a quarter of a core), so each test plays its moments side by side too, each show in a display
# of its own, and takes half a core (tests/cpu_share.cmake), two under the sanitizers, whose shows take
# three times as much. The mixed one tries each moment with another ending while busy loops load the
# machine, four cores' worth, which it holds for its run.
foreach(ending ctrl_q ctrl_w close destroyed display_lost sigint sigterm sighup ctrl_r end mixed)
  set(load "")
  if(VK_SANITIZE)
    vk_wait_share(share 8)
  else()
    vk_wait_share(share 2)
  endif()
  if(ending STREQUAL "mixed")
    set(load --load 4)
    vk_busy_share(busy 4)
    set(share "${busy},${share}")
  endif()
  add_test(NAME window.endings_${ending}
           COMMAND ${VK_WINDOW_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/window/endings.py $<TARGET_FILE:vorkandelita>
                   $<TARGET_FILE:vorkandelita-render> $<TARGET_FILE:x11_probe>
                   ${CMAKE_CURRENT_BINARY_DIR}/endings-${ending} ${ending} ${load} --side-by-side 10)
  # Played once, in the optimised build, but for the destroyed window, whose X error handler no other
  # case reaches: the keys, the close, the signals, a new show and the end take the paths the sanitized
  # close_*, quit_keys, start_again and signal_* cases take, the lost display is display_dies's, and the stops in a wait or a
  # present are the headless endings table's and the show clock's, both sanitized.
  set(labels window)
  if(NOT ending STREQUAL "destroyed")
    list(APPEND labels optimised-only)
  endif()
  set_tests_properties(window.endings_${ending} PROPERTIES TIMEOUT 900 COST 10000 LABELS "${labels}" RESOURCE_GROUPS ${share}
                       ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/window/lsan.supp:print_suppressions=0")
endforeach()
