# Makes the Debian package of a build tree into OUTPUT with CPACK, from the
# tree's CONFIG, leaving no package of an earlier version beside it.
#   cmake -DCPACK=... -DCONFIG=.../CPackConfig.cmake -DOUTPUT=... -P build_package.cmake
file(GLOB earlier "${OUTPUT}/*.deb")
if(earlier)
  file(REMOVE ${earlier})
endif()
execute_process(COMMAND "${CPACK}" -G DEB --config "${CONFIG}" -B "${OUTPUT}"
                COMMAND_ERROR_IS_FATAL ANY)
