# Recording: the frame schedule, the frame formats and the recorder, with stand-ins for ffmpeg; and the
# renderer's other pieces: whole files, snapshot names, the command line, scaled frames.
add_executable(vk_video_tests video_test.cpp tools_test.cpp)
target_link_libraries(vk_video_tests PRIVATE vk_tools PNG::PNG GTest::gtest GTest::gtest_main)
gtest_discover_tests(vk_video_tests DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES LABELS unit ${VK_ONE_CORE})
