#pragma once
// The texts the media control interface of Windows is spoken to in, and the reading of its
// answers: the command strings of one track, named by its path in double quotes, and the
// answer buffers the queries hand in.

#include <QByteArray>
#include <QString>

namespace kalv::platform {

// The answer buffers of the status queries hold this many bytes.
inline constexpr int mci_answer_capacity = 20;

// Whether a path can stand in a command: not empty, and no double quote (which would end it) or
// control character in it. Windows allows neither in a file name.
bool mci_quotable(const QString& path);
// `verb "P"`, such as `play "C:\Game\x.mp3"`.
QString mci_command(const char* verb, const QString& path);
// `status "P" item`, such as `status "C:\Game\x.mp3" mode`.
QString mci_status(const QString& path, const char* item);

// The answer of a mode query in upper case: cut before the first NUL, or, without one, the whole
// buffer with its blanks trimmed.
QString read_mci_mode(const QByteArray& answer);
// The decimal number an answer begins with (after any blanks), up to the first character that
// does not belong to it; 0 when it begins with no number.
double read_mci_number(const QByteArray& answer);

} // namespace kalv::platform
