# The files a desktop install carries besides the two programs, made at build time from the show and from
# the system's own packages, and the rules that install them.
include(GNUInstallDirs)
set(VK_DATA_BUILD ${PROJECT_BINARY_DIR}/data)
# The project has no home on the web yet. Until it has, every field that would name one (the package's
# Homepage, the copyright file's Source, the AppStream homepage and screenshot) is left out: a made-up
# address there is one that validators and software centres try to reach. Given the real one, the fields
# come back, the screenshot at VK_HOMEPAGE/screenshots/beam.png, where it is to be published.
set(VK_HOMEPAGE "" CACHE STRING "The project's home page on the web, once it has one")
# The AppStream id, which names the metainfo file and must stay the same from release to release.
set(VK_APP_ID "org.example.vorkandelita")
set(VK_METAINFO_WEB "")
if(VK_HOMEPAGE)
  set(VK_METAINFO_WEB "  <url type=\"homepage\">${VK_HOMEPAGE}</url>
  <screenshots>
    <screenshot type=\"default\">
      <caption>The saucer has landed on the hill and its beam falls to the ground</caption>
      <image>${VK_HOMEPAGE}/screenshots/beam.png</image>
    </screenshot>
  </screenshots>")
endif()

install(TARGETS vorkandelita vorkandelita-render RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install (the package's) drops what Debian's own strip drops besides the symbols: the
# compilers' names in .comment and the .note section, which nothing reads at run time.
if(CMAKE_OBJCOPY)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      foreach(program vorkandelita vorkandelita-render)
        execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
                                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\"
                        RESULT_VARIABLE stripped)
        if(NOT stripped EQUAL 0)
          message(FATAL_ERROR \"cannot remove .comment from \${program}\")
        endif()
      endforeach()
    endif()")
endif()
# The desktop entry with its Name[lt], Comment[lt] and the rest from the catalogues.
set(VK_DESKTOP ${VK_DATA_BUILD}/vorkandelita.desktop)
add_custom_command(
  OUTPUT ${VK_DESKTOP}
  COMMAND ${VK_MSGFMT} --desktop --template=${PROJECT_SOURCE_DIR}/data/vorkandelita.desktop
          -d ${PROJECT_SOURCE_DIR}/po -o ${VK_DESKTOP}
  DEPENDS ${PROJECT_SOURCE_DIR}/data/vorkandelita.desktop ${VK_PO_FILES}
  COMMENT "Translating the desktop entry" VERBATIM)
install(FILES ${VK_DESKTOP} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(lang ${VK_LANGUAGES})
  install(FILES ${VK_LOCALE_BUILD}/${lang}/LC_MESSAGES/vorkandelita.mo
          DESTINATION ${CMAKE_INSTALL_LOCALEDIR}/${lang}/LC_MESSAGES)
endforeach()

# The demo as a screen saver: XScreenSaver's entry for it, and the program where Debian's XScreenSaver
# looks for its hacks, as a link to the one in the path.
# Its description in every language of the catalogues (po/its/ says which words are to translate).
set(VK_SAVER_ENTRY ${VK_DATA_BUILD}/xscreensaver-config/vorkandelita.xml)
add_custom_command(
  OUTPUT ${VK_SAVER_ENTRY}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VK_DATA_BUILD}/xscreensaver-config
  COMMAND ${CMAKE_COMMAND} -E env GETTEXTDATADIRS=${PROJECT_SOURCE_DIR}/po
          ${VK_MSGFMT} --xml --template=${PROJECT_SOURCE_DIR}/data/vorkandelita.xml -d ${PROJECT_SOURCE_DIR}/po
          -o ${VK_SAVER_ENTRY}.translated
  COMMAND ${CMAKE_COMMAND} -DIN=${VK_SAVER_ENTRY}.translated -DOUT=${VK_SAVER_ENTRY}
          -P ${PROJECT_SOURCE_DIR}/po/one_description.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/data/vorkandelita.xml ${PROJECT_SOURCE_DIR}/po/one_description.cmake
          ${PROJECT_SOURCE_DIR}/po/its/xscreensaver.its ${PROJECT_SOURCE_DIR}/po/its/xscreensaver.loc ${VK_PO_FILES}
  COMMENT "Translating XScreenSaver's entry" VERBATIM)
install(FILES ${VK_SAVER_ENTRY} DESTINATION ${CMAKE_INSTALL_DATADIR}/xscreensaver/config)
file(MAKE_DIRECTORY ${VK_DATA_BUILD}/xscreensaver)
file(RELATIVE_PATH VK_HACK_TO_PROGRAM /${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver /${CMAKE_INSTALL_BINDIR}/vorkandelita)
file(CREATE_LINK ${VK_HACK_TO_PROGRAM} ${VK_DATA_BUILD}/xscreensaver/vorkandelita SYMBOLIC)
install(FILES ${VK_DATA_BUILD}/xscreensaver/vorkandelita DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver)

# ---- Icons: the landed saucer at whole-factor scales, by a small program of its own (tools/make_icons).
set(VK_ICONS)
foreach(size 16 32 48 64 128 192 256 512)
  list(APPEND VK_ICONS ${VK_DATA_BUILD}/icons/hicolor/${size}x${size}/apps/vorkandelita.png)
endforeach()
add_custom_command(
  OUTPUT ${VK_ICONS}
  COMMAND make_icons ${VK_DATA_BUILD}/icons
  DEPENDS make_icons
  COMMENT "Drawing the icons from the landed saucer" VERBATIM)
install(DIRECTORY ${VK_DATA_BUILD}/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

# ---- AppStream: the metainfo, and the screenshot it names once the project has a home page, to be
# published there.
set(VK_METAINFO ${VK_DATA_BUILD}/${VK_APP_ID}.metainfo.xml)
# Its name, summary and description in every language of the catalogues (xml:lang), by gettext's own
# rules for AppStream.
configure_file(data/vorkandelita.metainfo.xml.in ${VK_DATA_BUILD}/english/${VK_APP_ID}.metainfo.xml @ONLY)
add_custom_command(
  OUTPUT ${VK_METAINFO}
  COMMAND ${VK_MSGFMT} --xml --template=${VK_DATA_BUILD}/english/${VK_APP_ID}.metainfo.xml -d ${PROJECT_SOURCE_DIR}/po
          -o ${VK_METAINFO}
  DEPENDS ${VK_DATA_BUILD}/english/${VK_APP_ID}.metainfo.xml ${VK_PO_FILES}
  COMMENT "Translating the AppStream metainfo" VERBATIM)
install(FILES ${VK_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
set(VK_SCREENSHOT ${VK_DATA_BUILD}/screenshots/beam.png)
add_custom_command(
  OUTPUT ${VK_SCREENSHOT}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VK_DATA_BUILD}/screenshots
  COMMAND ${CMAKE_COMMAND} -DRENDERER=$<TARGET_FILE:vorkandelita-render> "-DKEYS=70:x 90:Esc" -DTIME=97
          -DOUTPUT=${VK_SCREENSHOT} -P ${PROJECT_SOURCE_DIR}/cmake/snapshot.cmake
  DEPENDS vorkandelita-render ${PROJECT_SOURCE_DIR}/cmake/snapshot.cmake
  COMMENT "Taking the screenshot of the beam" VERBATIM)

# ---- Manual pages, compressed as Debian ships them.
find_program(VK_GZIP gzip REQUIRED)
set(VK_MANUALS)
# The cartoon's page takes its KEYS section from the program's table of keys.
configure_file(data/vorkandelita.6.in ${VK_DATA_BUILD}/vorkandelita.6.configured @ONLY)
add_custom_command(
  OUTPUT ${VK_DATA_BUILD}/vorkandelita.6
  COMMAND key_words page ${VK_DATA_BUILD}/vorkandelita.6.configured ${VK_DATA_BUILD}/vorkandelita.6
  DEPENDS key_words ${VK_DATA_BUILD}/vorkandelita.6.configured
  COMMENT "Writing the keys into vorkandelita(6)" VERBATIM)
configure_file(data/vorkandelita-render.1.in ${VK_DATA_BUILD}/vorkandelita-render.1 @ONLY)
foreach(page vorkandelita.6 vorkandelita-render.1)
  string(REGEX MATCH "[0-9]$" section ${page})
  add_custom_command(
    OUTPUT ${VK_DATA_BUILD}/${page}.gz
    COMMAND ${CMAKE_COMMAND} -DINPUT=${VK_DATA_BUILD}/${page} -DOUTPUT=${VK_DATA_BUILD}/${page}.gz
            -P ${PROJECT_SOURCE_DIR}/cmake/gzip_file.cmake
    DEPENDS ${VK_DATA_BUILD}/${page} ${PROJECT_SOURCE_DIR}/cmake/gzip_file.cmake VERBATIM)
  list(APPEND VK_MANUALS ${VK_DATA_BUILD}/${page}.gz)
  install(FILES ${VK_DATA_BUILD}/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()

# The same pages in the catalogues' languages: po4a translates their sources by po/man/LANG.po, then the
# version and the KEYS section (in that language, from the program's own catalogue) go in as above.
find_program(VK_PO4A po4a REQUIRED)
set(VK_MAN_SOURCES data/vorkandelita.6.in data/vorkandelita-render.1.in)
set(VK_MAN_TRANSLATED)
set(VK_MAN_PO)
foreach(lang ${VK_LANGUAGES})
  list(APPEND VK_MAN_TRANSLATED ${VK_DATA_BUILD}/man/${lang}/vorkandelita.6.in
       ${VK_DATA_BUILD}/man/${lang}/vorkandelita-render.1.in)
  list(APPEND VK_MAN_PO ${PROJECT_SOURCE_DIR}/po/man/${lang}.po)
endforeach()
add_custom_command(
  OUTPUT ${VK_MAN_TRANSLATED}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VK_DATA_BUILD}/man
  COMMAND ${VK_PO4A} --no-update --force --srcdir ${PROJECT_SOURCE_DIR} --destdir ${VK_DATA_BUILD}/man
          ${PROJECT_SOURCE_DIR}/po/man/po4a.cfg
  DEPENDS ${PROJECT_SOURCE_DIR}/po/man/po4a.cfg ${VK_MAN_SOURCES} ${VK_MAN_PO}
  COMMENT "Translating the manual pages" VERBATIM)
foreach(lang ${VK_LANGUAGES})
  set(man ${VK_DATA_BUILD}/man/${lang})
  foreach(page vorkandelita.6 vorkandelita-render.1)
    add_custom_command(
      OUTPUT ${man}/${page}.configured
      COMMAND ${CMAKE_COMMAND} -DINPUT=${man}/${page}.in -DOUTPUT=${man}/${page}.configured
              -DPROJECT_VERSION=${PROJECT_VERSION} -P ${PROJECT_SOURCE_DIR}/po/man/configure.cmake
      DEPENDS ${man}/${page}.in ${PROJECT_SOURCE_DIR}/po/man/configure.cmake VERBATIM)
  endforeach()
  add_custom_command(
    OUTPUT ${man}/vorkandelita.6
    COMMAND ${CMAKE_COMMAND} -E env LANGUAGE=${lang} LC_ALL=C.UTF-8
            $<TARGET_FILE:key_words> page ${man}/vorkandelita.6.configured ${man}/vorkandelita.6
    DEPENDS key_words ${man}/vorkandelita.6.configured ${VK_LOCALE_BUILD}/${lang}/LC_MESSAGES/vorkandelita.mo
    COMMENT "Writing the keys into vorkandelita(6) in ${lang}" VERBATIM)
  add_custom_command(
    OUTPUT ${man}/vorkandelita-render.1
    COMMAND ${CMAKE_COMMAND} -E copy ${man}/vorkandelita-render.1.configured ${man}/vorkandelita-render.1
    DEPENDS ${man}/vorkandelita-render.1.configured VERBATIM)
  foreach(page vorkandelita.6 vorkandelita-render.1)
    string(REGEX MATCH "[0-9]$" section ${page})
    add_custom_command(
      OUTPUT ${man}/${page}.gz
      COMMAND ${CMAKE_COMMAND} -DINPUT=${man}/${page} -DOUTPUT=${man}/${page}.gz
              -P ${PROJECT_SOURCE_DIR}/cmake/gzip_file.cmake
      DEPENDS ${man}/${page} ${PROJECT_SOURCE_DIR}/cmake/gzip_file.cmake VERBATIM)
    list(APPEND VK_MANUALS ${man}/${page}.gz)
    install(FILES ${man}/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/${lang}/man${section})
  endforeach()
endforeach()

# ---- The copyright file: our licence and the notices of the font whose glyphs the programs carry.
execute_process(COMMAND dpkg-query -S ${VK_CONSOLE_FONT} OUTPUT_VARIABLE font_owner ERROR_QUIET)
string(REGEX MATCH "^[^:]+" VK_FONT_PACKAGE "${font_owner}")
if(NOT VK_FONT_PACKAGE)
  set(VK_FONT_PACKAGE console-setup-linux)
endif()
file(GLOB VK_FONT_NOTICES /usr/share/doc/${VK_FONT_PACKAGE}/copyright /usr/share/doc/${VK_FONT_PACKAGE}/copyright.fonts*)
if(NOT VK_FONT_NOTICES)
  message(FATAL_ERROR "the console font's package ${VK_FONT_PACKAGE} ships no copyright files in /usr/share/doc")
endif()
list(JOIN VK_FONT_NOTICES "|" font_notices)
set(VK_COPYRIGHT ${VK_DATA_BUILD}/copyright)
add_custom_command(
  OUTPUT ${VK_COPYRIGHT}
  COMMAND ${CMAKE_COMMAND} -DTEMPLATE=${PROJECT_SOURCE_DIR}/data/copyright.in -DOUTPUT=${VK_COPYRIGHT}
          -DLICENSE_FILE=${PROJECT_SOURCE_DIR}/LICENSE "-DFONT_NOTICES=${font_notices}"
          -DFONT_PACKAGE=${VK_FONT_PACKAGE} -DVK_CONSOLE_FONT=${VK_CONSOLE_FONT} -DVK_HOMEPAGE=${VK_HOMEPAGE}
          -P ${PROJECT_SOURCE_DIR}/cmake/make_copyright.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/data/copyright.in ${PROJECT_SOURCE_DIR}/LICENSE ${VK_FONT_NOTICES}
          ${PROJECT_SOURCE_DIR}/cmake/make_copyright.cmake
  COMMENT "Writing the copyright file with the console font's notices" VERBATIM)
install(FILES ${VK_COPYRIGHT} DESTINATION ${CMAKE_INSTALL_DOCDIR})

# ---- The changelog, and what lintian is told to accept (each with its reason in the file).
configure_file(data/changelog.in ${VK_DATA_BUILD}/changelog @ONLY)
add_custom_command(
  OUTPUT ${VK_DATA_BUILD}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -DINPUT=${VK_DATA_BUILD}/changelog -DOUTPUT=${VK_DATA_BUILD}/changelog.gz
          -P ${PROJECT_SOURCE_DIR}/cmake/gzip_file.cmake
  DEPENDS ${VK_DATA_BUILD}/changelog ${PROJECT_SOURCE_DIR}/cmake/gzip_file.cmake VERBATIM)
install(FILES ${VK_DATA_BUILD}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES data/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME vorkandelita)

add_custom_target(vk_desktop_files ALL DEPENDS ${VK_DESKTOP} ${VK_SAVER_ENTRY} ${VK_METAINFO} ${VK_ICONS} ${VK_SCREENSHOT} ${VK_MANUALS} ${VK_COPYRIGHT}
                  ${VK_DATA_BUILD}/changelog.gz)
