# What `cmake --install` puts beside the programs: the activation file of
# the bus service, the manual pages and the shell completion. Everything
# here follows the prefix given at install time, not the one configured.

# The activation file names the server under the install prefix. It is
# written when installing, from the prefix of that install.
if(IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}")
  set(serverExec "${CMAKE_INSTALL_BINDIR}/korvane-server")
else()
  set(serverExec "\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/korvane-server")
endif()
# Several installs may run at once from one build tree (the install tests
# do), so each writes its own copy, keyed by its prefix, and installs it in
# the same step: a shared intermediate file would be rewritten under another
# install's feet.
if(IS_ABSOLUTE "${CMAKE_INSTALL_DATADIR}")
  set(serviceDir "${CMAKE_INSTALL_DATADIR}/dbus-1/services")
else()
  set(serviceDir "\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/dbus-1/services")
endif()
install(CODE "
  set(KORVANE_SERVER_EXEC \"${serverExec}\")
  string(MD5 korvaneInstallKey \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  set(korvaneServiceFile
      \"${PROJECT_BINARY_DIR}/install-time/\${korvaneInstallKey}/Korvane.QuoteServer.service\")
  configure_file(\"${PROJECT_SOURCE_DIR}/bus/Korvane.QuoteServer.service.in\"
                 \"\${korvaneServiceFile}\" @ONLY)
  file(INSTALL DESTINATION \"${serviceDir}\" TYPE FILE FILES \"\${korvaneServiceFile}\")
")

# Manual pages: korvane(1) is made from its --help by help2man, so that the
# two never disagree; the pages of korvane-server and korvane-demo-site,
# whose help is not laid out for it, are written by hand.
find_program(HELP2MAN help2man)
set(manDir ${PROJECT_BINARY_DIR}/man)
set(manPages ${PROJECT_SOURCE_DIR}/doc/man/korvane-server.1
             ${PROJECT_SOURCE_DIR}/doc/man/korvane-demo-site.1)
if(HELP2MAN)
  # help2man runs the programs; a sanitizer build must not add its leak
  # report to what they print.
  set(runHelp2man ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 LC_ALL=C.UTF-8
      ${HELP2MAN} --no-info)
  add_custom_command(
    OUTPUT ${manDir}/korvane.1
    COMMAND ${CMAKE_COMMAND} -E make_directory ${manDir}
    COMMAND ${runHelp2man} --name "fetch current stock quotes from a quote site"
            --include ${PROJECT_SOURCE_DIR}/doc/man/korvane.h2m
            --output ${manDir}/korvane.1 $<TARGET_FILE:korvane-cmd>
    DEPENDS korvane-cmd ${PROJECT_SOURCE_DIR}/doc/man/korvane.h2m
    COMMENT "Writing the manual page korvane(1)")
  add_custom_target(korvane-man ALL DEPENDS ${manDir}/korvane.1)
  list(APPEND manPages ${manDir}/korvane.1)
else()
  # Only installing and packaging use the page; the demo's build does without.
  message(STATUS "help2man not found: korvane(1) is not made "
                 "(scripts/install-deps.sh package installs it)")
endif()
install(FILES ${manPages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES ${PROJECT_SOURCE_DIR}/cli/completion/korvane.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME korvane)
