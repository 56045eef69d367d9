/*
 * Drives ConnectionWidget and ConnectDeviceButton through their child widgets, found by object
 * name, and compares what is shown, what the lists return, what connectTo carries and what the
 * settings hold. init() gives each test an empty history, a resource search that finds nothing and
 * no plugins folder. A test then puts its own history, search function or plugin files in place
 * before it constructs the dialog, because the dialog is expected to take them up during
 * construction. The working directory lies below the test root for the whole run, and the plugin
 * files are created there.
 */
#include "support/comboclick.h"
#include "support/testenv.h"

#include "core/settings.h"
#include "shell/connectdevicebutton.h"
#include "shell/connectionwidget.h"
#include "shell/logincomboboxitem.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPushButton>
#include <QResource>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QAbstractItemView>

// The connection dialog: address history, resource lists from the VISA
// search, the connect requests and the tabs shown for installed interfaces.
class TestConnectionWidget : public QObject
{
    Q_OBJECT

    QString workDir;
    // The directory the process started in, kept so that cleanupTestCase() can go back to it.
    QString previousDir;

    // Opens its own QSettings by organisation and application name instead of asking the widget or
    // the Settings helper, so a comparison covers what was really stored. A missing or invalid
    // value reads as an empty list.
    static QStringList storedHistory()
    {
        return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("PA"),
                         QStringLiteral("Tesmond"))
            .value(QStringLiteral("IP/address"))
            .toStringList();
    }

    // Uses the same key that storedHistory() reads. Call it before constructing the dialog when
    // the test is about the history shown at start-up.
    static void storeHistory(const QStringList& list)
    {
        Settings::setValue(QStringLiteral("IP/address"), list);
    }

    // Gives null if the dialog has no child of this name. The tests use the result unchecked, so a
    // renamed field has to be renamed here as well.
    static QComboBox* ipField(ConnectionWidget& w)
    {
        return w.findChild<QComboBox*>(QStringLiteral("IP_comboBox"));
    }
    // The drop-down has to be a QListWidget, since the tests reach its row widgets; with another
    // kind of view the cast gives null.
    static QListWidget* historyView(ConnectionWidget& w)
    {
        return qobject_cast<QListWidget*>(ipField(w)->view());
    }

    // Reads the text from the widget placed on each row, not from the list item, so it checks what
    // a user sees. Every row must therefore have its LoginComboBoxItem when this is called.
    static QStringList shownRows(ConnectionWidget& w)
    {
        QStringList rows;
        QListWidget* view = historyView(w);
        for (int i = 0; i < view->count(); ++i)
            rows << qobject_cast<LoginComboBoxItem*>(view->itemWidget(view->item(i)))->itemContent();
        return rows;
    }

    // Returns the object names of the tab pages from left to right. Captions are left out, so a
    // change of wording on the tabs does not affect the comparison.
    static QStringList tabNames(ConnectionWidget& w)
    {
        auto* tabs = w.findChild<QTabWidget*>(QStringLiteral("connectdevWidget"));
        QStringList names;
        for (int i = 0; i < tabs->count(); ++i)
            names << tabs->widget(i)->objectName();
        return names;
    }

private slots:
    void initTestCase()
    {
        previousDir = QDir::currentPath();
        workDir = TestEnv::root() + QStringLiteral("/work");
        QDir().mkpath(workDir);
        // The plugin tests write below workDir, so workDir must stay the current directory until
        // the last test has run.
        QVERIFY(QDir::setCurrent(workDir));
    }

    void cleanupTestCase() { QDir::setCurrent(previousDir); }

    void init()
    {
        // An invalid value turns into an empty list when read with toStringList(), so no test sees
        // addresses left by the one before.
        Settings::setValue(QStringLiteral("IP/address"), QVariant());
        ConnectionWidget::setResourceSearch([](const QString&) { return QStringList(); });
        // Plugin files would otherwise pile up from row to row, and the row for a missing plugins
        // folder would find one.
        QDir(workDir + QStringLiteral("/plugins")).removeRecursively();
    }

    // Several tests install lambdas that capture their local variables by reference. Dropping the
    // function here keeps a later dialog from calling one whose variables are gone.
    void cleanup() { ConnectionWidget::setResourceSearch({}); }

    void storedHistoryLosesRepeats_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QStringList>("shown");
        // The first of two equal addresses stays. Keeping the last one instead would turn A B A
        // into B A and fail this row.
        QTest::newRow("A B A") << QStringList{"10.0.0.1", "10.0.0.2", "10.0.0.1"}
                               << QStringList{"10.0.0.1", "10.0.0.2"};
        QTest::newRow("in order") << QStringList{"1.1.1.1", "2.2.2.2", "3.3.3.3"}
                                  << QStringList{"1.1.1.1", "2.2.2.2", "3.3.3.3"};
        QTest::newRow("one") << QStringList{"192.168.0.9"} << QStringList{"192.168.0.9"};
        QTest::newRow("none") << QStringList{} << QStringList{};
    }

    // Nothing but the construction happens between storing and checking, so the dialog itself must
    // remove the repeats and write the shortened list back.
    void storedHistoryLosesRepeats()
    {
        QFETCH(QStringList, stored);
        QFETCH(QStringList, shown);
        storeHistory(stored);
        ConnectionWidget w;
        QCOMPARE(w.historyList(), shown);
        QCOMPARE(shownRows(w), shown);
        QCOMPARE(storedHistory(), shown);
        // value(0) gives an empty string for an empty list, so the "none" row expects an empty
        // field without a case of its own.
        QCOMPARE(ipField(w)->currentText(), shown.value(0));
    }

    // Start-up time does not grow faster than the history: 10,000 stored
    // addresses (with repeats) add well under two seconds to the dialog's
    // construction (rebuilding the list per address took minutes).
    void longHistoryIsBuiltInOnePass()
    {
        // Returns the milliseconds the constructor took, or -1 when the history came out with the
        // wrong length or the wrong last entry. QVERIFY cannot be used in here, because it returns
        // without a value, so the caller checks for -1.
        const auto buildTime = [](int count) {
            QStringList stored;
            for (int i = 0; i < count; ++i)
                stored << QStringLiteral("10.%1.%2.%3").arg(i / 65536).arg((i / 256) % 256).arg(i % 256);
            // Repeats the first and the last address at the end. For a count of 10,000 there are
            // 10,002 stored entries, and the dialog must bring them back to 10,000.
            if (count > 0)
                stored << stored.first() << stored.last();
            storeHistory(stored);
            QElapsedTimer clock;
            // Started after the history is stored, so only the construction is measured.
            clock.start();
            ConnectionWidget w;
            const qint64 ms = clock.elapsed();
            if (w.historyList().size() != count || (count > 0 && w.historyList().last() != stored.at(count - 1)))
                return qint64(-1);
            return ms;
        };
        // The time with an empty history stands for the fixed cost of the dialog. Only the
        // difference is judged, which keeps the limit independent of how long the rest of the
        // dialog takes.
        const qint64 none = buildTime(0);
        const qint64 many = buildTime(10000);
        QVERIFY(none >= 0);
        QVERIFY2(many >= 0, "the history was not kept whole and in order");
        qInfo("10,000 addresses: %lld ms more than none", many - none);
        QVERIFY2(many - none < 2000, qPrintable(QStringLiteral("%1 ms more than with none").arg(many - none)));
        // The second buildTime() call left its list in the settings, so this shows that the list
        // without repeats was also written back whole.
        QCOMPARE(storedHistory().size(), 10000);
    }

    // Rows far down the drop-down show their address and delete button once
    // they are scrolled into view.
    void rowsFarDownAreShownWhenScrolledTo()
    {
        QStringList stored;
        for (int i = 0; i < 300; ++i)
            stored << QStringLiteral("192.168.%1.%2").arg(i / 256).arg(i % 256);
        storeHistory(stored);
        ConnectionWidget w;
        w.show();
        ipField(w)->showPopup();
        QListWidget* view = historyView(w);
        QTRY_VERIFY(view->isVisible());
        view->scrollToBottom();
        // Waits for the row's widget instead of demanding it at once, so a drop-down that fills
        // its rows only after scrolling passes too.
        QTRY_VERIFY(view->itemWidget(view->item(299)));
        auto* last = qobject_cast<LoginComboBoxItem*>(view->itemWidget(view->item(299)));
        QVERIFY(last);
        QCOMPARE(last->itemContent(), stored.last());
        ipField(w)->hidePopup();
        // The button is pressed after the popup has closed, and the row must still delete its own
        // address. Do not use the row widget after this click, as its row is removed.
        last->findChild<QPushButton*>(QStringLiteral("closeBtn"))->click();
        // mid(0, 299) is everything but the last address, so the other 299 must keep their order
        // in the dialog, in the settings and in the view.
        QCOMPARE(w.historyList(), stored.mid(0, 299));
        QCOMPARE(storedHistory(), stored.mid(0, 299));
        QCOMPARE(view->count(), 299);
    }

    // An address already in the history moves to the front, and an unknown one is added there. The
    // list goes from 1 2 3 to 3 1 2, then to 9 3 1 2, with the others keeping their order.
    void connectingMovesTheAddressToTheTop()
    {
        storeHistory({"10.0.0.1", "10.0.0.2", "10.0.0.3"});
        ConnectionWidget w;
        w.show();
        w.onConnectSuceeded(QStringLiteral("10.0.0.3"));
        // A successful connection also hides the dialog, which is why the test shows it first.
        QVERIFY(!w.isVisible());
        QCOMPARE(w.historyList(), (QStringList{"10.0.0.3", "10.0.0.1", "10.0.0.2"}));
        QCOMPARE(shownRows(w), w.historyList());
        QCOMPARE(storedHistory(), w.historyList());
        // The dialog is hidden by now, and the history must be updated and stored all the same.
        w.onConnectSuceeded(QStringLiteral("10.0.0.9"));
        QCOMPARE(storedHistory(), (QStringList{"10.0.0.9", "10.0.0.3", "10.0.0.1", "10.0.0.2"}));
    }

    // Each deletion has to reach the drop-down and the settings at once, with no need to close the
    // dialog.
    void deletingFromTheDropDown()
    {
        storeHistory({"10.0.0.1", "10.0.0.2"});
        ConnectionWidget w;
        QListWidget* view = historyView(w);
        auto* second = qobject_cast<LoginComboBoxItem*>(view->itemWidget(view->item(1)));
        second->findChild<QPushButton*>(QStringLiteral("closeBtn"))->click();
        QCOMPARE(shownRows(w), QStringList{"10.0.0.1"});
        QCOMPARE(storedHistory(), QStringList{"10.0.0.1"});
        w.removeItem(QStringLiteral("10.9.9.9")); // not in the list: nothing changes
        QCOMPARE(storedHistory(), QStringList{"10.0.0.1"});
        // Looks the row up again by its index, since the list changed with the deletion above.
        auto* first = qobject_cast<LoginComboBoxItem*>(view->itemWidget(view->item(0)));
        first->findChild<QPushButton*>(QStringLiteral("closeBtn"))->click();
        QCOMPARE(storedHistory(), QStringList());
        // With no address left there is nothing to restore, and the field must end up empty
        // instead of keeping a deleted address.
        w.restoreLastAddress();
        QCOMPARE(ipField(w)->currentText(), QString());
    }

    void clickingARowFillsTheField()
    {
        storeHistory({"10.0.0.1", "10.0.0.2"});
        ConnectionWidget w;
        ipField(w)->setEditText(QStringLiteral("typed"));
        QListWidget* view = historyView(w);
        QWidget* row = view->itemWidget(view->item(1));
        // Sends only the release, directly to the row's widget and without opening the popup, so
        // the row must act on the release alone.
        QTest::mouseRelease(row, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        QCOMPARE(ipField(w)->currentText(), QStringLiteral("10.0.0.2"));
        // The index is checked beside the text, because setting the text alone would leave the
        // combo box on another row.
        QCOMPARE(ipField(w)->currentIndex(), 1);
    }

    // Text that was typed but never used for a connection must not survive until the dialog is
    // shown.
    void showingResetsTheFieldToTheNewestAddress()
    {
        storeHistory({"10.0.0.1"});
        ConnectionWidget w;
        ipField(w)->setEditText(QStringLiteral("10.0.0."));
        w.show();
        QCOMPARE(ipField(w)->currentText(), QStringLiteral("10.0.0.1"));
    }

    // Half an address such as "10.0." goes out unchanged: the dialog does not check or complete
    // it.
    void networkConnectSendsTheFieldAsTyped()
    {
        ConnectionWidget w;
        QSignalSpy spy(&w, &ConnectionWidget::connectTo);
        auto* button = w.findChild<QPushButton*>(QStringLiteral("btnNetConnect"));
        ipField(w)->setEditText(QStringLiteral("10.0."));
        button->click();
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("10.0."));
        // A request switches the button off until setConnectEnabled(true) is called, so a second
        // click cannot send another request meanwhile.
        QVERIFY(!button->isEnabled());
        w.setConnectEnabled(true);
        QVERIFY(button->isEnabled());
        // Enter acts as the network connect button; other keys do nothing.
        QTest::keyClick(&w, Qt::Key_A);
        QCOMPARE(spy.count(), 1);
        // The key goes to the dialog itself, not to the address field, so the dialog has to handle
        // Return on its own.
        QTest::keyClick(&w, Qt::Key_Return);
        QCOMPARE(spy.count(), 2);
    }

    // "found" is what the search returns, "shown" the texts in the combo box and "kept" the whole
    // names behind them. "shown" and "kept" go together entry by entry.
    void resourceNamesAreShownShort_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QStringList>("found");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("kept");
        // Split at "::", this name has exactly five parts, and the fourth one is shown.
        QTest::newRow("usb five parts")
            << "/USB?*" << QStringList{"USB0::0x1234::0x5678::SN0000042::INSTR"} << QStringList{"SN0000042"}
            << QStringList{"USB0::0x1234::0x5678::SN0000042::INSTR"};
        // Six parts do not fit the five-part form, so the first name is shown whole. USB0::RAW has
        // no INSTR part and appears in neither list.
        QTest::newRow("usb other form shown whole")
            << "/USB?*" << QStringList{"USB0::0x1234::0x5678::SN1::0::INSTR", "USB0::RAW"}
            << QStringList{"USB0::0x1234::0x5678::SN1::0::INSTR"}
            << QStringList{"USB0::0x1234::0x5678::SN1::0::INSTR"};
        // The part after the first "::" is shown: 5 for GPIB0::5::INSTR and 12 for
        // GPIB1::12::0::INSTR. GPIB0::INTFC is left out of both lists.
        QTest::newRow("gpib primary address")
            << "/GPIB?*" << QStringList{"GPIB0::5::INSTR", "GPIB0::INTFC", "GPIB1::12::0::INSTR"}
            << QStringList{"5", "12"} << QStringList{"GPIB0::5::INSTR", "GPIB1::12::0::INSTR"};
        // There is no second part to take here, so the name itself has to serve as the text.
        QTest::newRow("gpib short name whole")
            << "/GPIB?*" << QStringList{"INSTR"} << QStringList{"INSTR"} << QStringList{"INSTR"};
    }

    void resourceNamesAreShownShort()
    {
        QFETCH(QString, expression);
        QFETCH(QStringList, found);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, kept);
        QStringList asked;
        // Records each expression and answers only the one under test, so the other interface's
        // list stays empty.
        ConnectionWidget::setResourceSearch([&](const QString& e) {
            asked << e;
            return e == expression ? found : QStringList();
        });
        ConnectionWidget w;
        // Construction asks once for each interface, GPIB first. A change in the number or the
        // order of the searches shows up here.
        QCOMPARE(asked, (QStringList{"/GPIB?*", "/USB?*"}));
        const bool gpib = expression.startsWith(QLatin1String("/GPIB"));
        auto* box =
            w.findChild<QComboBox*>(gpib ? QStringLiteral("gpib_comboBox") : QStringLiteral("usb_comboBox"));
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        QCOMPARE(items, shown);
        // The whole names must keep the order of the shown texts, because the user picks by the
        // short text and the request below needs the name that belongs to it.
        QCOMPARE(gpib ? w.gpibResourceList() : w.usbResourceList(), kept);
        // The connect request carries the whole resource name.
        QSignalSpy spy(&w, &ConnectionWidget::connectTo);
        w.findChild<QPushButton*>(gpib ? QStringLiteral("btnGpibConnect") : QStringLiteral("btnUsbConnect"))
            ->click();
        QCOMPARE(spy.count(), 1);
        // Nobody picked an entry, so the first one must be selected once the list has been filled.
        QCOMPARE(spy.at(0).at(0).toString(), kept.first());
    }

    void refreshRunsTheSearchAgain()
    {
        int searches = 0;
        ConnectionWidget::setResourceSearch([&](const QString&) {
            ++searches;
            // Searches one and two come from the constructor and find nothing. From the third on,
            // which the Update button starts, there is an instrument.
            return searches > 2 ? QStringList{"USB0::1::2::SERIAL999::INSTR"} : QStringList();
        });
        ConnectionWidget w;
        QCOMPARE(searches, 2);
        QSignalSpy spy(&w, &ConnectionWidget::connectTo);
        w.findChild<QPushButton*>(QStringLiteral("btnUsbConnect"))->click();
        QCOMPARE(spy.at(0).at(0).toString(), QString()); // nothing found: an empty address
        w.findChild<QPushButton*>(QStringLiteral("usbUpdate"))->click();
        // Three and not four: Update on the USB tab runs one search and does not ask for both
        // interfaces again.
        QCOMPARE(searches, 3);
        QCOMPARE(w.usbResourceList(), QStringList{"USB0::1::2::SERIAL999::INSTR"});
    }

    // A click on the empty list of a USB or GPIB tab, an instrument attached
    // afterwards and Update pressed: the list shows the instrument and
    // Connect asks for it by its whole resource name.
    void updateFillsTheListClickedWhileEmpty_data()
    {
        QTest::addColumn<QString>("plugin");
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("resource");
        QTest::addColumn<QString>("shown");
        // "ubs" is the object name of the USB page as the dialog spells it. The tab is looked up
        // by that name, so the spelling has to match.
        QTest::newRow("usb") << "USBDevice.dll"
                             << "ubs"
                             << "/USB?*"
                             << "USB0::0x1234::0x5678::SN0000042::INSTR"
                             << "SN0000042";
        QTest::newRow("gpib") << "GPIBDevice.dll"
                              << "gpib"
                              << "/GPIB?*"
                              << "GPIB0::7::INSTR"
                              << "7";
    }
    void updateFillsTheListClickedWhileEmpty()
    {
        QFETCH(QString, plugin);
        QFETCH(QString, tab);
        QFETCH(QString, expression);
        QFETCH(QString, resource);
        QFETCH(QString, shown);
        QVERIFY(QDir(workDir).mkpath(QStringLiteral("plugins")));
        // An empty file is enough for the tab to appear. The temporary QFile closes it at the end
        // of the statement, before the dialog is built.
        QVERIFY(QFile(workDir + QStringLiteral("/plugins/") + plugin).open(QIODevice::WriteOnly));
        // The search function holds a reference to this flag, so setting it to true later attaches
        // the instrument without installing a new function.
        bool attached = false;
        ConnectionWidget::setResourceSearch([&](const QString& e) {
            return attached && e == expression ? QStringList{resource} : QStringList();
        });

        ConnectionWidget w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto* tabs = w.findChild<QTabWidget*>(QStringLiteral("connectdevWidget"));
        const int index = tabs->indexOf(w.findChild<QWidget*>(tab));
        // Clicks the tab itself in the tab bar instead of calling setCurrentIndex(), so focus and
        // visibility change as they do for a user.
        QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(index).center());
        QCOMPARE(tabs->currentIndex(), index);
        const bool gpib = tab == QLatin1String("gpib");
        auto* box = w.findChild<QComboBox*>(gpib ? QStringLiteral("gpib_comboBox") : QStringLiteral("usb_comboBox"));
        QTRY_VERIFY(box->isVisible());
        QCOMPARE(box->count(), 0);

        // This click on an empty list is the point of the test: no popup may open, and Update must
        // still be able to fill the list afterwards.
        comboclick::clickArrow(box);
        QVERIFY(!box->view()->isVisible());
        attached = true;
        auto* update = w.findChild<QPushButton*>(gpib ? QStringLiteral("gpibUpdate") : QStringLiteral("usbUpdate"));
        // The second press finds the same instrument again. The count must stay at 1, so a refresh
        // replaces the entries and does not append to them.
        for (int press = 0; press < 2; ++press) {
            QTest::mouseClick(update, Qt::LeftButton);
            QCOMPARE(box->count(), 1);
            QCOMPARE(box->currentText(), shown);
        }
        QSignalSpy spy(&w, &ConnectionWidget::connectTo);
        QTest::mouseClick(
            w.findChild<QPushButton*>(gpib ? QStringLiteral("btnGpibConnect") : QStringLiteral("btnUsbConnect")),
            Qt::LeftButton);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), resource);
    }

    void tabsFollowThePluginFiles_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("tabs");
        QTest::newRow("no plugins folder") << QStringList{} << QStringList{"Network"};
        QTest::newRow("usb") << QStringList{"USBDevice.dll"} << QStringList{"Network", "ubs"};
        QTest::newRow("gpib") << QStringList{"GPIBDevice.dll"} << QStringList{"Network", "gpib"};
        // The GPIB file is named first, yet the USB tab comes first: the order of the tabs does
        // not depend on the order of the files.
        QTest::newRow("both") << QStringList{"GPIBDevice.dll", "USBDevice.dll"}
                              << QStringList{"Network", "ubs", "gpib"};
        // One name differs in case, one has an extra ending and one has another extension. None of
        // the three may bring up a tab.
        QTest::newRow("names must match exactly")
            << QStringList{"usbdevice.dll", "GPIBDevice.dll.old", "USBDevice.so"} << QStringList{"Network"};
    }

    void tabsFollowThePluginFiles()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, tabs);
        // With no files the folder is not created either, so the first row covers a missing folder
        // and not just an empty one.
        if (!files.isEmpty())
            QVERIFY(QDir(workDir).mkpath(QStringLiteral("plugins")));
        for (const QString& name : files) {
            QFile f(workDir + QStringLiteral("/plugins/") + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        ConnectionWidget w;
        QCOMPARE(tabNames(w), tabs);
        // Enter on any tab still sends the IP field.
        storeHistory({});
        QSignalSpy spy(&w, &ConnectionWidget::connectTo);
        auto* tabWidget = w.findChild<QTabWidget*>(QStringLiteral("connectdevWidget"));
        // The last tab is the one farthest from the address field. In rows without a matching
        // plugin it is the Network tab itself.
        tabWidget->setCurrentIndex(tabWidget->count() - 1);
        ipField(w)->setEditText(QStringLiteral("1.2.3.4"));
        QTest::keyClick(&w, Qt::Key_Enter);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("1.2.3.4"));
    }
    // The close icon takes the upper right quarter of the button, is visible only while connected,
    // and its click must not count as a click on the button.
    void connectButtonShowsItsCloseIconWhileConnected()
    {
        ConnectDeviceButton button;
        button.resize(46, 46);
        button.show();
        QVERIFY(button.closeButton->isHidden());
        QCOMPARE(button.closeButton->geometry(), QRect(23, 0, 23, 23));
        button.resize(61, 45);
        // Halves are rounded down: 61 / 2 = 30 and 45 / 2 = 22. The icon spans columns 30 to 59
        // and leaves the last column free.
        QCOMPARE(button.closeButton->geometry(), QRect(30, 0, 30, 22));
        // Two spies tell the two meanings of a click apart: the icon asks to disconnect, while the
        // button's own clicked signal must stay silent.
        QSignalSpy asked(&button, &ConnectDeviceButton::disconnectDevice);
        QSignalSpy clicked(&button, &QPushButton::clicked);
        button.setConnected(true);
        QVERIFY(button.closeButton->isVisible());
        button.closeButton->click();
        QCOMPARE(asked.count(), 1);
        QCOMPARE(clicked.count(), 0);
        button.setConnected(false);
        QVERIFY(button.closeButton->isHidden());
    }

    // Connected, the close icon leaves every pixel of the model's name on
    // the button's picture as it was.
    void closeIconLeavesTheModelNameReadable_data()
    {
        QTest::addColumn<QString>("model");
        for (const char* model : {"Arvex", "Bristan", "Corvane", "Dulmeth", "Essavar", "Forlin"})
            QTest::newRow(model) << model;
    }

    void closeIconLeavesTheModelNameReadable()
    {
        QFETCH(QString, model);
        const QString bundle = TestEnv::binaryDir() + QStringLiteral("/qrc/remote.rcc");
        // The pictures live in this resource bundle, so it has to be registered before the style
        // sheet refers to them.
        QVERIFY(QResource::registerResource(bundle));
        ConnectDeviceButton button;
        button.setStyleSheet(QStringLiteral("QPushButton{border-image: url(:/logo/%1_logo.png);}").arg(model));
        button.resize(46, 46);
        // Grabbed at the same size before and after connecting, so the two pictures can be
        // compared pixel by pixel.
        const QImage plain = button.grab().toImage();
        button.setConnected(true);
        const QImage connected = button.grab().toImage();
        // The name is written in the picture's orange.
        int name = 0, covered = 0;
        for (int y = 0; y < plain.height(); ++y) {
            for (int x = 0; x < plain.width(); ++x) {
                const QColor c = plain.pixelColor(x, y);
                // Skips all but orange: red from 180, green from 80 to 170, blue up to 130. A
                // pixel of 240, 140, 40 counts, while white fails on its green value.
                if (c.red() < 180 || c.green() < 80 || c.green() > 170 || c.blue() > 130)
                    continue;
                ++name;
                if (connected.pixel(x, y) != plain.pixel(x, y))
                    ++covered;
            }
        }
        // Done before the checks, because a failing check leaves the function at once and the
        // bundle would stay registered for the next row.
        QResource::unregisterResource(bundle);
        // If the picture failed to load there would be no orange pixels, and zero covered ones
        // would prove nothing. More than 20 are required first.
        QVERIFY2(name > 20, qPrintable(QString::number(name)));
        QCOMPARE(covered, 0);
    }
};

TESMOND_TEST_MAIN(TestConnectionWidget)
#include "tst_connectionwidget.moc"
