# XScreenSaver shows one description of a hack and has no language of its own, so its entry carries
# every language's description in the one element, English first, each its own paragraph:
#   cmake -DIN=translated.xml -DOUT=entry.xml -P po/one_description.cmake
# IN is what `msgfmt --xml` writes: the English element and one more per language, with xml:lang.
file(READ ${IN} entry)
string(REGEX MATCHALL "<_description xml:lang=\"[^\"]+\">[^<]*</_description>" translated "${entry}")
if(NOT translated)
  message(FATAL_ERROR "${IN} holds no translated description")
endif()
set(paragraphs)
foreach(element IN LISTS translated)
  string(REGEX REPLACE "^<_description xml:lang=\"[^\"]+\">([^<]*)</_description>$" "\\1" text "${element}")
  string(APPEND paragraphs "\n\n${text}")
  string(REPLACE "\n  ${element}" "" entry "${entry}")
endforeach()
string(REGEX MATCHALL "<_description>" english "${entry}")
list(LENGTH english count)
if(NOT count EQUAL 1 OR entry MATCHES "xml:lang")
  message(FATAL_ERROR "${IN}: expected one English description and its translations")
endif()
string(REPLACE "\n  </_description>" "${paragraphs}\n  </_description>" entry "${entry}")
file(WRITE ${OUT}.new "${entry}")
file(RENAME ${OUT}.new ${OUT})
