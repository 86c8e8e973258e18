# Install step of the server's unit and default settings: their paths follow the prefix given at
# install time (cmake --install --prefix, or the packages' /usr), with /etc for the /usr prefix.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(QF_SYSCONFDIR /etc)
else()
  set(QF_SYSCONFDIR "${CMAKE_INSTALL_PREFIX}/etc")
endif()
set(QF_BINDIR "${CMAKE_INSTALL_PREFIX}/bin")
set(QF_DOCDIR "${CMAKE_INSTALL_PREFIX}/share/doc/qingfeng-server")
configure_file("${QF_PACKAGING_DIR}/qingfeng-server.service" "${QF_STAGE_DIR}/qingfeng-server.service" @ONLY)
file(INSTALL "${QF_STAGE_DIR}/qingfeng-server.service" DESTINATION "${CMAKE_INSTALL_PREFIX}/lib/systemd/system")
file(INSTALL "${QF_PACKAGING_DIR}/server.conf" DESTINATION "${QF_SYSCONFDIR}/qingfeng-server")
configure_file("${QF_PACKAGING_DIR}/qingfeng-server.logrotate" "${QF_STAGE_DIR}/logrotate/qingfeng-server" COPYONLY)
file(INSTALL "${QF_STAGE_DIR}/logrotate/qingfeng-server" DESTINATION "${QF_SYSCONFDIR}/logrotate.d")
