/*
 * Holds what the "Utility" page shows and changes. On a settings update it copies the analyzer's
 * identity and option flags, builds the card and model texts from them, and emits initialized once
 * all of it is in place. The setters go the other way: they drop unchanged values, store new ones
 * and announce or send them. A factory reset starts a timer, and configuration blocks are ignored
 * until it has run out; the next one after that reports the end through initFinished.
 */
#include "setup/system/system.h"

#include "core/poweranalyzer.h"
#include "core/settings.h"

#include <QDateTime>
#include <QDir>

namespace {

const QChar kSigma(0x03a3);

QString documentsBase()
{
    // Only the path text is built here; the folder is neither checked nor created.
    return QDir::homePath() + QStringLiteral("/Documents/PA");
}

} // namespace

// The two path defaults come from static functions, so they can be called while the object is
// still being built. resetSettings repeats these defaults and those in the class, so the two
// places must be changed together.
System::System(QObject* parent)
    : Worker(parent),
      m_fileName(QStringLiteral("File")),
      m_imageName(QStringLiteral("Image")),
      m_filePath(defaultFilePath()),
      m_imagePath(defaultImagePath())
{
    // Single shot matters: the timer turns inactive by itself after 5000 ms, and onConfigUpdated
    // stays silent as long as it is active. The precise type avoids the roughly 5 percent
    // tolerance of a coarse timer, here about 250 ms, because this pause has to end before the
    // stream's own.
    m_resetWait.setSingleShot(true);
    m_resetWait.setTimerType(Qt::PreciseTimer);
    m_resetWait.setInterval(ResetPauseMs);
}

System::~System() = default;

QString System::defaultFilePath()
{
    return documentsBase() + QStringLiteral("/FileSave");
}

QString System::defaultImagePath()
{
    return documentsBase() + QStringLiteral("/ImageSave");
}

void System::setResolution(uint value)
{
    // An unchanged value sends no command and no signal, so choosing the same button twice does
    // not bother the instrument.
    if (value == m_resolution)
        return;
    m_resolution = value;
    writeScpi(QStringLiteral("DISP:UTIL:RESO %1\n").arg(value));
    emit resolutionChanged();
    // The analyzer has to learn the new value too, because onSettingsUpdated reads the resolution
    // back from it and overwrites the member.
    if (m_analyzer)
        m_analyzer->setResolution(value);
}

void System::setCrestFactor(double value)
{
    if (value == m_crestFactor)
        return;
    m_crestFactor = value;
    // The sign carries the mode: -6.0 is sent as "A6", while 3.0 goes out as "3" and 6.0 as "6".
    const QString arg = value == -6.0 ? QStringLiteral("A6") : QString::number(value);
    writeScpi(QStringLiteral("DISP:UTIL:CRES %1\n").arg(arg));
    emit crestFactorChanged();
    if (m_analyzer)
        m_analyzer->setCrestFactor(value);
}

void System::setZeroSuppression(bool on)
{
    if (on == m_zeroSuppression)
        return;
    m_zeroSuppression = on;
    writeScpi(QStringLiteral(":FACTory:ZEROSUPPression %1\n").arg(on ? 1 : 0));
    if (m_analyzer)
        m_analyzer->setZero(on);
}

// Generates the setters of the program's own preferences. They send no command; an equal value
// returns before the signal, so listeners hear real changes only.
#define SYSTEM_SETTER(Setter, Type, member, signal)                                                          \
    void System::Setter(Type value)                                                                          \
    {                                                                                                        \
        if (value == member)                                                                                 \
            return;                                                                                          \
        member = value;                                                                                      \
        emit signal();                                                                                       \
    }

SYSTEM_SETTER(setStoreMode, uint, m_storeMode, storeModeChanged)
SYSTEM_SETTER(setFileAutoName, bool, m_isFileAutoName, fileAutoNameChanged)
SYSTEM_SETTER(setImageAutoName, bool, m_isImageAutoName, imageAutoNameChanged)
SYSTEM_SETTER(setFileName, const QString&, m_fileName, fileNameChanged)
SYSTEM_SETTER(setImageName, const QString&, m_imageName, imageNameChanged)
SYSTEM_SETTER(setFilePath, const QString&, m_filePath, filePathChanged)
SYSTEM_SETTER(setImagePath, const QString&, m_imagePath, imagePathChanged)

#undef SYSTEM_SETTER

void System::onPASet()
{
    // Unique connections keep a repeated call with the same analyzer from connecting twice, which
    // would run the slots and forward the signal twice per event.
    if (!m_analyzer)
        return;
    connect(m_analyzer, &PowerAnalyzer::storeStatusChanged, this, &System::onStoreStatusChanged,
            Qt::UniqueConnection);
    connect(m_analyzer, &PowerAnalyzer::instrucmentStoreStarted, this, &System::onInstrumentStoreStarted,
            Qt::UniqueConnection);
    // From now on every change of the place of storage is announced to the
    // storage worker, whoever makes it.
    connect(this, &System::storeModeChanged, m_analyzer, &PowerAnalyzer::storeModeChanged,
            Qt::UniqueConnection);
}

void System::onInstrumentStoreStarted()
{
    // Storage runs on the instrument: the preference follows it.
    setStoreMode(1);
}

void System::onStoreStatusChanged(const QString& status)
{
    // Only the exact status "Reset" gives true; any other text counts as storage in use and locks
    // the page's storage controls.
    emit storeStatusChanged(status == QLatin1String("Reset"));
}

void System::onConfigUpdated()
{
    // Outside the pause each configuration block emits initFinished, also when no reset was asked
    // for, so receivers must cope with an unexpected one.
    if (m_resetWait.isActive())
        return;
    emit initFinished();
}

// Builds four texts in step, one entry per element, which the page splits again at the commas; no
// entry may therefore contain a comma itself. On a three-card model with mask 5 (bits 0 and 2) the
// states read "ON,OFF,ON".
void System::readCards()
{
    m_cardTypeText.clear();
    m_cardStateText.clear();
    m_calibrationDateText.clear();
    m_rangeText.clear();
    m_elementList.removeAll(QString(kSigma));

    // With no analyzer the mask is 0, so no card counts as installed. The unguarded
    // m_analyzer->cardTime call below relies on this.
    const int mask = m_analyzer ? m_analyzer->elementMask() : 0;
    const QString model = m_analyzer ? m_analyzer->model() : QString();
    const int maxVoltage = m_analyzer ? m_analyzer->maxVoltage() : 1000;
    for (int i = 0; i < m_elementList.size(); ++i) {
        const QString& name = m_elementList.at(i);
        // "Element1" is element 0; a name without a number is no element.
        bool ok = false;
        // "Element2" gives 2 - 1 = 1 and is tested against bit 1 of the mask. The range check
        // comes before the shift, since shifting by a negative count is undefined.
        const int n = name.right(1).toInt(&ok) - 1;
        const bool valid = ok && n >= 0 && n < 3;
        const bool installed = valid && (mask & (1 << n));
        m_cardTypeText += installed ? QStringLiteral("Power\nCard") : QStringLiteral("None");
        m_cardStateText += installed ? QStringLiteral("ON") : QStringLiteral("OFF");
        if (installed) {
            const QDateTime time = QDateTime::fromSecsSinceEpoch(qint64(m_analyzer->cardTime(n)));
            m_calibrationDateText += time.toString(QStringLiteral("yyyy-MM-dd\nhh:mm:ss"));
        } else {
            m_calibrationDateText += QStringLiteral("None");
        }

        // Later rules override earlier ones: the input type, then the three-card rule, then the
        // model name. A three-card model whose name contains "Dulmeth" thus ends at "5A", whatever
        // its inputs are.
        QString current = QStringLiteral("50A");
        if (valid && m_analyzer) {
            const uint input = m_analyzer->currentInputType(n);
            if (input == 1 || input == 2)
                current = QStringLiteral("20A");
        }
        if (m_threeCard)
            current = QStringLiteral("20A");
        if (model.contains(QLatin1String("Dulmeth")))
            current = QStringLiteral("5A");
        else if (model.contains(QLatin1String("Essavar")))
            current = QStringLiteral("50A");
        m_rangeText += QStringLiteral("%1V /\n%2").arg(maxVoltage).arg(current);

        // A single-card instrument has one card, whatever the list says.
        if (!m_threeCard)
            break;
        // A separator goes only between entries, so splitting yields no empty one at the end.
        if (i + 1 < m_elementList.size()) {
            m_cardTypeText += QLatin1Char(',');
            m_cardStateText += QLatin1Char(',');
            m_calibrationDateText += QLatin1Char(',');
            m_rangeText += QLatin1Char(',');
        }
    }
}

// Besides building the text this emits hideDaTab, so each call also updates the D/A tab. GPIB and
// D/A outputs on a three-card model give "/IG/DA12". The option flags and m_threeCard must be set
// before the call.
QString System::optionText()
{
    QString text;
    if (m_hasGpib)
        text += QStringLiteral("/IG");
    if (m_hasDa4)
        text += m_threeCard ? QStringLiteral("/DA12") : QStringLiteral("/DA4");
    emit hideDaTab(m_hasDa4);
    if (m_hasEx) {
        const bool ex1 = m_analyzer && m_analyzer->extSensorOption(0) == 10;
        text += ex1 ? QStringLiteral("/EX1") : QStringLiteral("/EX2");
    }
    if (m_hasHa)
        text += QStringLiteral("/HA");
    return text;
}

void System::onSettingsUpdated()
{
    PowerAnalyzer* pa = m_analyzer;
    // These members are filled first because readCards and optionText read them. Without an
    // analyzer they fall back to empty or false, which clears what an earlier instrument left
    // behind.
    m_threeCard = pa && pa->isThreeCardDevice();
    m_version = pa ? pa->appVersion() : QString();
    m_serialNumber = pa ? pa->serialNumber() : QString();
    m_macAddress = pa ? pa->macAddress() : QString();
    m_hasDa4 = pa && pa->hasDa4();
    m_hasEx = pa && pa->hasEx();
    m_hasHa = pa && pa->hasHa();
    m_hasGpib = pa && pa->hasGpib();

    readCards();

    const QString options = optionText();
    m_modelText = pa ? pa->rawModel() : QString();
    if (!options.isEmpty())
        m_modelText += QLatin1Char('(') + options + QLatin1Char(')');

    // The instrument's own values, taken without a command back.
    if (pa) {
        m_resolution = pa->resolution();
        m_crestFactor = pa->crestFactor();
        m_zeroSuppression = pa->isZero();
    }
    emit initialized();
}

void System::resetSettings()
{
    // The instrument resets these itself on "*RST".
    m_resolution = 5;
    // Assigned directly, since the setters would send a command for each value. The analyzer's
    // copies are changed as well, or the next settings update would bring the old values back.
    m_crestFactor = 3.0;
    m_zeroSuppression = true;
    if (m_analyzer) {
        m_analyzer->setResolution(5);
        m_analyzer->setCrestFactor(3.0);
        m_analyzer->setZero(true);
    }

    // The remaining preferences go through their setters, so those that really change are
    // announced.
    setStoreMode(0);
    setFileAutoName(true);
    setFileName(QStringLiteral("File"));
    setFilePath(defaultFilePath());
    setImageAutoName(true);
    setImageName(QStringLiteral("Image"));
    setImagePath(defaultImagePath());
    emit initialized();
}

void System::doReset()
{
    // The command goes out first, then the timer starts, and only then is the analyzer told to be
    // busy for the same time; this order lets the timer here end first. The program's settings are
    // reset even when no analyzer is set.
    writeScpi(QByteArray("*RST\n"));
    m_resetWait.start();
    if (m_analyzer)
        emit m_analyzer->busy(ResetPauseMs);
    Settings::resetAll();
}
