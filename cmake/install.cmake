# `cmake --install` for Linux, the layout of the Debian package
# (scripts/package-deb.sh). The viewer makes its own folder the working
# directory and loads assets/logo.png from there, so it lives in a folder of
# its own, lib/velmora/, with its assets beside it; bin/velmora is a link to
# it (the viewer finds its folder through /proc/self/exe, which names the
# link's target, and turns a FILE.wav given relative to the shell's folder
# into a full path before it moves). The two command-line programs need
# nothing beside them and go straight into bin/.
install(TARGETS velmora DESTINATION lib/velmora)
install(FILES ${PROJECT_SOURCE_DIR}/assets/logo.png DESTINATION lib/velmora/assets)
install(TARGETS velmora-pitch velmora-headless DESTINATION bin)
# The man pages as they are; scripts/package-deb.sh compresses them, as
# Debian wants them.
install(FILES ${PROJECT_SOURCE_DIR}/docs/velmora.1 ${PROJECT_SOURCE_DIR}/docs/velmora-pitch.1
              ${PROJECT_SOURCE_DIR}/docs/velmora-headless.1 DESTINATION share/man/man1)
install(CODE "file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
file(CREATE_LINK ../lib/velmora/velmora \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/velmora\" SYMBOLIC)")

# The menu entry, which offers the viewer for WAV files, and its icons
# (made by tools/make_icons.py from the logo's mark).
install(FILES ${PROJECT_SOURCE_DIR}/packaging/velmora.desktop DESTINATION share/applications)
foreach(size 48 128 256)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/icons/velmora-${size}.png
    DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME velmora.png)
endforeach()

# The plugin library for Vamp hosts, with its category and description
# files, in the folder those hosts search on Debian.
install(TARGETS velmora_vamp DESTINATION lib/${CMAKE_LIBRARY_ARCHITECTURE}/vamp)
install(FILES ${PROJECT_SOURCE_DIR}/vamp/velmora.cat ${PROJECT_SOURCE_DIR}/vamp/velmora.n3
        DESTINATION lib/${CMAKE_LIBRARY_ARCHITECTURE}/vamp)
