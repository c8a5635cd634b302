# Puts the version into a translated manual page, as configure_file does for the English one:
#   cmake -DINPUT=IN -DOUTPUT=OUT -DPROJECT_VERSION=V -P po/man/configure.cmake
file(READ ${INPUT} text)
string(CONFIGURE "${text}" text @ONLY)
file(WRITE ${OUTPUT}.part "${text}")
file(RENAME ${OUTPUT}.part ${OUTPUT})
