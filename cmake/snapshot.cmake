# Takes one picture of the show with the renderer and keeps it as OUTPUT. The renderer names its
# snapshots after their times, so the one it wrote is found by its pattern, not by its exact name.
#   cmake -DRENDERER=... -DKEYS=... -DTIME=... -DOUTPUT=... -P snapshot.cmake
get_filename_component(dir "${OUTPUT}" DIRECTORY)
set(work "${dir}/.snapshot")
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}")
execute_process(COMMAND "${RENDERER}" --keys "${KEYS}" --snap "${TIME}" --out "${work}" RESULT_VARIABLE status)
file(GLOB pictures "${work}/frame-*.png")
list(LENGTH pictures count)
if(NOT status EQUAL 0 OR NOT count EQUAL 1)
  file(REMOVE_RECURSE "${work}")
  message(FATAL_ERROR "the renderer (status ${status}) wrote ${count} pictures for one snapshot")
endif()
file(RENAME "${pictures}" "${OUTPUT}")
file(REMOVE_RECURSE "${work}")
