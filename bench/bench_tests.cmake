# The benchmarks in their short modes, as tests: each must run to its end and print its table (the
# pattern is its table's last line). Their figures mean nothing here; bench/README.md says how to take
# them.
set(vk_bench ${PROJECT_SOURCE_DIR}/bench)

add_test(NAME bench.primitives
         COMMAND $<TARGET_FILE:primitives> --benchmark_repetitions=1 --benchmark_min_time=0.001)
set_tests_properties(bench.primitives PROPERTIES LABELS bench TIMEOUT 300
                     PASS_REGULAR_EXPRESSION "5c text line of 34 characters +[0-9.]+ +[0-9.]+ +[0-9.]+.*\nratio = library time")

add_test(NAME bench.show COMMAND $<TARGET_FILE:show_bench> 1)
set_tests_properties(bench.show PROPERTIES LABELS bench TIMEOUT 120 PASS_REGULAR_EXPRESSION "render / play = 1/[0-9]+")

# The window and its anchors under virtual X servers, 12 s of each play.
add_test(NAME bench.play_cpu COMMAND ${CMAKE_COMMAND} -E env SHORT=1 ANCHORS=$<TARGET_FILE_DIR:xshm_floor>
                                     ${vk_bench}/play-cpu $<TARGET_FILE:vorkandelita>)
set_tests_properties(bench.play_cpu PROPERTIES LABELS bench TIMEOUT 300
                     PASS_REGULAR_EXPRESSION "ours / floor, median of 1 round.*marquee, ours / floor, median of 1 round.*sleeps per present, marquee")

add_test(NAME bench.wayland_marquee COMMAND ${CMAKE_COMMAND} -E env SHORT=1 ${vk_bench}/wayland-marquee
                                            $<TARGET_FILE:vorkandelita>)
set_tests_properties(bench.wayland_marquee PROPERTIES LABELS bench TIMEOUT 300
                     PASS_REGULAR_EXPRESSION "with the servers, Wayland / X11, median of 1 round")

# The first 12 s of the show recorded at scale 2, its size, memory and SSIM measured.
add_test(NAME bench.record_time COMMAND ${CMAKE_COMMAND} -E env SHORT=1 ${vk_bench}/record-time
                                        $<TARGET_FILE:vorkandelita-render>)
set_tests_properties(bench.record_time PROPERTIES LABELS bench TIMEOUT 300
                     PASS_REGULAR_EXPRESSION "median of 1: [0-9.]+ s wall.* MB .*SSIM 0\\.[0-9]+ .*highest peak memory [0-9]+ MB")
