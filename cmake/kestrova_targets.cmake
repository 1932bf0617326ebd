# Precompiled headers. A clean build spends most of its time parsing the same Qt headers
# again for every source; each kind below is compiled once and reused by every target of
# that kind (REUSE_FROM). A precompiled header is only used where the compiler flags and
# the macros it reads match those it was made with, so there is one per kind of target:
#   core          QtCore-only libraries and programs (with the strict Qt defines)
#   widgets       widget libraries and programs (strict)
#   test_core     Qt Test executables on QtCore (Qt Test's main() follows the modules linked)
#   test_gui      ... that link QtGui
#   test_widgets  ... that link QtWidgets
# -Winvalid-pch makes a header the compiler would silently ignore a warning (an error
# with KESTROVA_WERROR), so a mismatch cannot quietly bring the slow build back.
# Off by default under ccache: it cannot cache a source compiled with a precompiled header
# (unless told to be sloppy about it), and its cache already spares the parsing.
set(KESTROVA_PCH_DEFAULT ON)
if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
    set(KESTROVA_PCH_DEFAULT OFF)
endif()
option(KESTROVA_PCH "Use precompiled headers" ${KESTROVA_PCH_DEFAULT})

set(KESTROVA_PCH_DIR ${CMAKE_CURRENT_LIST_DIR}/pch)
# Qt Test bakes the test's build folder into its main(); one folder for all keeps the
# test headers shareable.
set(KESTROVA_TEST_BUILDDIR ${CMAKE_BINARY_DIR}/tests)

function(kestrova_pch_donor kind header strict)
    add_library(kestrova_pch_${kind} OBJECT ${KESTROVA_PCH_DIR}/anchor.cpp)
    target_precompile_headers(kestrova_pch_${kind} PRIVATE ${KESTROVA_PCH_DIR}/${header})
    target_link_libraries(kestrova_pch_${kind} PRIVATE ${ARGN})
    set_target_properties(kestrova_pch_${kind} PROPERTIES AUTOMOC OFF
                          QT_TESTCASE_BUILDDIR ${KESTROVA_TEST_BUILDDIR})
    if(strict)
        target_compile_definitions(kestrova_pch_${kind} PRIVATE ${KESTROVA_STRICT_QT})
    endif()
endfunction()

# The Qt modules of each kind of Qt Test header.
set(KESTROVA_PCH_LIBS_test_core Qt6::Core Qt6::Test)
set(KESTROVA_PCH_LIBS_test_gui Qt6::Gui Qt6::Test)
set(KESTROVA_PCH_LIBS_test_widgets Qt6::Widgets Qt6::Test)

if(KESTROVA_PCH)
    add_compile_options(-Winvalid-pch)
    kestrova_pch_donor(core qt_core.h ON Qt6::Core)
    kestrova_pch_donor(widgets qt_widgets.h ON Qt6::Widgets)
endif()

# The libraries that bring QtWidgets or QtGui to a test or benchmark (its kind of header).
set(KESTROVA_WIDGET_LIBS kestrova::ui kestrova::components_widgets kestrova::test_window_support
                         kestrova::test_widget_support
                         Qt6::Widgets)
set(KESTROVA_GUI_LIBS kestrova::runner Qt6::Gui)

# Qt Test defines the folder of a target's sources (for QFINDTESTDATA, which no test
# uses) and a precompiled header must match every macro it was made with: all Qt Test
# targets get the folder of all tests instead, so one header of each test kind serves
# every folder.
set(KESTROVA_TEST_SOURCEDIR ${PROJECT_SOURCE_DIR}/tests)
function(kestrova_test_folder target)
    target_compile_options(${target} PRIVATE -UQT_TESTCASE_SOURCEDIR
                           "-DQT_TESTCASE_SOURCEDIR=\"${KESTROVA_TEST_SOURCEDIR}\"")
endfunction()

# kestrova_test_program(<target>): a test program's own sources, and the precompiled header
# of its kind. They are the harness around the libraries under test, which keep the build
# type's optimisation: at -O1 instead of -O2 they compile in about a fifth less time.
function(kestrova_test_program target)
    target_compile_options(${target} PRIVATE $<$<CONFIG:Release,RelWithDebInfo>:-O1>)
endfunction()

# kestrova_use_pch(<target> <kind>): <target> takes the precompiled header of <kind>.
# The test kinds' headers are made on first use.
function(kestrova_use_pch target kind)
    if(NOT KESTROVA_PCH)
        return()
    endif()
    if(kind MATCHES "^test_" AND NOT TARGET kestrova_pch_${kind})
        kestrova_pch_donor(${kind} qt_test.h OFF ${KESTROVA_PCH_LIBS_${kind}})
        kestrova_test_folder(kestrova_pch_${kind})
        kestrova_test_program(kestrova_pch_${kind})
    endif()
    target_precompile_headers(${target} REUSE_FROM kestrova_pch_${kind})
    # The file that collects the target's moc output is empty in most targets (a test
    # includes its own "test_x.moc"): loading the header would cost more than it saves.
    set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp
                                PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# A clean build of a library compiles its sources in batches of eight, one compiler run
# each: the headers they share are read and their inline code is made once per batch.
# Off by default: a change to one source then rebuilds its whole batch.
option(KESTROVA_UNITY_BUILD "Compile each library's sources in batches" OFF)

# kestrova_add_library(<name> [WIDGETS|PLAIN] <sources...>): one static library of a folder,
# with its alias kestrova::<name> and the folder as its public include directory; our own
# sources take the strict Qt defines and the precompiled header of their kind (QtCore, or
# QtWidgets with WIDGETS). PLAIN is for plain C++ without Qt. Links stay at the call site.
function(kestrova_add_library name)
    cmake_parse_arguments(LIB "WIDGETS;PLAIN" "" "" ${ARGN})
    add_library(${name} STATIC ${LIB_UNPARSED_ARGUMENTS})
    if(KESTROVA_UNITY_BUILD)
        # A batch includes its sources, so GCC takes a source's own unnamed namespace for
        # one in a header: the warning for headers does not apply.
        set_target_properties(${name} PROPERTIES UNITY_BUILD ON)
        if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
            target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
        endif()
    endif()
    add_library(kestrova::${name} ALIAS ${name})
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    if(NOT LIB_PLAIN)
        target_compile_definitions(${name} PRIVATE ${KESTROVA_STRICT_QT})
        if(LIB_WIDGETS)
            kestrova_use_pch(${name} widgets)
        else()
            kestrova_use_pch(${name} core)
        endif()
    endif()
endfunction()
