# The page's figures in their short mode, with the web build's tests (label bench): it must run to its
# end and print its last line; its figures mean nothing here.
add_test(NAME bench.web_figures
         COMMAND ${CMAKE_COMMAND} -E env SHORT=1 PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 ${VK_NODE}
                 ${PROJECT_SOURCE_DIR}/bench/web-figures ${PROJECT_BINARY_DIR})
set_tests_properties(bench.web_figures PROPERTIES LABELS bench TIMEOUT 300 FIXTURES_REQUIRED vk_playwright
                     PASS_REGULAR_EXPRESSION "marquee, ours / floor page: median [0-9.]+ of 1 round")
