# The Debian package, through CPack: `cpack --preset deb` in a configured and built tree writes
# vorkandelita_<version>_<arch>.deb with what the install rules put in place.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vorkandelita)
set(CPACK_PACKAGE_VENDOR "The Vorkandelita developers")
set(CPACK_PACKAGE_CONTACT "The Vorkandelita developers <vorkandelita@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "short animated cartoon with a flying saucer")
# Debian shows the description as it is written: lines of at most 80 characters.
set(CPACK_PACKAGE_DESCRIPTION [[
The second part of Vorkandelita: a short cartoon drawn live on an emulated
640 x 480, 16-colour screen, in a window or full screen. A title full of
glowing monsters, a flying saucer that sweeps over a starry landscape on a
course of its own until the viewer sends it to land, its landing and beam of
light, twenty small figures walking away, and the stars drifting off the sky.
The texts on the screen are in Lithuanian. Keys of the viewer's own pause the
show, save the picture on show, start again and switch to full screen.

The package also holds vorkandelita-render, which plays the show without a
window on a virtual clock and writes its pictures as PNG files, or records it
as a video through ffmpeg.]])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Debian's own file name: name_version_architecture.deb.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
if(VK_HOMEPAGE)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${VK_HOMEPAGE}")
endif()
# The libraries the programs link, as dpkg-shlibdeps finds their runtime packages. ffmpeg serves one
# option of the renderer (--video) and would bring some two hundred packages with it (mesa, llvm,
# python3), so it is suggested, as Debian's policy has it for what enhances a package's use.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS ffmpeg)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The build keeps its debug information; the package does not.
set(CPACK_STRIP_FILES ON)
include(CPack)
