# Precompiled Qt headers. Almost all of a compile unit's time goes to parsing Qt's headers, so
# every target that uses Qt Widgets reuses one precompiled header, built once by a target of its
# own. GCC only uses a precompiled header built with the same options and macros, so the owner
# carries nothing but Qt's own (the macros a target adds, such as Qt Test's, are not in the
# header); -Winvalid-pch (warnings are errors in the dev preset) names any target that would fall
# back to the text. GCC only: the lint's clang-tidy cannot read GCC's .gch, and scripts/lint.sh
# leaves the header out for it.
option(KALV_PCH "Precompile the Qt headers (GCC, not on Windows)" ON)

set(kalv_pch_headers
    <algorithm> <array> <cstddef> <cstdint> <cstdio> <cstring> <functional> <memory>
    <optional> <string> <utility> <vector>
    <QAbstractButton> <QApplication> <QBuffer> <QByteArray> <QCheckBox> <QCoreApplication>
    <QDateTime> <QDir> <QElapsedTimer> <QEvent> <QFile> <QFileInfo> <QFrame> <QGuiApplication>
    <QImage> <QKeyEvent> <QLabel> <QMenu> <QMessageBox> <QMouseEvent> <QObject> <QPainter>
    <QPointer> <QProcess> <QPushButton> <QRandomGenerator> <QScreen> <QSet> <QString>
    <QStringList> <QThread> <QTimer> <QUrl> <QWidget>)

# Whether target links Qt6::Widgets, itself or through the project's own libraries (the only
# targets without a namespace).
function(kalv_uses_widgets target out)
    get_target_property(libs ${target} LINK_LIBRARIES)
    get_target_property(interface_libs ${target} INTERFACE_LINK_LIBRARIES)
    set(found OFF)
    foreach(lib IN LISTS libs interface_libs)
        if(lib STREQUAL "Qt6::Widgets")
            set(found ON)
        elseif(TARGET "${lib}" AND NOT lib MATCHES "::")
            kalv_uses_widgets(${lib} found)
        endif()
        if(found)
            break()
        endif()
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

# Gives every Qt Widgets target under dir (and its subdirectories) the precompiled header.
function(kalv_precompile_qt dir)
    if(NOT KALV_PCH OR WIN32 OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        return()
    endif()
    # Read before the owner joins them.
    get_directory_property(targets DIRECTORY ${dir} BUILDSYSTEM_TARGETS)
    if(NOT TARGET kalv_pch)
        set(src ${PROJECT_BINARY_DIR}/kalv_pch.cpp)
        file(CONFIGURE OUTPUT ${src} CONTENT "// The precompiled header's own unit.\n")
        add_library(kalv_pch OBJECT ${src})
        set_target_properties(kalv_pch PROPERTIES AUTOMOC OFF AUTORCC OFF AUTOUIC OFF)
        target_link_libraries(kalv_pch PRIVATE Qt6::Widgets)
        # GStreamer's flags bring -pthread (so _REENTRANT) to some targets: all of them get it.
        target_compile_options(kalv_pch PRIVATE -pthread)
        target_precompile_headers(kalv_pch PRIVATE ${kalv_pch_headers})
    endif()
    foreach(t IN LISTS targets)
        get_target_property(type ${t} TYPE)
        kalv_uses_widgets(${t} widgets)
        if(widgets AND NOT type STREQUAL INTERFACE_LIBRARY)
            target_precompile_headers(${t} REUSE_FROM kalv_pch)
            target_compile_options(${t} PRIVATE -pthread)
        endif()
    endforeach()
    get_directory_property(subdirs DIRECTORY ${dir} SUBDIRECTORIES)
    foreach(sub IN LISTS subdirs)
        kalv_precompile_qt(${sub})
    endforeach()
endfunction()
