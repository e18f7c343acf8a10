# Run by CPack on the staged tree before it becomes the Debian package:
# what Debian asks of a package beyond what `cmake --install` lays out.
set(root "${CPACK_TEMPORARY_DIRECTORY}")
set(doc "${root}/usr/share/doc/${CPACK_PACKAGE_NAME}")

# Manual pages are compressed, without a name or time stamp in the archive
# so that the same page gives the same package.
file(GLOB_RECURSE pages "${root}/usr/share/man/*")
foreach(page IN LISTS pages)
  if(NOT page MATCHES "\\.gz$")
    execute_process(COMMAND gzip -9n "${page}" COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()

# CPack strips the binaries of their symbols; the compiler's notes in
# .comment go as well, as dh_strip would take them.
file(GLOB_RECURSE files "${root}/*")
foreach(file IN LISTS files)
  file(READ "${file}" magic LIMIT 4 HEX)
  if(magic STREQUAL "7f454c46")
    execute_process(COMMAND objcopy --remove-section=.comment "${file}" COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()

file(MAKE_DIRECTORY "${doc}")
file(COPY "${CPACK_KORVANE_DEBIAN_DIR}/copyright" DESTINATION "${doc}")

# The version has no Debian revision, so the package is a native one and its
# changelog is changelog.gz. Its date follows SOURCE_DATE_EPOCH when set.
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file("${CPACK_KORVANE_DEBIAN_DIR}/changelog.in" "${doc}/changelog" @ONLY)
execute_process(COMMAND gzip -9n "${doc}/changelog" COMMAND_ERROR_IS_FATAL ANY)
