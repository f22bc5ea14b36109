#pragma once
// The program as a user installs it, for the benchmarks that start it: a program folder holding a
// copy of the program and its settings file (the game folder, one CRLF line), and a
// game folder with its ScreenShot folder and the default track.

#include "music.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace kalv::bench {

// The shot counts a start-up bench is asked for on its command line: 100 and 30 000 by default.
inline QList<int> shot_counts(int argc, char* argv[])
{
    QList<int> counts;
    for (int i = 1; i < argc; ++i)
        counts << std::max(0, atoi(argv[i]));
    return counts.isEmpty() ? QList<int>{100, 30000} : counts;
}

// The game's default track (30 s of a sine, made with sox), so that the music plays.
inline void write_default_track(const QString& game)
{
    const QString track = track_path(game, default_track);
    QDir().mkpath(QFileInfo(track).path());
    if (QProcess::execute(QStringLiteral("sox"),
            {"-V1", "-n", "-r", "44100", "-c", "2", track, "synth", "30", "sine", "440"})
        != 0)
        std::fprintf(stderr, "sox (with libsox-fmt-mp3) is needed for the default track\n");
}

struct Install {
    QTemporaryDir root;
    QString program;
    QString shots;

    explicit Install(const QString& binary)
    {
        const QString prog = root.filePath(QStringLiteral("prog"));
        const QString game = root.filePath(QStringLiteral("game"));
        shots = game + QStringLiteral("/ScreenShot");
        QDir().mkpath(prog + QStringLiteral("/ScreenShot"));
        QDir().mkpath(shots);
        program = prog + QStringLiteral("/kalv-sst");
        QFile::copy(binary, program);
        QFile ini(prog + QStringLiteral("/kalv_sst.ini"));
        if (ini.open(QIODevice::WriteOnly))
            ini.write(QFile::encodeName(game) + "\r\n");
        write_default_track(game);
    }

    // The i-th shot's file, named as the game names them, in time order.
    QString shot_path(int i) const
    {
        return shots
            + QStringLiteral("/kalvshot%1_%2.jpg")
                  .arg(90610 + i / 86400, 6, 10, QLatin1Char('0'))
                  .arg(i % 86400, 6, 10, QLatin1Char('0'));
    }

    // `count` shots that are all one picture: hard links to it, so a folder of 30 000 costs no
    // space (copies where the file system has no links).
    void link_shots(int count, const QString& picture) const
    {
        for (int i = 0; i < count; ++i) {
            const QString path = shot_path(i);
            if (::link(QFile::encodeName(picture).constData(), QFile::encodeName(path).constData()) != 0)
                QFile::copy(picture, path);
        }
    }
};

} // namespace kalv::bench
