#include "views/numeric/numericcommon.h"

#include "core/poweranalyzer.h"

#include <QFont>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <qdrawutil.h>

namespace Numeric {

bool mirrorsDisplay(const PowerAnalyzer* analyzer)
{
    const PowerAnalyzer* pa = analyzer ? analyzer : PowerAnalyzer::instance();
    return pa->isDisplayMirroring();
}

QString sigmaText()
{
    return QStringLiteral("\u03a3");
}

int elementFromText(const QString& text)
{
    if (text == QLatin1String("Element1"))
        return 0;
    if (text == QLatin1String("Element2"))
        return 1;
    if (text == QLatin1String("Element3"))
        return 2;
    return 3;
}

QString textFromElement(int element)
{
    if (element >= 3)
        return sigmaText();
    if (element < 0)
        element = 0;
    return QStringLiteral("Element%1").arg(element + 1);
}

bool isThreeCardFamily(const PowerAnalyzer* analyzer)
{
    return analyzer && analyzer->isThreeCardDevice();
}

bool isSingleCardFamily(const PowerAnalyzer* analyzer)
{
    return analyzer && analyzer->isSingleCardDevice();
}

int maxHarmonicOrder(const PowerAnalyzer* analyzer)
{
    return Numeric::isThreeCardFamily(analyzer) ? 50 : 100;
}

const QPixmap& picture(const QString& path)
{
    static QHash<QString, QPixmap> cache;
    auto it = cache.find(path);
    if (it == cache.end())
        it = cache.insert(path, QPixmap(path));
    return it.value();
}

void drawCell(QPainter* painter, const QRect& rect, const QPixmap& picture, const QColor& pen,
              const QFont& font, const QString& text)
{
    if (!picture.isNull()) {
        const QMargins margins(4, 4, 4, 4);
        qDrawBorderPixmap(painter, rect, margins, picture, picture.rect(), margins);
    }
    painter->setPen(pen);
    painter->setFont(font);
    painter->drawText(rect, Qt::AlignCenter, text);
}

QString fontFamily()
{
    return QStringLiteral("微软雅黑");
}

} // namespace Numeric
