# `cpack -G DEB` in the build folder makes quorvane_VERSION_ARCH.deb from the install rules.
set(CPACK_PACKAGE_NAME quorvane)
set(CPACK_PACKAGE_VENDOR "The Quorvane developers")
set(CPACK_PACKAGE_CONTACT "${QUORVANE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "count the phrases of two, three and four words in a text")
set(CPACK_PACKAGE_DESCRIPTION
    "Quorvane counts how often every phrase of two, three and four consecutive
words occurs in a text, and lists the phrases of one length with their
counts, alphabetically or by descending count, by default only those met
more than once. Text is typed or pasted into its window, or loaded from
UTF-8, UTF-16 or Windows-1252 files; the characters that separate words can
be chosen, and a phrase in the list can be found in the text.")
if(QUORVANE_HOMEPAGE)
  set(CPACK_PACKAGE_HOMEPAGE_URL "${QUORVANE_HOMEPAGE}")
endif()
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window's font; the VNC platform plugin for machines without a display.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xvfb")

include(CPack)
