#pragma once

// What the instrument hands the program, built by hand for tests: the
// settings mirror file, and data frames and configuration blocks with values
// written at their byte offsets. The offsets are written out here on
// purpose, apart from the program's structure definitions, so a test that
// uses them also checks the layout.

#include <QByteArray>
#include <QString>
#include <QtTest>

#include <cstring>

class PowerAnalyzer;

namespace InstrumentData {

// --- Settings mirror ------------------------------------------------------------

// The instrument settings mirror file inside the test's sandbox.
QString mirrorPath();

// Writes text over the mirror file as the stream engine does with a
// settings packet. Qt's settings cache notices a rewritten file only by its
// size and time stamp, and back-to-back rewrites share a time stamp: each
// write therefore ends in a comment line chosen so that its size differs
// from that of the 63 writes before it. False when the file cannot be
// written.
bool writeMirror(const QByteArray& text);

// writeMirror, then the analyzer re-reads the mirror. The test fails when
// the file cannot be written.
void deliverSettings(PowerAnalyzer& pa, const QByteArray& text);

// --- Data frame and configuration block ---------------------------------------

constexpr int FrameSize = 128548;
constexpr int ConfigSize = 8220;
constexpr int StatusSize = 24;

// Start of an element block (0 to 2) in the data frame.
constexpr int elementBase(int element)
{
    return 38120 * element;
}

// Start of the measurement record of element 0 to 2, or of the sum record
// for 3.
constexpr int recordBase(int element)
{
    return element == 3 ? 114360 : elementBase(element) + 24064;
}

// Start of an element's configuration (0 to 2) in the configuration block.
constexpr int configBase(int element)
{
    return 28 + 1024 * element;
}

QByteArray zeroFrame();

// Writes value at offset; a write that would leave the buffer fails the test
// and writes nothing.
template <typename T> void put(QByteArray& buffer, int offset, T value)
{
    QVERIFY2(offset >= 0 && offset + int(sizeof(T)) <= buffer.size(), "write outside the buffer");
    std::memcpy(buffer.data() + offset, &value, sizeof(T));
}

// A configuration block with the installed-element mask and, for each
// element, the wiring code and the three ratios (VT, CT, scaling factor).
QByteArray configBlock(quint32 mask, int wiring = 0, float ratio = 0.0f);

} // namespace InstrumentData
