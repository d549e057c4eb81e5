# Shared helpers for libraries, tests and benchmarks.
include(GoogleTest)

# Precompiled outside headers, compiled once per kind of object and reused by every target of that kind: a
# precompiled header serves only objects built with its code-generation flags, and the fuzz build's coverage
# instrumentation is one of those (both compilers refuse the mix). Every Qt user here ends up position-independent
# (Qt adds -fPIC after CMake's -fPIE), so libraries and programs share.
# On with clang only: g++ loads its much larger headers for about a second a file, which ate nearly all it saved
# (3 % of the build's CPU time, against 42 % with clang). The g++ build without them also shows any file that leans on
# them for an include of its own.
set(_pch_default OFF)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(_pch_default ON)
endif()
option(LARKVALE_PCH "Precompile the outside headers (Qt, QCoro, nlohmann/json, GoogleTest)" ${_pch_default})
set(LARKVALE_PCH_HEADERS
    <algorithm> <chrono> <filesystem> <functional> <map> <memory> <mutex> <optional> <string> <thread> <vector>
    <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QElapsedTimer> <QFile> <QHash> <QList> <QLocale> <QObject>
    <QPointer> <QRegularExpression> <QString> <QStringList> <QTemporaryDir> <QTimer> <QUrl>
    <QApplication> <QColor> <QHBoxLayout> <QLabel> <QPainter> <QPainterPath> <QPushButton> <QVBoxLayout> <QWidget>
    <QHostAddress> <QTcpServer> <QTcpSocket> <QUdpSocket>
    <qcoro/qcorotask.h> <qcoro/qcorotimer.h>
    <nlohmann/json.hpp>)

# The interface's own code is glue around Qt, which does the heavy work: built for size, its code maps about 15 %
# fewer pages into the client, and start-up takes as long (bench/startup). The tunnel programs' data path stays at
# -O2.
function(larkvale_optimise_for_size target)
    target_compile_options(${target} PRIVATE $<$<CONFIG:Release>:-Os>)
endfunction()

# The target that carries one kind's precompiled header: qt (Qt, QCoro, JSON) or test (those and GoogleTest), with
# _small for code built for size and _fuzz for the fuzz build's instrumented code.
function(_larkvale_pch_donor kind)
    set(_donor larkvale_pch_${kind})
    if(TARGET ${_donor})
        return()
    endif()
    set(_src ${CMAKE_BINARY_DIR}/pch/${_donor}.cpp)
    file(CONFIGURE OUTPUT ${_src} CONTENT "// Carries the precompiled header only.\n")
    add_library(${_donor} STATIC EXCLUDE_FROM_ALL ${_src})
    set_target_properties(${_donor} PROPERTIES AUTOMOC OFF AUTORCC OFF)
    # Qt Core's definitions and flags, which every user has; of the other modules only the headers: their *_LIB
    # definitions would not match a user without that module.
    target_link_libraries(${_donor} PRIVATE Qt6::Core)
    foreach(_dep Qt6::Gui Qt6::Widgets Qt6::Network QCoro6::Core nlohmann_json::nlohmann_json)
        target_include_directories(${_donor} SYSTEM PRIVATE $<TARGET_PROPERTY:${_dep},INTERFACE_INCLUDE_DIRECTORIES>)
    endforeach()
    set(_headers ${LARKVALE_PCH_HEADERS})
    if(kind MATCHES "^test")
        target_link_libraries(${_donor} PRIVATE GTest::gtest GTest::gmock)
        list(APPEND _headers <gtest/gtest.h> <gmock/gmock.h>)
    endif()
    if(kind MATCHES "_fuzz$")
        target_compile_options(${_donor} PRIVATE -fsanitize=fuzzer-no-link)
    endif()
    if(kind MATCHES "_small")
        larkvale_optimise_for_size(${_donor})
    endif()
    target_precompile_headers(${_donor} PRIVATE ${_headers})
endfunction()

# larkvale_use_pch(target kind): kind is qt or test (GoogleTest programs); the fuzz build's instrumented libraries
# (LARKVALE_FUZZ_LIBS) and fuzz targets take the _fuzz variant.
function(larkvale_use_pch target kind)
    if(NOT LARKVALE_PCH)
        return()
    endif()
    if(LARKVALE_FUZZ AND target IN_LIST LARKVALE_FUZZ_LIBS AND NOT kind MATCHES "_fuzz$")
        string(APPEND kind _fuzz)
    endif()
    _larkvale_pch_donor(${kind})
    target_precompile_headers(${target} REUSE_FROM larkvale_pch_${kind})
endfunction()

# Every source of a directory (recursively) becomes part of a library, so adding a file needs no CMake edit.
function(larkvale_glob_sources out dir)
    file(GLOB_RECURSE _src CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
    set(${out} ${_src} PARENT_SCOPE)
endfunction()

# larkvale_add_gtest(NAME name SOURCES ... LIBS ... LABELS ... [RESOURCE_LOCK lock] [GUI] [TIMEOUT s]
#                   [TEST_PREFIX p])
# Builds a GoogleTest binary with the shared Qt-aware main and registers its cases with CTest (their names starting
# with TEST_PREFIX, for a second binary of the same cases).
function(larkvale_add_gtest)
    cmake_parse_arguments(T "GUI" "NAME;RESOURCE_LOCK;TIMEOUT;TEST_PREFIX" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
    # The sanitizer build runs the unit and integration suites only; skip building the rest.
    if(LARKVALE_SANITIZE AND NOT T_LABELS MATCHES "unit|integration")
        return()
    endif()
    if(NOT LARKVALE_TEST_LABELS STREQUAL "" AND NOT T_LABELS MATCHES "${LARKVALE_TEST_LABELS}")
        return()
    endif()
    add_executable(${T_NAME} ${T_SOURCES})
    set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)
    larkvale_use_pch(${T_NAME} test)
    # Mostly empty: loading the header would cost more than it saves.
    set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_autogen/mocs_compilation.cpp
        TARGET_DIRECTORY ${T_NAME} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    if(T_GUI)
        target_link_libraries(${T_NAME} PRIVATE larkvale_test_main_gui)
    else()
        target_link_libraries(${T_NAME} PRIVATE larkvale_test_main)
    endif()
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
    # The test environment is compiled into the binary (main() applies it where unset): CTest's ENVIRONMENT
    # property does not survive gtest_discover_tests as a list, and this way a binary run by hand behaves the same.
    # A test's own entries come first and win. The whole-machine adapter stays off in every test: those that want
    # it turn it on inside network namespaces of their own.
    set(_env ${T_ENV} "QT_QPA_PLATFORM=offscreen" "LARKVALE_BUILD_DIR=${CMAKE_BINARY_DIR}" "LARKVALE_DEBUG_LOG=1"
        "LARKVALE_TUN_PROXY_ONLY=1")
    set(_env_cpp "")
    foreach(_e ${_env})
        string(REPLACE "\\" "\\\\" _e "${_e}")
        string(REPLACE "\"" "\\\"" _e "${_e}")
        string(APPEND _env_cpp "    \"${_e}\",\n")
    endforeach()
    set(_env_file ${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_test_env.cpp)
    file(CONFIGURE OUTPUT ${_env_file} CONTENT "extern const char *const larkvale_test_env[] = {\n${_env_cpp}    nullptr};\n")
    target_sources(${T_NAME} PRIVATE ${_env_file})
    set(_props LABELS "${T_LABELS}")
    if(T_RESOURCE_LOCK)
        list(APPEND _props RESOURCE_LOCK ${T_RESOURCE_LOCK})
    endif()
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 120)
    endif()
    list(APPEND _props TIMEOUT ${T_TIMEOUT})
    gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_PREFIX "${T_TEST_PREFIX}"
        WORKING_DIRECTORY ${CMAKE_BINARY_DIR} PROPERTIES ${_props})
endfunction()

# larkvale_add_bench(NAME name SOURCES ... LIBS ...)
function(larkvale_add_bench)
    cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
    add_executable(${B_NAME} ${B_SOURCES})
    target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark)
    larkvale_use_pch(${B_NAME} qt)
    set_target_properties(${B_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# Adds every direct or nested subdirectory of the current one that holds a CMakeLists.txt.
function(larkvale_add_nested_subdirectories)
    file(GLOB_RECURSE _lists CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
    list(SORT _lists)
    foreach(_l ${_lists})
        get_filename_component(_d ${_l} DIRECTORY)
        add_subdirectory(${_d})
    endforeach()
endfunction()

# larkvale_library(NAME n DIR d [EXCLUDE regex] [SMALL] PUBLIC_LIBS ...); SMALL builds it for size.
# A static (position-independent) library of every source under DIR; an interface library while DIR has none yet.
function(larkvale_library)
    cmake_parse_arguments(L "SMALL" "NAME;DIR;EXCLUDE" "PUBLIC_LIBS;DEFINITIONS" ${ARGN})
    larkvale_glob_sources(_src ${L_DIR})
    if(L_EXCLUDE)
        list(FILTER _src EXCLUDE REGEX "${L_EXCLUDE}")
    endif()
    set(_cpp ${_src})
    list(FILTER _cpp INCLUDE REGEX "\\.cpp$")
    if(_cpp)
        add_library(${L_NAME} STATIC ${_src})
        target_include_directories(${L_NAME} PUBLIC ${PROJECT_SOURCE_DIR})
        target_link_libraries(${L_NAME} PUBLIC ${L_PUBLIC_LIBS})
        target_compile_definitions(${L_NAME} PUBLIC ${L_DEFINITIONS})
        if(L_SMALL)
            larkvale_optimise_for_size(${L_NAME})
            larkvale_use_pch(${L_NAME} qt_small)
        else()
            larkvale_use_pch(${L_NAME} qt)
        endif()
    else()
        add_library(${L_NAME} INTERFACE)
        target_include_directories(${L_NAME} INTERFACE ${PROJECT_SOURCE_DIR})
        target_link_libraries(${L_NAME} INTERFACE ${L_PUBLIC_LIBS})
        target_compile_definitions(${L_NAME} INTERFACE ${L_DEFINITIONS})
    endif()
endfunction()
