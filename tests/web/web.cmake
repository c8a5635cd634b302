# The web host's key table, checked natively: it has neither Emscripten nor the browser in it. The
# page's tests beside it are run by the web build (web/web.cmake).
add_executable(vk_web_key_tests web/web_key_mapping_test.cpp)
target_link_libraries(vk_web_key_tests PRIVATE vk_web GTest::gtest GTest::gtest_main)
gtest_discover_tests(vk_web_key_tests DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES LABELS unit ${VK_ONE_CORE})
