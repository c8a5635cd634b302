# How much of the machine each test takes, so that CTest can play the real-time tests, which mostly
# sleep, beside the ones that keep a core busy, without putting more of those on the machine than it
# has cores. The test presets hand CTest the file written here (the resource "cpus": four slots a core
# of this machine, as `nproc` counts them, so `taskset` narrows it too) and let many tests run at once; a
# test takes slots as it uses the machine:
#   - a test that plays in real time (label window or optimised-only): one slot, a quarter of a core
#     (two under the sanitizers);
#   - every other test: a core, four slots;
#   - a test that says its own share (RESOURCE_GROUPS) keeps it.
# Run by hand without the presets (ctest --test-dir build -j N), CTest has no such file and counts tests
# alone, as before.
execute_process(COMMAND nproc OUTPUT_VARIABLE vk_cores OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE vk_nproc_failed)
if(vk_nproc_failed OR NOT vk_cores MATCHES "^[1-9][0-9]*$")
  cmake_host_system_information(RESULT vk_cores QUERY NUMBER_OF_LOGICAL_CORES)
endif()
math(EXPR vk_slots "4 * ${vk_cores}")
set(VK_CPU_SLOTS ${vk_slots} CACHE INTERNAL "The test resource cpus: four slots a core")
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/test-resources.json
     CONTENT "{\"version\": {\"major\": 1, \"minor\": 0}, \"local\": [{\"cpus\": [{\"id\": \"0\", \"slots\": ${VK_CPU_SLOTS}}]}]}\n")
# A show under the sanitizers takes about a third of a core where the optimised build's takes a tenth, and
# it starts slower, so there a real-time test is counted as half a core: a start of many at once on a
# loaded machine would otherwise make them late for their own checks.
if(VK_SANITIZE)
  set(VK_REAL_TIME_SLOTS 2 CACHE INTERNAL "The slots of a real-time test")
else()
  set(VK_REAL_TIME_SLOTS 1 CACHE INTERNAL "The slots of a real-time test")
endif()
# A core, for the tests GoogleTest's discovery adds when CTest runs (their properties are given there).
set(VK_ONE_CORE RESOURCE_GROUPS cpus:4)

# `slots` of the machine, but never more than it has: CTest would refuse to run the test at all.
function(vk_cpu_slots out slots)
  if(slots GREATER VK_CPU_SLOTS)
    set(slots ${VK_CPU_SLOTS})
  endif()
  set(${out} cpus:${slots} PARENT_SCOPE)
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
      set_tests_properties(${test} PROPERTIES RESOURCE_GROUPS cpus:${VK_REAL_TIME_SLOTS})
    else()
      set_tests_properties(${test} PROPERTIES RESOURCE_GROUPS cpus:4)
    endif()
  endforeach()
endfunction()
