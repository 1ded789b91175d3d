# Installation and the Debian package: the programs, the bundled descriptors, a desktop entry
# with its icon, the man page made from --help, and the udev rules for USB serial adapters.
include(GNUInstallDirs)

install(TARGETS korvane korvane-modemsim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/share/update
        DESTINATION ${CMAKE_INSTALL_DATADIR}/korvane)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/korvane.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/korvane.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/60-korvane.rules
        DESTINATION lib/udev/rules.d)

# The man page is written from the program's own --help, so the two never disagree.
find_program(HELP2MAN help2man)
if(HELP2MAN)
    add_custom_command(
        OUTPUT ${CMAKE_BINARY_DIR}/korvane.1
        COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
                ${HELP2MAN} --no-info --no-discard-stderr
                --name=configure\ serial\ radio\ modems
                --section=1 --output=${CMAKE_BINARY_DIR}/korvane.1 $<TARGET_FILE:korvane>
        DEPENDS korvane
        COMMENT "Writing the korvane(1) man page from --help")
    add_custom_target(korvane_man ALL DEPENDS ${CMAKE_BINARY_DIR}/korvane.1)
    install(FILES ${CMAKE_BINARY_DIR}/korvane.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvane)
set(CPACK_PACKAGE_VENDOR "Korvane")
set(CPACK_PACKAGE_CONTACT "Korvane developers <korvane@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Configure, program and test serial radio modems")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
include(CPack)
