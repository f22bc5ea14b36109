# Precompiled Qt headers. Almost all of a compile unit's time goes to parsing Qt's headers, so
# every target that uses Qt Widgets reuses one of a few precompiled headers, each built once by a
# target of its own: one for libraries (-fPIC), one for executables (-fPIE), one for the Qt Test
# executables of each directory (-fPIE, with QtTest and that directory's test macros). GCC only
# uses a precompiled header built with the same options and macros, so each owner carries nothing
# but Qt's own; -Winvalid-pch (warnings are errors in the dev preset) names any target that would
# fall back to the text. GCC only: the lint's clang-tidy cannot read GCC's .gch, and
# scripts/lint.sh leaves the header out for it.
option(KALV_PCH "Precompile the Qt headers (GCC, not on Windows)" ON)

set(kalv_pch_headers
    <algorithm> <array> <cstddef> <cstdint> <cstdio> <cstring> <functional> <memory>
    <optional> <string> <utility> <vector>
    <QAbstractButton> <QApplication> <QBuffer> <QByteArray> <QCheckBox> <QCoreApplication>
    <QDateTime> <QDir> <QElapsedTimer> <QEvent> <QFile> <QFileInfo> <QFrame> <QGuiApplication>
    <QImage> <QKeyEvent> <QLabel> <QMenu> <QMessageBox> <QMouseEvent> <QObject> <QPainter>
    <QPointer> <QProcess> <QPushButton> <QRandomGenerator> <QScreen> <QSet> <QString>
    <QStringList> <QThread> <QTimer> <QUrl> <QWidget>)

# Whether target links Qt6::<module>, directly or through the project's own libraries.
function(kalv_pch_links target module out)
    set(found OFF)
    set(seen)
    set(todo ${target})
    list(LENGTH todo left)
    while(left GREATER 0 AND NOT found)
        list(POP_FRONT todo t)
        list(LENGTH todo left)
        if(t IN_LIST seen OR NOT TARGET ${t})
            continue()
        endif()
        list(APPEND seen ${t})
        get_target_property(imported ${t} IMPORTED)
        if(imported)
            continue()
        endif()
        get_target_property(libs ${t} LINK_LIBRARIES)
        get_target_property(ilibs ${t} INTERFACE_LINK_LIBRARIES)
        foreach(lib IN LISTS libs ilibs)
            if(lib STREQUAL "Qt6::${module}")
                set(found ON)
            elseif(NOT lib MATCHES "^\\$<|-NOTFOUND$")
                list(APPEND todo ${lib})
                list(LENGTH todo left)
            endif()
        endforeach()
    endwhile()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

# The target that builds the precompiled header of one kind (lib, exe, or test_<dir> for the Qt
# Test executables of one directory, given one of them).
function(kalv_pch_owner kind)
    set(owner kalv_pch_${kind})
    if(TARGET ${owner})
        return()
    endif()
    set(src ${PROJECT_BINARY_DIR}/kalv_pch_${kind}.cpp)
    if(kind STREQUAL lib)
        file(CONFIGURE OUTPUT ${src} CONTENT "// The precompiled header's own unit.\n")
        add_library(${owner} OBJECT ${src})
    else()
        file(CONFIGURE OUTPUT ${src} CONTENT "int main() { return 0; }\n")
        add_executable(${owner} ${src})
        set_target_properties(${owner} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/CMakeFiles)
    endif()
    set_target_properties(${owner} PROPERTIES AUTOMOC OFF AUTORCC OFF AUTOUIC OFF)
    target_link_libraries(${owner} PRIVATE Qt6::Widgets)
    # GStreamer's flags bring -pthread (so _REENTRANT) to some targets: all of them get it.
    target_compile_options(${owner} PRIVATE -pthread)
    set(headers ${kalv_pch_headers})
    if(kind MATCHES "^test")
        # Qt Test's macros name the test's own folders; they are those of the directory ARGV1.
        get_target_property(test_src ${ARGV1} SOURCE_DIR)
        get_target_property(test_bin ${ARGV1} BINARY_DIR)
        target_include_directories(${owner} SYSTEM PRIVATE
            $<TARGET_PROPERTY:Qt6::Test,INTERFACE_INCLUDE_DIRECTORIES>)
        target_compile_definitions(${owner} PRIVATE QT_TESTLIB_LIB
            QT_TESTCASE_BUILDDIR="${test_bin}" QT_TESTCASE_SOURCEDIR="${test_src}")
        list(APPEND headers <QSignalSpy> <QTemporaryDir> <QTest>)
        # A Debug build emits Qt Test's inline functions into the owner's own unit.
        target_link_libraries(${owner} PRIVATE $<LINK_ONLY:Qt6::Test>)
    endif()
    target_precompile_headers(${owner} PRIVATE ${headers})
endfunction()

# Gives every Qt Widgets target under dir (and its subdirectories) its precompiled header.
function(kalv_precompile_qt dir)
    if(NOT KALV_PCH OR WIN32 OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        return()
    endif()
    get_directory_property(targets DIRECTORY ${dir} BUILDSYSTEM_TARGETS)
    foreach(t IN LISTS targets)
        get_target_property(type ${t} TYPE)
        if(t MATCHES "^kalv_pch_" OR NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
            continue()
        endif()
        get_target_property(own ${t} PRECOMPILE_HEADERS)
        get_target_property(reuse ${t} PRECOMPILE_HEADERS_REUSE_FROM)
        kalv_pch_links(${t} Widgets widgets)
        if(own OR reuse OR NOT widgets)
            continue()
        endif()
        if(type STREQUAL EXECUTABLE)
            kalv_pch_links(${t} Test testlib)
            if(testlib)
                get_target_property(test_dir ${t} SOURCE_DIR)
                file(RELATIVE_PATH test_dir ${PROJECT_SOURCE_DIR} ${test_dir})
                string(MAKE_C_IDENTIFIER "test_${test_dir}" kind)
            else()
                set(kind exe)
            endif()
        else()
            set(kind lib)
        endif()
        kalv_pch_owner(${kind} ${t})
        target_precompile_headers(${t} REUSE_FROM kalv_pch_${kind})
        target_compile_options(${t} PRIVATE -pthread)
    endforeach()
    get_directory_property(subdirs DIRECTORY ${dir} SUBDIRECTORIES)
    foreach(sub IN LISTS subdirs)
        kalv_precompile_qt(${sub})
    endforeach()
endfunction()
