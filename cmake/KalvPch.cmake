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

# Whether target links Qt6::<module>, itself or through the project's own libraries (the only
# targets without a namespace).
function(kalv_pch_links target module out)
    get_target_property(libs ${target} LINK_LIBRARIES)
    get_target_property(interface_libs ${target} INTERFACE_LINK_LIBRARIES)
    set(found OFF)
    foreach(lib IN LISTS libs interface_libs)
        if(lib STREQUAL "Qt6::${module}")
            set(found ON)
        elseif(TARGET "${lib}" AND NOT lib MATCHES "::")
            kalv_pch_links(${lib} ${module} found)
        endif()
        if(found)
            break()
        endif()
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

# Makes target reuse the precompiled header of its kind (lib, exe, or test_<dir> for the Qt Test
# executables of one directory), whose owner the first such target brings into being.
function(kalv_pch_reuse target kind)
    set(owner kalv_pch_${kind})
    if(NOT TARGET ${owner})
        set(src ${PROJECT_BINARY_DIR}/${owner}.cpp)
        file(CONFIGURE OUTPUT ${src} CONTENT "int main() { return 0; }\n")
        if(kind STREQUAL lib)
            add_library(${owner} OBJECT ${src})
        else()
            add_executable(${owner} ${src})
            set_target_properties(${owner} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/CMakeFiles)
        endif()
        set_target_properties(${owner} PROPERTIES AUTOMOC OFF AUTORCC OFF AUTOUIC OFF)
        target_link_libraries(${owner} PRIVATE Qt6::Widgets)
        set(headers ${kalv_pch_headers})
        if(kind MATCHES "^test")
            # Qt Test's macros name the test's own folders, which the owner's would not.
            get_target_property(test_src ${target} SOURCE_DIR)
            get_target_property(test_bin ${target} BINARY_DIR)
            target_include_directories(${owner} SYSTEM PRIVATE
                $<TARGET_PROPERTY:Qt6::Test,INTERFACE_INCLUDE_DIRECTORIES>)
            target_compile_definitions(${owner} PRIVATE QT_TESTLIB_LIB
                QT_TESTCASE_BUILDDIR="${test_bin}" QT_TESTCASE_SOURCEDIR="${test_src}")
            list(APPEND headers <QSignalSpy> <QTemporaryDir> <QTest>)
            # A Debug build emits Qt Test's inline functions into the owner's own unit.
            target_link_libraries(${owner} PRIVATE $<LINK_ONLY:Qt6::Test>)
        endif()
        target_precompile_headers(${owner} PRIVATE ${headers})
    endif()
    target_precompile_headers(${target} REUSE_FROM ${owner})
    # GStreamer's flags bring -pthread (so _REENTRANT) to some targets: all of them get it.
    target_compile_options(${owner} PRIVATE -pthread)
    target_compile_options(${target} PRIVATE -pthread)
endfunction()

# Gives every Qt Widgets target under dir (and its subdirectories) its precompiled header.
function(kalv_precompile_qt dir)
    if(NOT KALV_PCH OR WIN32 OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        return()
    endif()
    get_directory_property(targets DIRECTORY ${dir} BUILDSYSTEM_TARGETS)
    foreach(t IN LISTS targets)
        get_target_property(type ${t} TYPE)
        kalv_pch_links(${t} Widgets widgets)
        if(NOT widgets OR type STREQUAL INTERFACE_LIBRARY)
            continue()
        endif()
        set(kind lib)
        if(type STREQUAL EXECUTABLE)
            set(kind exe)
            kalv_pch_links(${t} Test testlib)
            if(testlib)
                file(RELATIVE_PATH test_dir ${PROJECT_SOURCE_DIR} ${dir})
                string(MAKE_C_IDENTIFIER "test_${test_dir}" kind)
            endif()
        endif()
        kalv_pch_reuse(${t} ${kind})
    endforeach()
    get_directory_property(subdirs DIRECTORY ${dir} SUBDIRECTORIES)
    foreach(sub IN LISTS subdirs)
        kalv_precompile_qt(${sub})
    endforeach()
endfunction()
