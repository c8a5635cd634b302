# How much of the machine each test takes, so that CTest can play the real-time tests, which mostly
# sleep, beside the ones that keep a core busy, without putting more of those on the machine than it
# has cores. The test presets hand CTest the file written here and let many tests run at once; it holds
# two resources, both counted from the machine's cores as `nproc` counts them (so `taskset` narrows
# them too):
#   - cpus, a slot a core, taken by the tests that keep cores busy: a core each unless a test says more;
#   - waits, four slots a core, taken by the tests that play in real time (label window or
#     optimised-only): a quarter of a core each (half a core under the sanitizers), or what the test says.
# A test that says its own share (RESOURCE_GROUPS) keeps it. Run by hand without the presets
# (ctest --test-dir build -j N), CTest has no such file and counts tests alone, as before.
execute_process(COMMAND nproc OUTPUT_VARIABLE vk_cores OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE vk_nproc_failed)
if(vk_nproc_failed OR NOT vk_cores MATCHES "^[1-9][0-9]*$")
  cmake_host_system_information(RESULT vk_cores QUERY NUMBER_OF_LOGICAL_CORES)
endif()
math(EXPR vk_waits "4 * ${vk_cores}")
set(VK_TEST_CORES ${vk_cores} CACHE INTERNAL "The test resource cpus: a slot a core")
set(VK_TEST_WAITS ${vk_waits} CACHE INTERNAL "The test resource waits: four slots a core")
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/test-resources.json
     CONTENT "{\"version\": {\"major\": 1, \"minor\": 0}, \"local\": [{\"cpus\": [{\"id\": \"0\", \"slots\": ${VK_TEST_CORES}}], \"waits\": [{\"id\": \"0\", \"slots\": ${VK_TEST_WAITS}}]}]}\n")
# A show under the sanitizers takes about a third of a core where the optimised build's takes a tenth, and
# it starts slower, so there a real-time test is counted as half a core.
if(VK_SANITIZE)
  set(VK_REAL_TIME_WAITS 2 CACHE INTERNAL "The waits slots of a real-time test")
else()
  set(VK_REAL_TIME_WAITS 1 CACHE INTERNAL "The waits slots of a real-time test")
endif()
# A core, for the tests GoogleTest's discovery adds when CTest runs (their properties are given there).
set(VK_ONE_CORE RESOURCE_GROUPS cpus:1)

# The share of a test that keeps `cores` cores busy and of one that waits as much as `quarters`
# quarters of a core take, never more than the machine has: CTest would refuse to run the test at all.
function(vk_busy_share out cores)
  if(cores GREATER VK_TEST_CORES)
    set(cores ${VK_TEST_CORES})
  endif()
  set(${out} cpus:${cores} PARENT_SCOPE)
endfunction()
function(vk_wait_share out quarters)
  if(quarters GREATER VK_TEST_WAITS)
    set(quarters ${VK_TEST_WAITS})
  endif()
  set(${out} waits:${quarters} PARENT_SCOPE)
endfunction()

# Gives every test defined so far in the calling directory its share, as the list above says; each folder
# that defines tests calls it at its end.
function(vk_share_cpus)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test ${tests})
    get_test_property(${test} RESOURCE_GROUPS groups)
    if(groups)
      continue()
    endif()
    get_test_property(${test} LABELS labels)
    if("window" IN_LIST labels OR "optimised-only" IN_LIST labels)
      set_tests_properties(${test} PROPERTIES RESOURCE_GROUPS waits:${VK_REAL_TIME_WAITS})
    else()
      set_tests_properties(${test} PROPERTIES RESOURCE_GROUPS cpus:1)
    endif()
  endforeach()
endfunction()
