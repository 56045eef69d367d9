#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// INI text as QSettings reads it. QSettings turns a value (or an element of a
// comma-separated value) whose text starts with '@' into a serialized type:
// "@Variant(...)" is decoded with QDataStream, and a hostile one (a list
// claiming two thousand million entries) makes the read throw. Text that
// comes from outside is data, never a serialized type; these helpers keep it
// so, and check a file of our own before the program trusts it.
namespace SettingsText {

// One key line as QSettings splits it: the key's bytes (trimmed) and the
// text of each element of its value after unescaping. A value without an
// unquoted comma has one element.
struct Entry
{
    QByteArray section;
    QByteArray key;
    QStringList elements;
    bool isList = false;
};

// Splits INI text the way QSettings does (line continuation, quotes,
// comments, escapes); for checks and tests.
QList<Entry> parse(const QByteArray& text);

// The text with one '@' put in front of every value element whose text
// starts with '@', so that QSettings reads each element back as exactly the
// text it is (a string or a string list, never another type). Every other
// byte is kept. `escaped`, when given, receives the number of elements
// changed.
QByteArray plainValues(const QByteArray& text, int* escaped = nullptr);

// Whether QSettings reads every key of the INI file at `path` without
// failing. The check runs on a private copy, so the shared settings cache
// never holds a half-read file. A missing file is readable.
bool isReadable(const QString& path);

} // namespace SettingsText
