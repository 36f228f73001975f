# Writes OUTPUT, a C++ file defining guest_page_template() and logo_png() over the bytes of PAGE
# and LOGO. Run as `cmake -DPAGE=... -DLOGO=... -DOUTPUT=... -P embed.cmake`.
function(jl_byte_array file name out)
  file(READ "${file}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
  set(${out} "constexpr unsigned char ${name}[] = {\n${bytes}};\n" PARENT_SCOPE)
endfunction()

jl_byte_array("${PAGE}" page_bytes page_array)
jl_byte_array("${LOGO}" logo_bytes logo_array)
file(WRITE "${OUTPUT}" "// Generated from the guest page template and logo; do not edit.
#include \"queue_server/page.hpp\"

namespace queue_server {
namespace {
${page_array}${logo_array}}  // namespace

std::string_view guest_page_template() { return {reinterpret_cast<const char*>(page_bytes), sizeof page_bytes}; }
std::string_view logo_png() { return {reinterpret_cast<const char*>(logo_bytes), sizeof logo_bytes}; }

}  // namespace queue_server
")
