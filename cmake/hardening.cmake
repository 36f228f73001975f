# The usual Debian hardening of compiled code, for every build but the sanitizer and fuzzing ones
# (which bring their own instrumentation): fortified libc calls (they need optimisation, so not
# in Debug builds), stack protector and stack clash protection, control-flow protection on
# x86-64, position-independent executables, and a read-only relocation table bound at start.
# scripts/check-package checks the result on the packaged program.
option(JL_HARDEN "Build with the usual hardening flags" ON)
if(NOT JL_HARDEN OR JL_SANITIZE OR JL_FUZZ)
  return()
endif()

add_compile_options(
  "$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>"
  -fstack-protector-strong
  -fstack-clash-protection
)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  add_compile_options(-fcf-protection)
endif()

include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
add_link_options(LINKER:-z,relro LINKER:-z,now)
