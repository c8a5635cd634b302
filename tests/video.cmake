# Recording: the frame schedule, the frame formats and the recorder, with stand-ins for ffmpeg.
add_executable(vk_video_tests video_test.cpp ${CMAKE_SOURCE_DIR}/tools/video.cpp)
target_link_libraries(vk_video_tests PRIVATE vk_show GTest::gtest GTest::gtest_main)
gtest_discover_tests(vk_video_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit)
