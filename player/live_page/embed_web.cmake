# Writes the live page's web files into a C++ source as byte arrays, with a table of their paths
# (player/live_page/web_assets.hpp). Run as: cmake -DWEB_DIR=... -DOUT=... -P embed_web.cmake
file(GLOB_RECURSE files RELATIVE ${WEB_DIR} ${WEB_DIR}/*.html ${WEB_DIR}/*.css ${WEB_DIR}/*.js)
list(SORT files)
set(arrays "")
set(table "")
set(n 0)
foreach(f ${files})
  file(READ ${WEB_DIR}/${f} hex HEX)
  string(LENGTH "${hex}" len)
  math(EXPR size "${len} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
  string(APPEND arrays "constexpr unsigned char file${n}[] = {\n${bytes}0};\n")
  string(APPEND table "    {\"${f}\", {reinterpret_cast<const char*>(file${n}), ${size}}},\n")
  math(EXPR n "${n} + 1")
endforeach()
set(text "// Written by player/live_page/embed_web.cmake from player/live_page/web/: do not edit.
#include \"player/live_page/web_assets.hpp\"

namespace swkit::live_page {
namespace {
${arrays}}  // namespace

std::span<const WebFile> embeddedWebFiles() {
  static const WebFile files[] = {
${table}  };
  return files;
}

}  // namespace swkit::live_page
")
# Only a changed text is written, so an unchanged page rebuilds nothing.
if(EXISTS ${OUT})
  file(READ ${OUT} old)
endif()
if(NOT "${old}" STREQUAL "${text}")
  file(WRITE ${OUT} "${text}")
endif()
