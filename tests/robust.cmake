# The show under floods of keys, at the clock's edges and in long runs; under valgrind; and fuzzed.
add_executable(vk_robust_tests robust_test.cpp)
target_link_libraries(vk_robust_tests PRIVATE vk_show GTest::gtest GTest::gtest_main)
gtest_discover_tests(vk_robust_tests DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES TIMEOUT 600 LABELS unit ${VK_ONE_CORE})

# Valgrind and the fuzzer bring their own instrumentation, so they run from the plain build only.
if(NOT VK_SANITIZE)
  find_program(VK_VALGRIND valgrind REQUIRED)
  add_test(NAME memcheck.full_show COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/memcheck.sh $<TARGET_FILE:vorkandelita-render>)
  set_tests_properties(memcheck.full_show PROPERTIES TIMEOUT 900 LABELS memcheck)

  # The fuzzers are built once (first: every fuzzer waits for it), then each replays its kept regressions
  # and its corpus and fuzzes for a few seconds with the other tests, and for ten minutes in the long run:
  # ctest --test-dir build -L fuzz-long
  add_test(NAME fuzz.build COMMAND sh ${PROJECT_SOURCE_DIR}/fuzz/run-fuzz --build ${CMAKE_BINARY_DIR}/fuzz)
  # Its build runs as many compilers as the machine has cores; it is counted as two, so that busy tests
  # can start beside it.
  vk_busy_share(vk_fuzz_build_share 2)
  set_tests_properties(fuzz.build PROPERTIES TIMEOUT 1200 LABELS fuzz FIXTURES_SETUP vk_fuzzers COST 300
                       RESOURCE_GROUPS ${vk_fuzz_build_share})
  # The replay fuzzer's corpus plays a stretch of the show each: its replay takes about a minute.
  set(vk_fuzz_cost_replay 70)
  foreach(fuzzer show key_script render_options web_keys replay)
    add_test(NAME fuzz.${fuzzer} COMMAND sh ${PROJECT_SOURCE_DIR}/fuzz/run-fuzz ${CMAKE_BINARY_DIR}/fuzz 10 ${fuzzer})
    set(cost 15)
    if(DEFINED vk_fuzz_cost_${fuzzer})
      set(cost ${vk_fuzz_cost_${fuzzer}})
    endif()
    set_tests_properties(fuzz.${fuzzer} PROPERTIES TIMEOUT 1200 LABELS fuzz FIXTURES_REQUIRED vk_fuzzers COST ${cost})
    add_test(NAME fuzz_long.${fuzzer} COMMAND sh ${PROJECT_SOURCE_DIR}/fuzz/run-fuzz ${CMAKE_BINARY_DIR}/fuzz 600 ${fuzzer})
    set_tests_properties(fuzz_long.${fuzzer} PROPERTIES TIMEOUT 1800 LABELS fuzz-long FIXTURES_REQUIRED vk_fuzzers)
  endforeach()
endif()
