#pragma once
// The catalogue's widgets in a window laid out as the main window's, and shot files for it.

#include "catalogue.h"
#include "frame.h"
#include "shots.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>

namespace kalv::bench {

// A shot-like picture as a JPEG file holds it.
inline QByteArray make_jpeg(QSize size, int seed)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    shot_image(size, seed).save(&buffer, "JPEG", 90);
    return bytes;
}

inline void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

struct CatalogueWindow {
    CatalogueWindow()
    {
        window.resize(1013, 601);
        shot_list->setGeometry(808, 16, 201, 484);
        preview->setGeometry(0, 0, 801, 601);
        window.show();
        QApplication::processEvents();
    }
    QWidget window;
    QLabel* count_label = new QLabel(&window);
    ShotList* shot_list = new ShotList(&window);
    QCheckBox* auto_reload_box = new QCheckBox(&window);
    PreviewPane* preview = new PreviewPane(&window);
    QPushButton* slideshow_button = new QPushButton(&window);
    QLabel* percent_label = new QLabel(&window);
    Catalogue catalogue{{count_label, shot_list, auto_reload_box, preview, slideshow_button, percent_label},
        {}, QDir::tempPath()};
    PaintWait preview_shown{preview};
};

} // namespace kalv::bench
