# The show under floods of keys, at the clock's edges and in long runs; under valgrind; and fuzzed.
add_executable(vk_robust_tests robust_test.cpp)
target_link_libraries(vk_robust_tests PRIVATE vk_show GTest::gtest GTest::gtest_main)
gtest_discover_tests(vk_robust_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600 LABELS unit)

# Valgrind and the fuzzer bring their own instrumentation, so they run from the plain build only.
if(NOT VK_SANITIZE)
  find_program(VK_VALGRIND valgrind REQUIRED)
  add_test(NAME memcheck.full_show COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/memcheck.sh $<TARGET_FILE:vorkandelita-render>)
  set_tests_properties(memcheck.full_show PROPERTIES TIMEOUT 900 LABELS memcheck)

  add_test(NAME fuzz.show COMMAND sh ${PROJECT_SOURCE_DIR}/fuzz/run-fuzz ${CMAKE_BINARY_DIR}/fuzz 60)
  set_tests_properties(fuzz.show PROPERTIES TIMEOUT 1200 LABELS fuzz)
endif()
