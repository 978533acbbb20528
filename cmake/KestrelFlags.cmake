# One place for warnings and Qt defines; every target of the project links kestrel_flags.
add_library(kestrel_flags INTERFACE)
target_compile_options(kestrel_flags INTERFACE
    -Wall -Wextra -Wpedantic -Wold-style-cast -Wno-unused-parameter)
target_compile_definitions(kestrel_flags INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_TO_ASCII
    QT_NO_URL_CAST_FROM_STRING
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_DISABLE_DEPRECATED_UP_TO=0x060000)
if(KESTREL_SANITIZE)
    target_compile_options(kestrel_flags INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer)
    target_link_options(kestrel_flags INTERFACE -fsanitize=address,undefined)
endif()
