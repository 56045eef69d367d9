#include "views/numeric/numericcommon.h"

#include "core/poweranalyzer.h"

#include <QFont>
#include <QHash>
#include <QPainter>
#include <QPaintDevice>
#include <QPixmap>
#include <QStaticText>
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

namespace {

// Kept pictures and texts are dropped all at once past these counts: a
// table shows a few sizes and some dozens of texts at a time.
constexpr int kMaxBackgrounds = 64;
constexpr int kMaxTexts = 1024;

// The cell picture stretched to one size (4-pixel margins kept), made once.
const QPixmap& cellBackground(const QPixmap& picture, const QSize& size, qreal ratio)
{
    using Key = QPair<qint64, QPair<quint64, qreal>>;
    static QHash<Key, QPixmap> cache;
    const Key key(picture.cacheKey(), qMakePair((quint64(quint32(size.width())) << 32) | quint32(size.height()), ratio));
    auto it = cache.find(key);
    if (it != cache.end())
        return it.value();
    if (cache.size() >= kMaxBackgrounds)
        cache.clear();
    QPixmap stretched(size * ratio);
    stretched.setDevicePixelRatio(ratio);
    stretched.fill(Qt::transparent);
    {
        QPainter painter(&stretched);
        const QMargins margins(4, 4, 4, 4);
        qDrawBorderPixmap(&painter, QRect(QPoint(0, 0), size), margins, picture, picture.rect(), margins);
    }
    return cache.insert(key, stretched).value();
}

// A cell text laid out once per font: only a new text is laid out again.
const QStaticText& cellText(const QString& text, const QFont& font)
{
    // By font, then text. A font hashes and compares by what it asks for;
    // its key would be a text built on every look-up.
    static QHash<QFont, QHash<QString, QStaticText>> cache;
    static int count = 0;
    if (count >= kMaxTexts) {
        cache.clear();
        count = 0;
    }
    QHash<QString, QStaticText>& texts = cache[font];
    auto it = texts.find(text);
    if (it == texts.end()) {
        QStaticText laidOut(text);
        laidOut.setTextFormat(Qt::PlainText);
        laidOut.setPerformanceHint(QStaticText::AggressiveCaching);
        laidOut.prepare(QTransform(), font);
        it = texts.insert(text, laidOut);
        ++count;
    }
    return it.value();
}

} // namespace

void drawCell(QPainter* painter, const QRect& rect, const QPixmap& picture, const QColor& pen,
              const QFont& font, const QString& text)
{
    if (!picture.isNull() && rect.isValid())
        painter->drawPixmap(rect.topLeft(), cellBackground(picture, rect.size(), painter->device()->devicePixelRatioF()));
    if (text.isEmpty())
        return;
    painter->setPen(pen);
    painter->setFont(font);
    const QStaticText& laidOut = cellText(text, font);
    const QSizeF size = laidOut.size();
    painter->drawStaticText(QPointF(rect.x() + (rect.width() - size.width()) / 2,
                                    rect.y() + (rect.height() - size.height()) / 2),
                            laidOut);
}

QString fontFamily()
{
    return QStringLiteral("微软雅黑");
}

} // namespace Numeric
