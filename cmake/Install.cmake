# Install rules and the Debian packages.
#
# Two packages from one build, so that a server pulls no display libraries and a desktop has the window,
# and operators type qovabot in both:
#   qovabot          the bot (Qt Core and Qt Sql only), qovac, qovarun, chatsim, qovals, chattest, the
#                    samples with their conversations, the docs, the editor package,
#                    the man pages and the systemd template unit qovabot@.service
#   qovabot-desktop  the window program qovabot-window in libexec/qovabot; qovabot hands over to it when
#                    there is a display. It depends on qovabot.
# Built with QOVA_GUI=OFF, only the first is made.
include(GNUInstallDirs)

set(QOVA_SERVER_COMPONENT server)
set(QOVA_DESKTOP_COMPONENT desktop)
set(QOVA_PROGRAMS qovabot qovac qovarun chatsim qovals chattest)
set(QOVA_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/qovabot)

foreach(program IN LISTS QOVA_PROGRAMS)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${QOVA_SERVER_COMPONENT})
  endif()
endforeach()
if(TARGET qovabot-window)
  install(TARGETS qovabot-window RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/qovabot
          COMPONENT ${QOVA_DESKTOP_COMPONENT})
endif()

# The database module, opened by the programs on their first SQL statement from lib/qovabot beside
# their bin (or two levels up, from libexec/qovabot), so that the installed tree may move as a whole.
install(TARGETS qova_database_module LIBRARY DESTINATION ${QOVA_MODULE_DIR} COMPONENT ${QOVA_SERVER_COMPONENT})

# The samples every bot gets on its first start (qovabot copies what its folder lacks from here).
install(DIRECTORY ${PROJECT_SOURCE_DIR}/Scripts ${PROJECT_SOURCE_DIR}/Skins
        DESTINATION ${CMAKE_INSTALL_DATADIR}/qovabot COMPONENT ${QOVA_SERVER_COMPONENT}
        PATTERN .gitattributes EXCLUDE)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/operating.md
              ${PROJECT_SOURCE_DIR}/docs/scripting.md ${PROJECT_SOURCE_DIR}/docs/writing-scripts.md
        DESTINATION ${QOVA_DOC_DIR} COMPONENT ${QOVA_SERVER_COMPONENT})
# The editor package for script authors (docs/writing-scripts.md says how to set it up); beside the docs,
# not among the samples, which every bot folder receives a copy of.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/editor DESTINATION ${QOVA_DOC_DIR} COMPONENT ${QOVA_SERVER_COMPONENT})

# Man pages from each program's --help.
set(man_summary_qovabot "the scriptable chat bot")
set(man_summary_qovac "check and compile bot scripts")
set(man_summary_qovarun "run bot scripts offline for one event")
set(man_summary_chatsim "play the chat server for a bot")
set(man_summary_qovals "language server for bot scripts")
set(man_summary_chattest "play conversation files against the bot")
set(man_pages "")
foreach(program IN LISTS QOVA_PROGRAMS)
  if(NOT TARGET ${program})
    continue()
  endif()
  set(page ${PROJECT_BINARY_DIR}/man/${program}.1)
  set(others ${QOVA_PROGRAMS})
  list(REMOVE_ITEM others ${program})
  string(REPLACE ";" "\\;" others "${others}")
  add_custom_command(
    OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${program}> -DNAME=${program}
            "-DSUMMARY=${man_summary_${program}}" -DVERSION=${PROJECT_VERSION} "-DSEE_ALSO=${others}"
            -DOUTPUT=${page} -P ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake
    DEPENDS ${program} ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake
    COMMENT "Writing the man page of ${program}"
    VERBATIM)
  list(APPEND man_pages ${page})
endforeach()
# Not in a sanitizer build: the packages come from the plain one.
if(QOVA_SANITIZE)
  add_custom_target(man_pages DEPENDS ${man_pages})
else()
  add_custom_target(man_pages ALL DEPENDS ${man_pages})
endif()

# What dev/run.sh builds: the bot and the tools, none of the tests.
add_custom_target(qova_programs)
foreach(program IN LISTS QOVA_PROGRAMS ITEMS qovabot-window)
  if(TARGET ${program})
    add_dependencies(qova_programs ${program})
  endif()
endforeach()
install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${QOVA_SERVER_COMPONENT})

# The unit names the installed bot, so it is written at install time, when the prefix is known (cpack
# installs with the package's prefix, /usr).
install(CODE "
  set(QOVA_BIN_DIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  set(QOVA_DOC_DIR \"\${CMAKE_INSTALL_PREFIX}/${QOVA_DOC_DIR}\")
  set(QOVA_SAMPLES_DIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/qovabot\")
  configure_file(\"${PROJECT_SOURCE_DIR}/dev/qovabot@.service.in\" \"${PROJECT_BINARY_DIR}/unit/qovabot@.service\" @ONLY)
  file(INSTALL \"${PROJECT_BINARY_DIR}/unit/qovabot@.service\"
       DESTINATION \"\${CMAKE_INSTALL_PREFIX}/lib/systemd/system\")
" COMPONENT ${QOVA_SERVER_COMPONENT})

# Debian packages: cpack -G DEB in the build folder. Dependencies on shared libraries come from
# dpkg-shlibdeps; the Qt SQL driver plug-ins are loaded at run time, so they are named here.
set(CPACK_PACKAGE_NAME qovabot)
set(CPACK_PACKAGE_VENDOR "qova")
set(CPACK_PACKAGE_CONTACT "qova developers <qova@localhost>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB)
# The unit is written with the prefix the install runs with: /usr, not cpack's staging folder, which is
# the DESTDIR.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The debugging information of a RelWithDebInfo build stays in the build folder.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_COMPONENTS_ALL ${QOVA_SERVER_COMPONENT})
set(CPACK_DEBIAN_SERVER_PACKAGE_NAME qovabot)
# procps: /bin/kill, with which the unit reloads a bot.
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "libqt6sql6-sqlite, procps")
set(CPACK_DEBIAN_SERVER_PACKAGE_SUGGESTS "libqt6sql6-psql, qovabot-desktop")
# systemd learns of the unit; an upgrade restarts the running bots, a removal stops them.
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/cmake/debian/postinst ${PROJECT_SOURCE_DIR}/cmake/debian/prerm
    ${PROJECT_SOURCE_DIR}/cmake/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The first line is the package's summary.
set(CPACK_DEBIAN_SERVER_DESCRIPTION "chat bot driven by scripts that its own compiler and executor run
The bot qovabot (headless: Qt Core and Qt Sql only), the tools qovac, qovarun, chatsim, qovals and
chattest, the sample scripts, the documentation, the editor package, the man pages and the systemd template unit qovabot@.service.")
if(TARGET qovabot-window)
  list(APPEND CPACK_COMPONENTS_ALL ${QOVA_DESKTOP_COMPONENT})
  set(CPACK_DEBIAN_DESKTOP_PACKAGE_NAME qovabot-desktop)
  set(CPACK_COMPONENT_DESKTOP_DEPENDS ${QOVA_SERVER_COMPONENT})
  set(CPACK_DEBIAN_DESKTOP_DESCRIPTION "window of the qova chat bot
With this package, the command qovabot opens the bot's window when there is a display.")
endif()
include(CPack)
