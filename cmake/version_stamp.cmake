# Writes the version header with the commit the build is made from and its date, read from git at each
# build; without git, or outside a checkout (a tarball), both are "unknown". configure_file rewrites the
# header only when it changes, so a build with no new commit recompiles nothing.
#   cmake -DSOURCE=dir -DTEMPLATE=version.h.in -DOUT=version.h -DPROJECT_VERSION=1.0.0 -P version_stamp.cmake
set(VK_COMMIT "unknown")
set(VK_COMMIT_DATE "unknown")
find_program(git git)
if(git)
  execute_process(COMMAND ${git} -C ${SOURCE} log -1 --format=%h%n%cs OUTPUT_VARIABLE out RESULT_VARIABLE status
                  ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(status EQUAL 0 AND out MATCHES "^([0-9a-f]+)\n([0-9]+-[0-9]+-[0-9]+)$")
    set(VK_COMMIT "${CMAKE_MATCH_1}")
    set(VK_COMMIT_DATE "${CMAKE_MATCH_2}")
  endif()
endif()
configure_file(${TEMPLATE} ${OUT} @ONLY)
