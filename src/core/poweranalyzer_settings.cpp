// The mirror of the instrument's settings: the settings object on the INI
// file that the stream engine rewrites with every settings packet, the
// generic read and write, and the key forms shared by the typed accessors.

#include "core/poweranalyzer.h"

#include "core/dataprocessor.h"
#include "core/privatefiles.h"
#include "core/settingstext.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

QString PowerAnalyzer::mirrorFilePath()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("PA"),
                     QStringLiteral("PowerAnalyzer"))
        .fileName();
}

bool PowerAnalyzer::writeSettingsMirror(const QByteArray& text)
{
    const QString path = mirrorFilePath();
    // On a fresh machine the folder may not exist yet.
    PrivateFiles::makeFolder(QFileInfo(path).absolutePath(), true);
    int escaped = 0;
    const QByteArray plain = SettingsText::plainValues(text, &escaped);
    if (escaped > 0)
        qWarning("Settings packet: %d value(s) starting with '@' kept as plain text", escaped);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    PrivateFiles::restrict(path);
    const bool written = file.write(plain) == plain.size();
    file.close();
    return written;
}

void PowerAnalyzer::reloadSettings()
{
    delete m_settings;
    m_settings = new QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("PA"),
                               QStringLiteral("PowerAnalyzer"));
    m_dataProcessor->settingsChanged();
}

QVariant PowerAnalyzer::value(const QString& key, const QVariant& defaultValue) const
{
    if (!m_settings || key.isEmpty())
        return defaultValue;
    return m_settings->value(key, defaultValue);
}

void PowerAnalyzer::setValue(const QString& key, const QVariant& value)
{
    if (!m_settings || key.isEmpty())
        return;
    m_settings->setValue(key, value);
    m_dataProcessor->settingsChanged();
    // Written through at once: the next settings packet rewrites the file
    // and must find nothing pending that would be merged back over it.
    m_settings->sync();
}

QString PowerAnalyzer::elementKey(const char* pattern, int element)
{
    return QString::fromLatin1(pattern).arg(element);
}

QString PowerAnalyzer::letterKey(const char* pattern, int letter)
{
    // Only 0 to 3 name a display area. Any other index gives no key, so the
    // getter answers its default and the setter writes nothing.
    static const QString letters = QStringLiteral("ABCD");
    if (letter < 0 || letter >= letters.size())
        return QString();
    return QString::fromLatin1(pattern).arg(letters.at(letter));
}

QString PowerAnalyzer::channelKey(const char* pattern, int channel)
{
    return QString::fromLatin1(pattern).arg(channel + 1);
}
