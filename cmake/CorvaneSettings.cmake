# One interface target carries the language level, the warnings (errors in our
# code) and the Qt defines; every target of ours links it.
add_library(corvane_settings INTERFACE)
target_compile_features(corvane_settings INTERFACE cxx_std_20)
set(CMAKE_CXX_EXTENSIONS OFF)
target_compile_options(corvane_settings INTERFACE
    -Wall -Wextra -pedantic-errors -Werror
    -Wold-style-cast -Woverloaded-virtual -Wnon-virtual-dtor
    -Wcast-qual
    # Flags only GCC knows; Clang would refuse them as unknown.
    $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local>)
target_compile_definitions(corvane_settings INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_TO_ASCII
    QT_NO_URL_CAST_FROM_STRING
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_NO_CONTEXTLESS_CONNECT
    QT_STRICT_ITERATORS
    QT_NO_FOREACH)
if(CORVANE_SANITIZE)
    target_compile_options(corvane_settings INTERFACE
        -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    target_link_options(corvane_settings INTERFACE -fsanitize=address,undefined)
endif()

# corvane_add_test(NAME <name> SOURCES <files...> LIBS <targets...> LABELS <labels...>)
# Labels: "core" (no screen, no server), "gui" (offscreen widgets), "db" (needs
# the test servers; see scripts/test-servers.sh).
function(corvane_add_test)
    cmake_parse_arguments(ARG "" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${ARG_NAME} ${ARG_SOURCES})
    target_link_libraries(${ARG_NAME} PRIVATE corvane_settings Qt6::Test ${ARG_LIBS})
    add_test(NAME ${ARG_NAME} COMMAND ${ARG_NAME})
    set_tests_properties(${ARG_NAME} PROPERTIES
        LABELS "${ARG_LABELS}"
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_LOGGING_RULES=qt.qpa.*=false"
        TIMEOUT 600)
endfunction()
