# The program's words in other languages: one catalogue per language (po/LANG.po) for the programs, the
# desktop entry, the AppStream text and the page, and one for the manual pages (po/man/LANG.po, by po4a).
# The programs find theirs in locale/ beside them in the build tree, and in share/locale when installed.
find_program(VK_MSGFMT msgfmt REQUIRED)
find_program(VK_MSGMERGE msgmerge REQUIRED)
file(STRINGS ${PROJECT_SOURCE_DIR}/po/LINGUAS VK_LANGUAGES REGEX "^[^#]")
set(VK_PO_FILES ${PROJECT_SOURCE_DIR}/po/LINGUAS)
foreach(lang ${VK_LANGUAGES})
  list(APPEND VK_PO_FILES ${PROJECT_SOURCE_DIR}/po/${lang}.po)
endforeach()
set(VK_LOCALE_BUILD ${PROJECT_BINARY_DIR}/locale)
set(VK_CATALOGUES)
foreach(lang ${VK_LANGUAGES})
  set(mo ${VK_LOCALE_BUILD}/${lang}/LC_MESSAGES/vorkandelita.mo)
  add_custom_command(
    OUTPUT ${mo}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VK_LOCALE_BUILD}/${lang}/LC_MESSAGES
    COMMAND ${VK_MSGFMT} --check -o ${mo} ${PROJECT_SOURCE_DIR}/po/${lang}.po
    DEPENDS ${PROJECT_SOURCE_DIR}/po/${lang}.po
    COMMENT "Compiling the ${lang} catalogue" VERBATIM)
  list(APPEND VK_CATALOGUES ${mo})
endforeach()
add_custom_target(vk_catalogues ALL DEPENDS ${VK_CATALOGUES})

# After a change of words: cmake --build build -t update-po extracts them again into po/vorkandelita.pot
# and merges that into every catalogue, where the new and changed ones wait for their translation.
set(VK_POT ${PROJECT_SOURCE_DIR}/po/vorkandelita.pot)
set(VK_MERGES)
foreach(lang ${VK_LANGUAGES})
  list(APPEND VK_MERGES COMMAND ${VK_MSGMERGE} --quiet --update --backup=none --no-fuzzy-matching
       ${PROJECT_SOURCE_DIR}/po/${lang}.po ${VK_POT})
endforeach()
find_program(VK_PO4A_UPDATEPO po4a-updatepo)
add_custom_target(update-po
  COMMAND sh ${PROJECT_SOURCE_DIR}/po/extract ${PROJECT_SOURCE_DIR} ${VK_POT}
  ${VK_MERGES}
  COMMAND sh ${PROJECT_SOURCE_DIR}/po/man/update ${PROJECT_SOURCE_DIR}
  COMMENT "Extracting the program's words and merging them into the catalogues" VERBATIM)
