# Writes the bytes of INPUT into the header OUTPUT as the array SYMBOL, ended
# by a zero byte, so that a text file can be compiled into the program as it
# stands. Run with cmake -DINPUT=... -DOUTPUT=... -DSYMBOL=... -P embed_text.cmake
file(READ "${INPUT}" content HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${content}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n    "
       bytes "${bytes}")
get_filename_component(name "${INPUT}" NAME)
file(WRITE "${OUTPUT}" "// Generated at build time from ${name}: edit that file instead.
#pragma once

namespace korvane {

inline constexpr unsigned char ${SYMBOL}[] = {
    ${bytes}0x00};

}  // namespace korvane
")
