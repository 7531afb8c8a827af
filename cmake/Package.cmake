# `cpack -G DEB` in the build folder makes a Debian package from the install rules.
if(QUILLSTACK_CORE_ONLY)
  return()
endif()

set(QUILLSTACK_PACKAGE_CONTACT "Quillstack developers <packaging@quillstack.invalid>"
  CACHE STRING "Maintainer named in the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillstack)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${QUILLSTACK_PACKAGE_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "clipboard history for the Linux desktop")
set(CPACK_PACKAGE_DESCRIPTION
  "Quillstack keeps a private history of everything you copy - text, rich text, links, files,
images and colours - in a SQLite database of your own, and lets you find, pin and paste it
back. Copies that password managers mark as secret and copies from ignored applications are
never recorded. quillstack-cli reads and edits the same history from a terminal.")
# Installed into /usr whatever the build's own prefix; through DESTDIR, so that the install rules
# see /usr as the prefix (the zsh completion's folder depends on it).
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link come from the binaries themselves (dpkg-shlibdeps). Added by hand:
# what is loaded at run time, never linked: Qt's X11 and Wayland platform plugins and the text
# recognition languages; Qt's own Ukrainian words are recommended.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-wayland, tesseract-ocr-eng, tesseract-ocr-ukr")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)

include(CPack)
