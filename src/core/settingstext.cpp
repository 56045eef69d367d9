/*
 * Splits INI text into key lines and value elements the way QSettings does, and uses that split to
 * keep elements starting with '@' as plain text. forEachValue() drives the scan: readLine() finds
 * one logical line and its '=', scanValue() unescapes what follows, and the callback gets the
 * section, key and value. parse() collects these as entries, while plainValues() uses the recorded
 * raw offsets to insert bytes into the original text. isReadable() takes no part in the scan; it
 * lets QSettings itself read a temporary copy of a file and watches for exceptions.
 */
#include "core/settingstext.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryFile>

#include <exception>

namespace {

// The scanner below follows QSettings' own INI reader step by step: where a
// line ends, where its value starts and which raw bytes give the first
// character of each element. Anything it saw differently would leave a
// serialized value in place, so the tests compare it with QSettings on many
// generated texts.

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isSpecial(char c)
{
    return c == '\n' || c == '\r' || c == '"' || c == ';' || c == '=' || c == '\\';
}

// One logical line from `pos`: its start, length and the first unquoted '='
// (-1 when none). Comment lines are skipped; a backslash joins the next
// line; a quoted part may span lines.
bool readLine(const QByteArray& data, int& pos, int& lineStart, int& lineLen, int& equalsPos)
{
    const int dataLen = data.size();
    bool inQuotes = false;
    equalsPos = -1;
    lineStart = pos;
    while (lineStart < dataLen && isSpace(data.at(lineStart)))
        ++lineStart;

    int i = lineStart;
    while (i < dataLen) {
        char ch = data.at(i);
        while (!isSpecial(ch)) {
            if (++i == dataLen)
                goto done;
            ch = data.at(i);
        }
        ++i;
        if (ch == '=') {
            if (!inQuotes && equalsPos == -1)
                equalsPos = i - 1;
        } else if (ch == '\n' || ch == '\r') {
            if (i == lineStart + 1) {
                ++lineStart;
            } else if (!inQuotes) {
                // Step back so that pos stays on the line break; the next call skips it as leading
                // space. In "a=1\nb=2" the first call gives start 0, length 3 and equalsPos 1, and
                // the second starts at 4.
                --i;
                goto done;
            }
        } else if (ch == '\\') {
            // The character after a backslash is consumed unseen, so an escaped quote does not
            // toggle inQuotes and an escaped line break does not end the line; a two-byte break
            // counts as one.
            if (i < dataLen) {
                const char c1 = data.at(i++);
                if (i < dataLen) {
                    const char c2 = data.at(i);
                    if ((c1 == '\n' && c2 == '\r') || (c1 == '\r' && c2 == '\n'))
                        ++i;
                }
            }
        } else if (ch == '"') {
            inQuotes = !inQuotes;
        } else { // ';'
            if (i == lineStart + 1) {
                while (i < dataLen && data.at(i) != '\n' && data.at(i) != '\r')
                    ++i;
                while (i < dataLen && isSpace(data.at(i)))
                    ++i;
                lineStart = i;
            } else if (!inQuotes) {
                // Stopping on the ';' makes it the first character of the next call, which then
                // skips it as a comment. "a=1 ;note" gives one line of length 4 and no second
                // line.
                --i;
                goto done;
            }
        }
    }
done:
    pos = i;
    lineLen = i - lineStart;
    // Zero length means that only blanks and comments were left, which ends the loop in
    // forEachValue().
    return lineLen > 0;
}

// Blanks before the limit are kept. scanValue() moves the limit behind each escape, so in "a\t"
// followed by two spaces the decoded tab at index 1 stays and only the spaces go.
void chopTrailingSpaces(QString& s, int limit)
{
    int n = s.size() - 1;
    while (n >= limit && (s.at(n) == QLatin1Char(' ') || s.at(n) == QLatin1Char('\t')))
        s.truncate(n--);
}

struct Value
{
    QStringList elements;
    // Per element: the offset of the raw bytes that gave its first
    // character, or -1 for an empty element.
    QList<int> firstAt;
    bool isList = false;
};

// The elements of the value in data[from, to), unescaped as QSettings does.
Value scanValue(const QByteArray& str, int from, int to, bool utf8)
{
    static const char escapeCodes[][2] = {{'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'},
                                          {'r', '\r'}, {'t', '\t'}, {'v', '\v'}, {'"', '"'},
                                          {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
    Value value;
    QString current;
    int currentFirst = -1;
    bool inQuoted = false;
    bool currentQuoted = false;
    int i = from;
    int chopLimit = 0;

    // Notes where the element's first character came from. For an escape this is the offset of its
    // backslash, so a byte inserted there lands before the whole escape.
    const auto add = [&](const QString& text, int at) {
        if (text.isEmpty())
            return;
        if (current.isEmpty())
            currentFirst = at;
        current += text;
    };
    const auto endElement = [&] {
        value.elements.append(current);
        value.firstAt.append(current.isEmpty() ? -1 : currentFirst);
        current.clear();
        currentFirst = -1;
    };

    bool skipSpaces = true;
    bool normalEntry = true;
    while (true) {
        if (skipSpaces) {
            while (i < to && (str.at(i) == ' ' || str.at(i) == '\t'))
                ++i;
            skipSpaces = false;
            normalEntry = true;
        }
        if (normalEntry) {
            chopLimit = current.size();
            normalEntry = false;
        }
        if (i >= to)
            break;
        const char c = str.at(i);
        if (c == '\\') {
            const int at = i;
            ++i;
            if (i >= to)
                goto end;
            const char e = str.at(i++);
            bool known = false;
            for (const auto& code : escapeCodes) {
                if (e == code[0]) {
                    add(QString(QChar::fromLatin1(code[1])), at);
                    known = true;
                    break;
                }
            }
            if (known) {
                normalEntry = true;
                continue;
            }
            // A numeric escape takes as many digits as follow and keeps the low 16 bits. Both \x40
            // and \100 give 64, which is '@', so plainValues() recognizes these spellings too.
            if (e == 'x' || (e >= '0' && e <= '7')) {
                const bool hex = e == 'x';
                uint val = hex ? 0 : uint(e - '0');
                if (hex) {
                    if (i >= to)
                        goto end;
                    const char d = str.at(i);
                    const bool isHex =
                        (d >= '0' && d <= '9') || (d >= 'A' && d <= 'F') || (d >= 'a' && d <= 'f');
                    // A \x without a hex digit adds nothing; the character after it is scanned
                    // again as ordinary input.
                    if (!isHex) {
                        chopLimit = current.size();
                        continue;
                    }
                }
                while (true) {
                    if (i >= to) {
                        add(QString(QChar(ushort(val & 0xffff))), at);
                        goto end;
                    }
                    char d = str.at(i);
                    if (hex) {
                        if (d >= 'a')
                            d -= 'a' - 'A';
                        if ((d >= '0' && d <= '9') || (d >= 'A' && d <= 'F')) {
                            val = (val << 4) + uint(d <= '9' ? d - '0' : d - 'A' + 10);
                            ++i;
                            continue;
                        }
                    } else if (d >= '0' && d <= '7') {
                        val = (val << 3) + uint(d - '0');
                        ++i;
                        continue;
                    }
                    add(QString(QChar(ushort(val & 0xffff))), at);
                    break;
                }
                normalEntry = true;
                continue;
            }
            if (e == '\n' || e == '\r') {
                if (i < to) {
                    const char e2 = str.at(i);
                    if ((e2 == '\n' || e2 == '\r') && e2 != e)
                        ++i;
                }
            }
            // Any other escaped character is dropped.
            chopLimit = current.size();
            continue;
        }
        if (c == '"') {
            ++i;
            // Stays set until the element ends, so blanks inside quotes are not chopped; those
            // right after the closing quote are skipped instead.
            currentQuoted = true;
            inQuoted = !inQuoted;
            if (!inQuoted)
                skipSpaces = true;
            continue;
        }
        if (c == ',' && !inQuoted) {
            if (!currentQuoted)
                chopTrailingSpaces(current, chopLimit);
            // A trailing comma counts too: "a," gives the elements "a" and "".
            value.isList = true;
            endElement();
            currentQuoted = false;
            ++i;
            skipSpaces = true;
            continue;
        }
        {
            // The run takes the current character untested, because a comma inside quotes gets
            // here too; testing it would give an empty run and no progress. Runs break only at
            // ASCII bytes, so a UTF-8 sequence is not split.
            int j = i + 1;
            while (j < to) {
                const char d = str.at(j);
                if (d == '\\' || d == '"' || d == ',')
                    break;
                ++j;
            }
            add(utf8 ? QString::fromUtf8(str.constData() + i, j - i)
                     : QString::fromLatin1(str.constData() + i, j - i),
                i);
            i = j;
        }
    }
    // Trailing blanks go only when the value ends normally: a value cut off
    // inside an escape keeps them.
    if (!currentQuoted)
        chopTrailingSpaces(current, chopLimit);
end:
    endElement();
    return value;
}

// Visits every key line of the text: the section, the key and the value.
template <typename F> void forEachValue(const QByteArray& data, F&& f)
{
    int pos = 0;
    bool utf8 = false;
    // Only a UTF-8 byte order mark switches to UTF-8; without it the bytes are read as Latin-1.
    // Scanning starts behind the mark, but offsets still count from the start of data, as
    // plainValues() needs.
    if (data.startsWith("\xef\xbb\xbf")) {
        utf8 = true;
        pos = 3;
    }
    QByteArray section;
    int lineStart = 0, lineLen = 0, equalsPos = -1;
    while (readLine(data, pos, lineStart, lineLen, equalsPos)) {
        if (data.at(lineStart) == '[') {
            // The ']' may be missing or lie on a later line; then the rest of this line is the
            // section name.
            const int close = data.indexOf(']', lineStart);
            section = close == -1 || close >= lineStart + lineLen ? data.mid(lineStart + 1, lineLen - 1)
                                                                 : data.mid(lineStart + 1, close - lineStart - 1);
            continue;
        }
        if (equalsPos == -1)
            continue;
        int keyEnd = equalsPos;
        while (keyEnd > lineStart && (data.at(keyEnd - 1) == ' ' || data.at(keyEnd - 1) == '\t'))
            --keyEnd;
        f(section, data.mid(lineStart, keyEnd - lineStart),
          scanValue(data, equalsPos + 1, lineStart + lineLen, utf8));
    }
}

} // namespace

namespace SettingsText {

QList<Entry> parse(const QByteArray& text)
{
    QList<Entry> entries;
    forEachValue(text, [&entries](const QByteArray& section, const QByteArray& key, const Value& value) {
        Entry entry;
        entry.section = section;
        entry.key = key;
        entry.elements = value.elements;
        entry.isList = value.isList;
        entries.append(entry);
    });
    return entries;
}

QByteArray plainValues(const QByteArray& text, int* escaped)
{
    QList<int> marks;
    forEachValue(text, [&marks](const QByteArray&, const QByteArray&, const Value& value) {
        for (int k = 0; k < value.elements.size(); ++k) {
            // The test is on the unescaped text, so quoted and escaped forms match as well. In
            // k="@a" the mark is offset 3, behind the quote, and the result is k="@@a".
            if (value.elements.at(k).startsWith(QLatin1Char('@')))
                marks.append(value.firstAt.at(k));
        }
    });
    if (escaped)
        *escaped = marks.size();
    if (marks.isEmpty())
        return text;
    // The marks come in text order; insert from the back so the earlier
    // offsets stay valid.
    QByteArray result = text;
    // For a=@x,@y the marks are 2 and 5; inserting at 5 first leaves 2 correct.
    for (int k = marks.size() - 1; k >= 0; --k)
        result.insert(marks.at(k), '@');
    return result;
}

// False comes only from an exception thrown while the copy is read; a file that is missing, cannot
// be opened or cannot be copied gives true.
bool isReadable(const QString& path)
{
    if (!QFileInfo::exists(path))
        return true;
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly))
        return true; // nothing QSettings could read either
    // The copy is owner-only (QTemporaryFile's default) and lives beside
    // the file, which is as private as the file itself.
    QTemporaryFile copy(QFileInfo(path).absolutePath() + QStringLiteral("/.check-XXXXXX.ini"));
    if (!copy.open() || copy.write(source.readAll()) < 0 || !copy.flush())
        return true;
    // Closing leaves the file on disk until copy is destroyed, so QSettings can open it by name.
    copy.close();
    try {
        QSettings settings(copy.fileName(), QSettings::IniFormat);
        const QStringList keys = settings.allKeys();
        for (const QString& key : keys)
            settings.value(key);
    } catch (const std::exception&) {
        return false;
    } catch (...) {
        return false;
    }
    return true;
}

} // namespace SettingsText
