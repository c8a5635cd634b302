# Writes the page (INPUT to OUTPUT) with its link preview tags that need the site's absolute address
# (SITE_URL, such as https://example.org/cartoon/) in place of the "site-address tags" comment; without
# an address, those tags are left out and a link shows as a summary without its picture. The page's
# languages (LANGUAGES) go in place of @VK_LANGUAGES@.
file(READ ${INPUT} text)
set(marker "<!-- site-address tags -->\n")
string(FIND "${text}" "${marker}" at)
if(at LESS 0)
  message(FATAL_ERROR "${INPUT} has no line ${marker}")
endif()
if(SITE_URL)
  if(NOT SITE_URL MATCHES "^https?://[^\"<>& ]+$")
    message(FATAL_ERROR "VK_SITE_URL must be an http or https address without quotes, spaces or <>&: ${SITE_URL}")
  endif()
  if(NOT SITE_URL MATCHES "/$")
    string(APPEND SITE_URL "/")
  endif()
  set(tags "<meta property=\"og:url\" content=\"${SITE_URL}\">
<meta property=\"og:image\" content=\"${SITE_URL}preview.png\">
<meta property=\"og:image:width\" content=\"640\">
<meta property=\"og:image:height\" content=\"480\">
<meta property=\"og:image:alt\" content=\"The cartoon's title: glowing grey monsters over a night sky, the title and a warning line.\">
<meta name=\"twitter:card\" content=\"summary_large_image\">
<meta name=\"twitter:image\" content=\"${SITE_URL}preview.png\">
")
else()
  set(tags "<meta name=\"twitter:card\" content=\"summary\">\n")
endif()
string(REPLACE "${marker}" "${tags}" text "${text}")
# The languages the page speaks (LANGUAGES, English first), which it offers before it loads any words.
string(REPLACE ";" " " languages "${LANGUAGES}")
string(REPLACE "@VK_LANGUAGES@" "${languages}" text "${text}")
file(WRITE ${OUTPUT}.new "${text}")
file(RENAME ${OUTPUT}.new ${OUTPUT})
