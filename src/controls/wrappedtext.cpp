#include "controls/wrappedtext.h"

#include <QFont>
#include <QFontMetrics>
#include <QRect>
#include <QSize>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QVector>

#include <algorithm>

namespace {

// A place where a line may end, with no width of its own.
const QChar kBreak(0x200B);

bool isSeparator(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

struct Word
{
    int start;
    int length;
};

// The runs of `text` without white space.
QVector<Word> wordsOf(const QString& text)
{
    QVector<Word> words;
    int start = -1;
    for (int i = 0; i <= text.size(); ++i) {
        const bool space = i == text.size() || text.at(i).isSpace();
        if (space && start >= 0) {
            words.append({start, i - start});
            start = -1;
        } else if (!space && start < 0) {
            start = i;
        }
    }
    return words;
}

// Whether a word-wrapped line `width` wide would run past its end in
// `word`: a part of it between two places where a line may end is wider.
bool tooWide(const QString& word, const QFont& font, int width)
{
    if (QFontMetrics(font).horizontalAdvance(word) <= width)
        return false;
    QTextLayout layout(word, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    bool wide = false;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        wide = wide || line.naturalTextWidth() > width;
    }
    layout.endLayout();
    return wide;
}

// `text` with the breaks that keep every line within `width`: after each
// path separator of a word too wide for a line, then wherever a part
// between separators still is.
QString breakWideWords(const QString& text, const QFont& font, int width)
{
    QString marked;
    marked.reserve(text.size() + 16);
    bool broken = false;
    int at = 0;
    for (const Word& word : wordsOf(text)) {
        marked += text.midRef(at, word.start - at);
        const QStringRef letters = text.midRef(word.start, word.length);
        at = word.start + word.length;
        if (!tooWide(letters.toString(), font, width)) {
            marked += letters;
            continue;
        }
        broken = true;
        for (int i = 0; i < letters.size(); ++i) {
            marked += letters.at(i);
            if (isSeparator(letters.at(i)) && i + 1 < letters.size() && !isSeparator(letters.at(i + 1)))
                marked += kBreak;
        }
    }
    if (!broken)
        return text;
    marked += text.midRef(at);

    // Laid out as the label lays it out, except that a part too wide for a
    // line is ended where the line is full, between two characters as the
    // user sees them; a break there makes the label end its line there too.
    QString laid = marked;
    laid.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(laid, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QVector<int> ends;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        ends.append(line.textStart() + line.textLength());
    }
    layout.endLayout();
    QTextBoundaryFinder lineEnds(QTextBoundaryFinder::Line, marked);
    for (int i = ends.size() - 1; i >= 0; --i) {
        const int end = ends.at(i);
        if (end <= 0 || end >= marked.size())
            continue;
        lineEnds.setPosition(end);
        if (!lineEnds.isAtBoundary())
            marked.insert(end, kBreak);
    }
    return marked;
}

} // namespace

QString fitTextWithin(const QString& text, const QFont& font, int alignment, const QSize& room)
{
    const int width = room.width();
    if (width <= 0)
        return text;
    // The words that take more than a line; a text without one is laid out
    // as it always was.
    const QFontMetrics metrics(font);
    QVector<Word> wide;
    QVector<int> wideWidths;
    for (const Word& word : wordsOf(text)) {
        const int advance = metrics.horizontalAdvance(text.mid(word.start, word.length));
        if (advance > width) {
            wide.append(word);
            wideWidths.append(advance);
        }
    }
    if (wide.isEmpty())
        return text;
    const QString broken = breakWideWords(text, font, width);
    const int flags = Qt::TextWordWrap | (alignment & Qt::AlignHorizontal_Mask);
    const auto fits = [&](const QString& shown) {
        return metrics.boundingRect(QRect(0, 0, width, 1 << 24), flags, shown).height() <= room.height();
    };
    if (fits(broken))
        return broken;

    // Still too tall: every word that takes more than a line (a long path,
    // a long name) is shortened in its middle ("…") to one width for all,
    // the largest of the widths tried at which the whole text fits. Each
    // keeps its start and its end, so no word goes from the text unseen.
    // Where even the least width leaves the text too tall (a text of many
    // such words), the words are shown at that least, and the text is cut
    // at the bottom as a text too long always was.
    const int least = std::min(width, metrics.horizontalAdvance(QLatin1Char('x')) * 16);
    const int widest = *std::max_element(wideWidths.constBegin(), wideWidths.constEnd());
    // The widths tried, widest first: whole lines, parts of one, the least.
    QVector<int> caps;
    for (int lines = (widest - 1) / width; lines >= 1; --lines)
        caps.append(lines * width);
    for (const int part : {width * 3 / 4, width / 2, least}) {
        if (part >= least && (caps.isEmpty() || part < caps.last()))
            caps.append(part);
    }
    const auto shortenedTo = [&](int cap) {
        QString result;
        int at = 0;
        for (int i = 0; i < wide.size(); ++i) {
            result += text.midRef(at, wide.at(i).start - at);
            const QString word = text.mid(wide.at(i).start, wide.at(i).length);
            result += wideWidths.at(i) > cap ? metrics.elidedText(word, Qt::ElideMiddle, cap) : word;
            at = wide.at(i).start + wide.at(i).length;
        }
        result += text.midRef(at);
        return breakWideWords(result, font, width);
    };
    // The fit only gets easier as the width gets less: the first width that
    // fits is found by halving (`shown` is always the text at `high`).
    int low = 0;
    int high = caps.size() - 1;
    QString shown = shortenedTo(caps.at(high));
    if (!fits(shown))
        return shown;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        QString tried = shortenedTo(caps.at(middle));
        if (fits(tried)) {
            high = middle;
            shown = std::move(tried);
        } else {
            low = middle + 1;
        }
    }
    return shown;
}
