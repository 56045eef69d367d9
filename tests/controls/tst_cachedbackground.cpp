#include "support/paintcounter.h"
#include "support/testenv.h"

#include "controls/cachedbackground.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>
#include <QVBoxLayout>

// A style sheet background drawn from a kept picture: the same pixels as the
// style draws, a new picture only for a new size, state or style, and a
// repaint of an ancestor reaching the contents only where asked.
class TestCachedBackground : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_opaque, m_rounded, m_other, m_opaqueOther, m_leftToRight, m_noisy, m_roundedWide;

    // A parent with a loud background and one styled panel filling it
    // but for a margin, a label inside.
    struct Scene
    {
        QWidget parent;
        QFrame* panel;
        QLabel* label;
        explicit Scene(const QString& style)
        {
            parent.setAutoFillBackground(true);
            QPalette palette;
            palette.setColor(QPalette::Window, Qt::red);
            parent.setPalette(palette);
            auto* layout = new QVBoxLayout(&parent);
            layout->setContentsMargins(7, 7, 7, 7);
            panel = new QFrame(&parent);
            panel->setObjectName(QStringLiteral("panel"));
            panel->setStyleSheet(style);
            layout->addWidget(panel);
            auto* inner = new QVBoxLayout(panel);
            label = new QLabel(QStringLiteral("42.0 V"), panel);
            inner->addWidget(label);
            parent.resize(301, 163);
            parent.show();
        }
        // Lays a frame styled `style` over the whole panel, in place of its
        // contents.
        QFrame* cover(const QString& style)
        {
            auto* layout = new QVBoxLayout;
            layout->setContentsMargins(0, 0, 0, 0);
            delete panel->layout();
            panel->setLayout(layout);
            auto* frame = new QFrame(panel);
            frame->setObjectName(QStringLiteral("cover"));
            frame->setStyleSheet(style);
            layout->addWidget(frame);
            return frame;
        }
        // Focus only where a test gives it.
        void focusPanel()
        {
            panel->setFocusPolicy(Qt::StrongFocus);
            parent.activateWindow();
            panel->setFocus();
        }
        QImage shot() { return parent.grab().toImage().convertToFormat(QImage::Format_ARGB32); }
    };

    static QString savePicture(const QString& path, const QSize& size, const QColor& fill, bool roundCorners,
                               Qt::Orientation across = Qt::Vertical)
    {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient gradient(0, 0, across == Qt::Horizontal ? size.width() : 0,
                                 across == Qt::Vertical ? size.height() : 0);
        gradient.setColorAt(0, fill);
        gradient.setColorAt(1, fill.darker(200));
        painter.setBrush(gradient);
        painter.setPen(QPen(Qt::cyan, 1));
        if (roundCorners)
            painter.drawRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), 4, 4);
        else
            painter.fillRect(image.rect(), gradient);
        painter.end();
        image.save(path);
        return path;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_opaque = savePicture(m_dir.filePath("opaque.png"), QSize(64, 30), QColor("#2c5f7c"), false);
        m_rounded = savePicture(m_dir.filePath("rounded.png"), QSize(20, 14), QColor("#28313b"), true);
        m_other = savePicture(m_dir.filePath("other.png"), QSize(20, 14), QColor("#4a3024"), true);
        m_opaqueOther = savePicture(m_dir.filePath("opaque2.png"), QSize(40, 20), QColor("#7c2c5f"), false);
        m_leftToRight = savePicture(m_dir.filePath("across.png"), QSize(64, 30), QColor("#2c7c5f"), false,
                                    Qt::Horizontal);
        m_roundedWide = savePicture(m_dir.filePath("roundedwide.png"), QSize(120, 40), QColor("#28313b"), true);
        // No two neighbouring columns or rows alike.
        QImage noise(97, 61, QImage::Format_RGB32);
        for (int y = 0; y < noise.height(); ++y) {
            for (int x = 0; x < noise.width(); ++x)
                noise.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * 7 + y * 53) % 256, (x * y) % 256));
        }
        m_noisy = m_dir.filePath("noisy.png");
        QVERIFY(noise.save(m_noisy));
    }

    void looksAsTheStyleDrawsIt_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<bool>("focused");
        QTest::addColumn<bool>("opaque");
        const QString stretched = QStringLiteral("QFrame#panel{border-image:url(%1);}").arg(m_opaque);
        const QString sliced = QStringLiteral("QFrame#panel{border-image:url(%1) 3 3 3 3;border-width:3px;}"
                                              "QFrame#panel:focus{border-image:url(%2) 3 3 3 3;border-width:3px;}")
                                   .arg(m_rounded, m_other);
        QTest::newRow("stretched opaque picture") << stretched << false << true;
        QTest::newRow("sliced picture, transparent corners") << sliced << false << false;
        QTest::newRow("sliced picture, focus state") << sliced << true << false;
        QTest::newRow("plain colour") << QStringLiteral("QFrame#panel{background:black;}") << false << true;
        QTest::newRow("stretched picture, changing across")
            << QStringLiteral("QFrame#panel{border-image:url(%1);}").arg(m_leftToRight) << false << true;
        QTest::newRow("stretched picture, changing everywhere")
            << QStringLiteral("QFrame#panel{border-image:url(%1);}").arg(m_noisy) << false << true;
    }

    void looksAsTheStyleDrawsIt()
    {
        QFETCH(QString, style);
        QFETCH(bool, focused);
        QFETCH(bool, opaque);
        Scene styled(style);
        Scene cached(style);
        QVERIFY(QTest::qWaitForWindowExposed(&styled.parent));
        QVERIFY(QTest::qWaitForWindowExposed(&cached.parent));
        auto* background = CachedBackground::install(cached.panel);
        QCOMPARE(CachedBackground::install(cached.panel), background);
        // One window has the focus at a time: each is shot while it has it.
        if (focused) {
            styled.focusPanel();
            QTRY_VERIFY(styled.panel->hasFocus());
        }
        const QImage expected = styled.shot();
        if (focused) {
            cached.focusPanel();
            QTRY_VERIFY(cached.panel->hasFocus());
        }
        QCOMPARE(cached.shot(), expected);
        // Drawn again from the kept picture: still the same.
        QCOMPARE(cached.shot(), expected);
        QCOMPARE(background->pictureCount(), 1);
        QCOMPARE(background->isOpaque(), opaque);
        // The margin keeps the parent's colour: nothing painted outside.
        QCOMPARE(QColor(expected.pixel(2, 2)), QColor(Qt::red));
    }

    // A panel the width of the window costs a picture its size only where
    // the picture changes all across; one stretched from a border picture
    // repeats a column (or row) and is kept in a small part of that.
    void stretchedPictureIsKeptSmall_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<bool>("small");
        QTest::newRow("changing downwards")
            << QStringLiteral("QFrame#panel{border-image:url(%1);}").arg(m_opaque) << true;
        QTest::newRow("changing across")
            << QStringLiteral("QFrame#panel{border-image:url(%1);}").arg(m_leftToRight) << true;
        QTest::newRow("rounded corners")
            << QStringLiteral("QFrame#panel{border-image:url(%1) 3 3 3 3;border-width:3px;}").arg(m_roundedWide)
            << true;
        QTest::newRow("changing everywhere")
            << QStringLiteral("QFrame#panel{border-image:url(%1);}").arg(m_noisy) << false;
    }

    void stretchedPictureIsKeptSmall()
    {
        QFETCH(QString, style);
        QFETCH(bool, small);
        Scene styled(style);
        Scene cached(style);
        styled.parent.resize(1100, 620);
        cached.parent.resize(1100, 620);
        QVERIFY(QTest::qWaitForWindowExposed(&styled.parent));
        QVERIFY(QTest::qWaitForWindowExposed(&cached.parent));
        auto* background = CachedBackground::install(cached.panel);
        QCOMPARE(cached.shot(), styled.shot());
        const qint64 whole = qint64(cached.panel->width()) * cached.panel->height() * 4;
        if (small)
            QVERIFY2(background->pictureBytes() * 4 < whole, qPrintable(QString::number(background->pictureBytes())));
        else
            QCOMPARE(background->pictureBytes(), whole);
    }

    // A hidden panel keeps no picture; shown again it looks as before.
    void hiddenPanelKeepsNoPicture()
    {
        const QString style = QStringLiteral("QFrame#panel{border-image:url(%1) 3 3 3 3;border-width:3px;}")
                                  .arg(m_rounded);
        Scene styled(style);
        Scene cached(style);
        QVERIFY(QTest::qWaitForWindowExposed(&styled.parent));
        QVERIFY(QTest::qWaitForWindowExposed(&cached.parent));
        auto* background = CachedBackground::install(cached.panel);
        const QImage expected = styled.shot();
        QCOMPARE(cached.shot(), expected);
        QVERIFY(background->holdsPicture());
        cached.panel->hide();
        QVERIFY(!background->holdsPicture());
        cached.panel->show();
        QCOMPARE(cached.shot(), expected);
        QVERIFY(background->holdsPicture());
    }

    // On screen Qt paints nothing beneath a child it knows to be opaque:
    // a panel such a child covers whole lets its picture go without being
    // painted again.
    void panelCoveredOnScreenLetsItsPictureGo()
    {
        const QString panelStyle = QStringLiteral("QFrame#panel{border-image:url(%1);}").arg(m_noisy);
        Scene scene(panelStyle);
        QFrame* cover = scene.cover(QStringLiteral("QFrame#cover{border-image:url(%1);}").arg(m_opaqueOther));
        cover->hide();
        auto* panel = CachedBackground::install(scene.panel);
        auto* child = CachedBackground::install(cover);
        QVERIFY(QTest::qWaitForWindowExposed(&scene.parent));
        QTRY_VERIFY(panel->holdsPicture());
        cover->show();
        QTRY_VERIFY(child->holdsPicture());
        QVERIFY(child->isOpaque());
        QTRY_VERIFY(!panel->holdsPicture());
    }

    void newPictureOnlyForNewSizeStateOrStyle()
    {
        const QString sliced = QStringLiteral("QFrame#panel{border-image:url(%1) 3 3 3 3;border-width:3px;}"
                                              "QFrame#panel:focus{border-image:url(%2) 3 3 3 3;border-width:3px;}")
                                   .arg(m_rounded, m_other);
        Scene scene(sliced);
        QVERIFY(QTest::qWaitForWindowExposed(&scene.parent));
        auto* background = CachedBackground::install(scene.panel);
        for (int i = 0; i < 5; ++i)
            scene.panel->repaint();
        QCOMPARE(background->pictureCount(), 1);

        scene.parent.resize(340, 180);
        QTRY_COMPARE(scene.panel->width(), 340 - 14);
        scene.panel->repaint();
        QCOMPARE(background->pictureCount(), 2);

        scene.focusPanel();
        QTRY_VERIFY(scene.panel->hasFocus());
        scene.panel->repaint();
        QCOMPARE(background->pictureCount(), 3);

        // A new style sheet: a new picture, and the new look.
        const QString plain = QStringLiteral("QFrame#panel{background:rgb(10,200,30);}");
        scene.panel->setStyleSheet(plain);
        scene.panel->repaint();
        QCOMPARE(background->pictureCount(), 4);
        const QImage shot = scene.shot();
        QCOMPARE(QColor(shot.pixel(scene.panel->geometry().center())), QColor(10, 200, 30));
        QVERIFY(background->isOpaque());
    }

    // The view area under the shown views: a child filling the panel
    // whole. With an opaque picture of its own the child hides all of the
    // panel's background, which is then neither drawn nor kept; with
    // transparent corners the panel shows through them and keeps drawing.
    void childCoveringAllHidesTheBackground_data()
    {
        QTest::addColumn<bool>("opaqueChild");
        QTest::newRow("opaque child") << true;
        QTest::newRow("child with transparent corners") << false;
    }

    void childCoveringAllHidesTheBackground()
    {
        QFETCH(bool, opaqueChild);
        const QString panelStyle = QStringLiteral("QFrame#panel{border-image:url(%1);}").arg(m_opaque);
        const QString childStyle =
            QStringLiteral("QFrame#cover{border-image:url(%1) 3 3 3 3;border-width:3px;}"
                           "QFrame#cover:disabled{border-image:url(%2) 3 3 3 3;border-width:3px;}")
                .arg(opaqueChild ? m_opaqueOther : m_rounded, m_rounded);
        const auto build = [&](Scene& scene, bool cached) {
            QFrame* cover = scene.cover(childStyle);
            scene.label->setParent(cover);
            if (cached) {
                CachedBackground::install(scene.panel, CachedBackground::ParentRepaints::Reach);
                CachedBackground::install(cover, CachedBackground::ParentRepaints::Reach);
            }
            return cover;
        };
        Scene styled(panelStyle);
        Scene cached(panelStyle);
        QFrame* styledCover = build(styled, false);
        QFrame* cover = build(cached, true);
        QVERIFY(QTest::qWaitForWindowExposed(&styled.parent));
        QVERIFY(QTest::qWaitForWindowExposed(&cached.parent));
        QTRY_COMPARE(cover->size(), cached.panel->size());
        auto* panel = CachedBackground::install(cached.panel);
        auto* child = CachedBackground::install(cover);

        // The child's first picture tells whether it is opaque; from the
        // next frame on the panel knows whether it can be left out.
        cached.parent.repaint();
        QCOMPARE(child->isOpaque(), opaqueChild);
        const QImage expected = styled.shot();
        for (int frame = 0; frame < 3; ++frame)
            QCOMPARE(cached.shot(), expected);
        QCOMPARE(panel->holdsPicture(), !opaqueChild);
        QCOMPARE(child->pictureCount(), 1);

        // The child hidden: the panel's own background shows, drawn anew.
        styledCover->hide();
        cover->hide();
        QCOMPARE(cached.shot(), styled.shot());
        QVERIFY(panel->holdsPicture());
        // Shown again at a new size: drawn beneath until the child's picture
        // for that size exists, then left out again.
        styledCover->show();
        cover->show();
        styled.parent.resize(340, 180);
        cached.parent.resize(340, 180);
        QTRY_COMPARE(cover->size(), QSize(340 - 14, 180 - 14));
        QCOMPARE(cached.shot(), styled.shot());
        QCOMPARE(cached.shot(), styled.shot());
        QCOMPARE(panel->holdsPicture(), !opaqueChild);

        // A new state whose picture has transparent corners: the panel
        // shows through them from the first frame on.
        styledCover->setEnabled(false);
        cover->setEnabled(false);
        QCOMPARE(cached.shot(), styled.shot());
        QVERIFY(!child->isOpaque());
        QVERIFY(panel->holdsPicture());
    }

    void ancestorRepaintReachesContentsOnlyWhereAsked_data()
    {
        QTest::addColumn<bool>("reach");
        QTest::addColumn<bool>("opaquePicture");
        QTest::addColumn<bool>("labelRepainted");
        QTest::newRow("panel, opaque picture") << false << true << false;
        QTest::newRow("panel, transparent corners") << false << false << true;
        QTest::newRow("view area, opaque picture") << true << true << true;
    }

    void ancestorRepaintReachesContentsOnlyWhereAsked()
    {
        QFETCH(bool, reach);
        QFETCH(bool, opaquePicture);
        QFETCH(bool, labelRepainted);
        const QString style = opaquePicture
                                  ? QStringLiteral("QFrame#panel{border-image:url(%1);}").arg(m_opaque)
                                  : QStringLiteral("QFrame#panel{border-image:url(%1) 3 3 3 3;border-width:3px;}")
                                        .arg(m_rounded);
        Scene scene(style);
        QVERIFY(QTest::qWaitForWindowExposed(&scene.parent));
        CachedBackground::install(scene.panel, reach ? CachedBackground::ParentRepaints::Reach
                                                     : CachedBackground::ParentRepaints::Skip);
        scene.panel->repaint();
        QCoreApplication::processEvents();
        PaintCounter label(scene.label);
        scene.parent.repaint();
        QCOMPARE(label.count > 0, labelRepainted);
        // A change inside repaints itself either way.
        label.count = 0;
        scene.label->setText(QStringLiteral("43.0 V"));
        QTRY_VERIFY(label.count > 0);
    }
};

TESMOND_TEST_MAIN(TestCachedBackground)
#include "tst_cachedbackground.moc"
