/*
 * Answers which measuring ranges and which logo belong to an instrument model. create() turns a
 * Model value into an object of the matching class, whose range methods pick one of two fixed
 * lists by the crest factor that the PowerAnalyzer singleton holds at the moment of the call.
 * Current ranges first check the external sensor of the element; voltage ranges do not. In each
 * pair of lists the second holds half the value of the first at the same position, so an entry
 * added to one needs its partner in the other.
 */
#include "link/abstractdevice.h"

#include "core/poweranalyzer.h"

#include <QMetaEnum>
#include <QtGlobal>

namespace {

// Puts "Auto" at index 0, so a range sits one place further on than in the literal list: "100mA",
// at 0 in Dulmeth's first list, is at 1 in the result.
QStringList withAuto(const QStringList& ranges)
{
    return QStringList{QStringLiteral("Auto")} + ranges;
}

} // namespace

AbstractDevice::AbstractDevice(QObject* parent) : QObject(parent) {}

// Inside this class the bare names are the enumerators, so the leading :: is needed to reach the
// classes. The objects get no QObject parent, which leaves the shared pointer as their only owner;
// a parent as well could delete them twice.
QSharedPointer<AbstractDevice> AbstractDevice::create(Model model)
{
    switch (model) {
    case Arvex:
        return QSharedPointer<AbstractDevice>(new ::Arvex());
    case Bristan:
        return QSharedPointer<AbstractDevice>(new ::Bristan());
    case Corvane:
        return QSharedPointer<AbstractDevice>(new ::Corvane());
    case Dulmeth:
        return QSharedPointer<AbstractDevice>(new ::Dulmeth());
    case Essavar:
        return QSharedPointer<AbstractDevice>(new ::Essavar());
    case Forlin:
        return QSharedPointer<AbstractDevice>(new ::Forlin());
    default:
        return QSharedPointer<AbstractDevice>();
    }
}

bool AbstractDevice::isModelSupported(const QString& name)
{
    if (name.isEmpty())
        return false;
    // Only the bare model names: QMetaEnum::keyToValue would also take the
    // scoped form "AbstractDevice::Corvane".
    const QMetaEnum models = QMetaEnum::fromType<Model>();
    for (int i = 0; i < models.keyCount(); ++i) {
        // Count is a key of the enum too, so a matching name is not enough: "Count" matches with
        // value 6 and the range check turns it down.
        if (name == QLatin1String(models.key(i)))
            return models.value(i) >= Arvex && models.value(i) < Count;
    }
    return false;
}

bool AbstractDevice::isCrestFactor3()
{
    // The comparison is relative, so a value off from 3.0 only by rounding still counts. Any other
    // factor selects the second list in the callers.
    return qFuzzyCompare(PowerAnalyzer::instance()->crestFactor(), 3.0);
}

bool AbstractDevice::isExtSensorOn(int element)
{
    return PowerAnalyzer::instance()->isExtSensorOn(element);
}

QStringList AbstractDevice::extSensorRanges()
{
    if (isCrestFactor3())
        return withAuto({"50mV", "100mV", "200mV", "500mV", "1V", "2V", "2.5V", "5V", "10V"});
    return withAuto({"25mV", "50mV", "100mV", "250mV", "500mV", "1V", "1.25V", "2.5V", "5V"});
}

// The sensor is checked first because its ranges are voltages and replace the ampere lists
// altogether. Both ways add "Auto" once, so callers pass their lists without it.
QStringList AbstractDevice::pickCurrentRanges(int element, const QStringList& cf3, const QStringList& cf6)
{
    if (isExtSensorOn(element))
        return extSensorRanges();
    return withAuto(isCrestFactor3() ? cf3 : cf6);
}

QStringList SingleCardDevice::voltageRanges() const
{
    if (isCrestFactor3())
        return withAuto({"6V", "10V", "15V", "30V", "60V", "100V", "150V", "300V", "600V", "1000V"});
    return withAuto({"3V", "5V", "7.5V", "15V", "30V", "50V", "75V", "150V", "300V", "500V"});
}

QStringList ThreeCardDevice::voltageRanges() const
{
    if (isCrestFactor3())
        return withAuto({"15V", "30V", "60V", "150V", "300V", "600V", "1000V"});
    return withAuto({"7.5V", "15V", "30V", "75V", "150V", "300V", "500V"});
}

// Differs from voltageRanges() of this class in the top entry only: 1500V for 1000V, and 750V for
// 500V.
QStringList ThreeCardDevice::highVoltageRanges()
{
    if (isCrestFactor3())
        return withAuto({"15V", "30V", "60V", "150V", "300V", "600V", "1500V"});
    return withAuto({"7.5V", "15V", "30V", "75V", "150V", "300V", "750V"});
}

// The argument stays unnamed because the two-list overload in SingleCardDevice asks for element 0
// whatever the caller passes.
QStringList Arvex::currentRanges(int) const
{
    return pickCurrentRanges(
        {"5mA", "10mA", "20mA", "50mA", "100mA", "200mA", "500mA", "1A", "2A", "5A", "10A", "20A"},
        {"2.5mA", "5mA", "10mA", "25mA", "50mA", "100mA", "250mA", "500mA", "1A", "2.5A", "5A", "10A"});
}

QString Arvex::logoPath() const
{
    return QStringLiteral(":/logo/Arvex_logo.png");
}

QStringList Bristan::currentRanges(int) const
{
    return pickCurrentRanges({"1A", "2A", "5A", "10A", "20A", "50A"},
                             {"500mA", "1A", "2.5A", "5A", "10A", "25A"});
}

QString Bristan::logoPath() const
{
    return QStringLiteral(":/logo/Bristan_logo.png");
}

// The element is passed on, so elements can differ: at crest factor 3 with only the sensor of
// element 1 on, element 1 gets "Auto", "50mV" and so on, element 0 "Auto", "500mA" and so on.
QStringList Corvane::currentRanges(int element) const
{
    return pickCurrentRanges(element, {"500mA", "1A", "2A", "5A", "10A", "20A"},
                             {"250mA", "500mA", "1A", "2.5A", "5A", "10A"});
}

QString Corvane::logoPath() const
{
    return QStringLiteral(":/logo/Corvane_logo.png");
}

QStringList Dulmeth::voltageRanges() const
{
    return highVoltageRanges();
}

QStringList Dulmeth::currentRanges(int element) const
{
    return pickCurrentRanges(element, {"100mA", "200mA", "500mA", "1A", "2A", "5A"},
                             {"50mA", "100mA", "250mA", "500mA", "1A", "2.5A"});
}

QString Dulmeth::logoPath() const
{
    return QStringLiteral(":/logo/Dulmeth_logo.png");
}

QStringList Essavar::voltageRanges() const
{
    return highVoltageRanges();
}

QStringList Essavar::currentRanges(int element) const
{
    return pickCurrentRanges(element, {"1A", "2A", "5A", "10A", "20A", "50A"},
                             {"500mA", "1A", "2.5A", "5A", "10A", "25A"});
}

QString Essavar::logoPath() const
{
    return QStringLiteral(":/logo/Essavar_logo.png");
}

QStringList Forlin::voltageRanges() const
{
    return highVoltageRanges();
}

QStringList Forlin::currentRanges(int element) const
{
    return pickCurrentRanges(element, {"500mA", "1A", "2A", "5A", "10A", "20A"},
                             {"250mA", "500mA", "1A", "2.5A", "5A", "10A"});
}

QString Forlin::logoPath() const
{
    return QStringLiteral(":/logo/Forlin_logo.png");
}
