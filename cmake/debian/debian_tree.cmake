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

file(MAKE_DIRECTORY "${doc}")
file(COPY "${CPACK_KORVANE_DEBIAN_DIR}/copyright" DESTINATION "${doc}")

# The version has no Debian revision, so the package is a native one and its
# changelog is changelog.gz. Its date follows SOURCE_DATE_EPOCH when set.
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file("${CPACK_KORVANE_DEBIAN_DIR}/changelog.in" "${doc}/changelog" @ONLY)
execute_process(COMMAND gzip -9n "${doc}/changelog" COMMAND_ERROR_IS_FATAL ANY)
