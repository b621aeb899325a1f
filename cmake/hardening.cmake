# The hardening Debian builds its packages with, in every build but the
# sanitizer and fuzzing ones, so that the package has it however it is built
# (`cmake --preset default`, as the README builds it). On Debian 12 these are
# the flags `DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags` gives:
# stack protector, format checks, _FORTIFY_SOURCE=2 (which needs an optimised
# build) and a read-only relocation table bound at start (-z relro -z now).
# Position-independent programs are Debian's compiler's own default, as
# dpkg-buildflags counts them ("hardening builtins: pie"). On Windows, what
# mingw-w64 offers for the same: address space layout randomisation with high
# entropy and data execution prevention.
# WebAssembly has neither a native stack to smash nor relocations to bind.
if(CIKU_SANITIZE OR CIKU_FUZZ OR EMSCRIPTEN)
    return()
endif()
if(WIN32)
    add_link_options(-Wl,--dynamicbase -Wl,--high-entropy-va -Wl,--nxcompat)
elseif(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
    add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
    add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()
