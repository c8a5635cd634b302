# Writes the copyright file in Debian's machine-readable format: the project's licence and the notices of
# the console font whose glyphs the programs carry, taken from the font package's own copyright files.
#   cmake -DTEMPLATE=... -DOUTPUT=... -DLICENSE_FILE=... -DFONT_NOTICES="a|b.gz" -DFONT_PACKAGE=...
#         -DVK_CONSOLE_FONT=... -DVK_HOMEPAGE=... -P make_copyright.cmake

# A text as the body of a field: every line indented by one space, an empty line written " .".
function(as_field_body text out)
  string(REPLACE "\r" "" text "${text}")
  string(REPLACE "\t" "        " text "${text}")
  string(REGEX REPLACE " +\n" "\n" text "${text}")
  string(REGEX REPLACE "\n+$" "" text "${text}")
  set(body " ${text}")
  string(REPLACE "\n" "\n " body "${body}")
  while(body MATCHES "\n \n")
    string(REPLACE "\n \n" "\n .\n" body "${body}")
  endwhile()
  set(${out} "${body}" PARENT_SCOPE)
endfunction()

# The project's licence: the MIT text of LICENSE, without its title and copyright lines.
file(READ "${LICENSE_FILE}" license)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" _ "${license}")
set(VK_COPYRIGHT "${CMAKE_MATCH_1}")
string(REGEX REPLACE "^.*\nPermission is" "Permission is" license "${license}")
as_field_body("${license}" VK_LICENSE_TEXT)

# The font's notices, as plain text whether the package ships them compressed or not.
set(notices "")
string(REPLACE "|" ";" FONT_NOTICES "${FONT_NOTICES}")
foreach(path IN LISTS FONT_NOTICES)
  if(path MATCHES "\\.gz$")
    execute_process(COMMAND gzip -dc "${path}" OUTPUT_VARIABLE text RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "cannot read ${path}")
    endif()
  else()
    file(READ "${path}" text)
  endif()
  get_filename_component(name "${path}" NAME)
  string(APPEND notices "---- ${name}\n\n${text}\n")
endforeach()
as_field_body("${notices}" VK_FONT_LICENSE_TEXT)

# The font is VGA16; the copyright of its source font is named in the notices.
get_filename_component(font_file "${VK_CONSOLE_FONT}" NAME)
string(REGEX REPLACE "\\.psf(\\.gz)?$" "" VK_FONT_NAME "${font_file}")
string(REGEX MATCH "== u_vga16\\.bdf[\n ]*Copyright (©)? *([^\n]*)" _ "${notices}")
if(NOT CMAKE_MATCH_2)
  message(FATAL_ERROR "the notices of ${FONT_PACKAGE} no longer name the copyright of the VGA font")
endif()
string(REGEX REPLACE "^([0-9, -]+) by " "\\1 " font_copyright "${CMAKE_MATCH_2}")
string(REGEX REPLACE "[. ]*All Rights Reserved\\.?$" "" VK_FONT_COPYRIGHT "${font_copyright}")
set(VK_FONT_PACKAGE "${FONT_PACKAGE}")
set(VK_FONT_LICENSE_NAME "${FONT_PACKAGE}-notices")

# Without a home page the header has no Source field at all, rather than an empty one.
file(READ "${TEMPLATE}" template)
if(NOT VK_HOMEPAGE)
  string(REGEX REPLACE "\nSource: [^\n]*\n" "\n" template "${template}")
endif()
string(CONFIGURE "${template}" copyright @ONLY)
file(WRITE "${OUTPUT}" "${copyright}")
